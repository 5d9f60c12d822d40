// "Projektdaten": creating, editing, choosing and deleting projects. The dialog works on a copy of
// the shell's current project (number and directory) and hands it back when it closes; the two
// change only together.
#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "main_window.h"
#include "tables/project_tables.h"

class QComboBox;
class QLineEdit;
class QTabWidget;

namespace lota::shell {

class ProjectDialog : public QDialog {
  Q_OBJECT
 public:
  ProjectDialog(const ShellEnvironment& environment, Surface surface, int project_number,
                const fs::path& project_dir, QWidget* parent = nullptr);

  // The shell's project when the dialog has closed.
  int ProjectNumber() const { return project_number_; }
  const fs::path& ProjectDirectory() const { return project_dir_; }

  // The control of a field (by its stored name), for tests and screenshots.
  QLineEdit* Field(const std::string& name) const;
  QComboBox* NumberChooser() const { return chooser_; }

  // The buttons' work, callable directly.
  void Confirm();   // "&OK"
  void Cancel();    // "&Abbrechen"
  void New();       // "&Neu"
  void Delete();    // "&Löschen"
  void Load(int number);  // the record of `number` into the controls

 private:
  void Show(const tables::ProjectRecord& record);
  // The controls' values as a record; nothing (after a message) when one cannot be read.
  std::optional<tables::ProjectRecord> Read();
  void FillChooser();
  void Message(const QString& text, desktop::MessageKind kind = desktop::MessageKind::kError);
  bool Ask(const QString& text);

  ShellEnvironment env_;
  tables::ProjectStore store_;
  bool store_open_ = false;
  int project_number_ = 0;
  fs::path project_dir_;
  std::optional<int> stored_number_;  // the number the shown record is stored under
  std::map<std::string, QLineEdit*> fields_;
  QComboBox* chooser_ = nullptr;
  QTabWidget* tabs_ = nullptr;
};

}  // namespace lota::shell
