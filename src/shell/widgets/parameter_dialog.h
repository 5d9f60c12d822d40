// "LOTA Steuerparameter": the adjustment parameters of the current project on six sheets, the
// control file LOTA.EIN written from them, and the chain started on it.
//
// The dialog edits the project's record of LOTAPROJ. Check boxes and lists store the record at
// once; the plain fields are stored by "&OK", "&RECHNEN", "Default" and the weight-factor
// adaptation. "&Abbruch" (also Escape and the window's close button) drops what was not stored
// yet. The dialog is a child of the main window, which runs the chain and the outside programs on
// its worker thread; the dialog is disabled meanwhile.
#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "main_window.h"
#include "shell/parameters.h"
#include "shell/weight_factors.h"
#include "tables/parameter_table.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace lota::shell {

class ParameterDialog : public QDialog {
  Q_OBJECT
 public:
  // The record of `project_number` (a new one from the stored defaults when it has none) for the
  // project in `project_dir`; `host` runs the chain and the programs and is the parent.
  ParameterDialog(MainWindow& host, const ShellEnvironment& environment, Surface surface,
                  int project_number, const fs::path& project_dir);

  // The record as the dialog holds it (stored or not).
  const tables::ParameterRecord& Record() const { return record_; }
  // The control of a field, by its column name (a QLineEdit, QCheckBox, QComboBox or
  // QPlainTextEdit), and the other widgets by their caption; for tests and screenshots.
  QWidget* Control(const std::string& column) const;
  QCheckBox* GaussKrueger() const { return gauss_krueger_; }
  QCheckBox* Utm() const { return utm_; }
  QPushButton* Button(const QString& caption) const;
  QGroupBox* FactorBox(FactorGroup group) const;
  QTabWidget* Sheets() const { return sheets_; }

  // The buttons' work, callable directly.
  void Confirm();         // "&OK"
  void Cancel();          // "&Abbruch"
  void Compute();         // "&RECHNEN"
  void Defaults();        // "Default"
  void OpenListing(const char* name);  // "&VDA", "&NDA"
  void ShowResultTable();   // "  &Tabelle"
  void ShowNetworkPlot();   // "  Netz&bild"
  void ChooseGeoidTransformation();  // the button beside the transformation parameters
  // A click on the frame of a weight-factor group: the question, then the adaptation.
  void AdaptFactors(FactorGroup group);
  // A double click on a file list or on the geoid file field.
  void ChooseListFile(const std::string& column);
  void ChooseGeoidFile();

  // Stores the record (the plain fields read from their controls first); false after a message.
  bool Store();

  // Opens the geoid transformation table and returns whether a set was taken over into the
  // record, all or nothing (replaceable in tests).
  std::function<bool(tables::ParameterRecord&)> open_geoid_table;

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Build();
  QWidget* BuildSheet1();
  QWidget* BuildSheet2();
  QWidget* BuildSheet3();
  QWidget* BuildFormulaSheet(const QString& title, const QStringList& headers,
                             const QStringList& suffixes, const QString& prefix);
  QLineEdit* Edit(const std::string& column, QWidget* parent);
  QCheckBox* Check(const std::string& column, const QString& caption, QWidget* parent);
  QComboBox* Choice(const std::string& column, QWidget* parent);
  QPlainTextEdit* FileList(const std::string& column, QWidget* parent);

  // Controls from the record: everything, or only the switches and what is shown (the plain
  // fields and the lists keep what was typed).
  void ShowRecord();
  void ShowSwitches();
  // The plain fields and file lists into the record; false after a message naming the field.
  bool ReadControls();
  // A rule applied to the record, shown and stored at once.
  void Change(const std::function<void(tables::ParameterRecord&)>& rule);
  void Message(const QString& text, desktop::MessageKind kind = desktop::MessageKind::kError);
  bool Ask(const QString& text);
  bool Busy() const;

  MainWindow& host_;
  ShellEnvironment env_;
  Surface surface_;
  fs::path project_dir_;
  tables::ParameterStore store_;
  bool store_open_ = false;
  tables::ParameterRecord record_;
  bool showing_ = false;  // controls are being set from the record
  QString geoid_filter_;  // the filter of the last geoid file dialog

  QTabWidget* sheets_ = nullptr;
  std::map<std::string, QLineEdit*> edits_;
  std::map<std::string, QCheckBox*> checks_;
  std::map<std::string, QComboBox*> choices_;
  std::map<std::string, QPlainTextEdit*> lists_;
  std::map<std::string, QWidget*> list_labels_;
  std::map<QString, QPushButton*> buttons_;
  std::map<FactorGroup, QGroupBox*> factor_boxes_;
  QCheckBox* gauss_krueger_ = nullptr;
  QCheckBox* utm_ = nullptr;
  QGroupBox* coordinate_system_ = nullptr;
  QGroupBox* gps_transformation_ = nullptr;
  QGroupBox* geoid_transformation_ = nullptr;
  QLabel* robust_factor_label_ = nullptr;
  QLabel* geoid_ellipsoid_label_ = nullptr;
  QLabel* geoid_file_label_ = nullptr;
};

}  // namespace lota::shell
