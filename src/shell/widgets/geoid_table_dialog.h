// "Geoid Transformationsparameter bearbeiten und auswählen": the table GEOIDTRF.DAT in an
// editable grid with a record navigator; "Übernehmen" hands the current record over to the
// adjustment parameters, the abort button closes without handing anything over.
//
// Every change the grid accepts is written to the file at once (the whole file, through a
// temporary name), so closing the dialog in any way keeps what was entered. A change the file
// does not take (a value too long or outside Windows-1252, a file that cannot be written) is
// refused with a message and the cell keeps what the file holds. A file that cannot be read as a
// whole is shown as far as it goes, read-only, and never written.
#pragma once

#include <QDialog>
#include <optional>

#include "main_window.h"
#include "shell/geoid_table.h"

class QTableView;
class QToolButton;
class QPushButton;

namespace lota::shell {

class GeoidTableModel;
class GeoidGrid;

class GeoidTableDialog : public QDialog {
  Q_OBJECT
 public:
  GeoidTableDialog(const ShellEnvironment& env, QWidget* parent = nullptr);
  ~GeoidTableDialog() override;

  // Set after "Übernehmen" accepted a complete row (all-or-nothing); empty after abort.
  std::optional<GeoidTransformation> Taken() const { return taken_; }

  // Reads the table afresh (creating or seeding the file when missing), as every showing does.
  // An empty table gets one blank record, written at once, so the grid always has a row.
  void Open();
  // "Übernehmen" on the current row: closes the dialog (accepted) when every number converts,
  // else shows the error and stays open with nothing handed over.
  void Take();

  // The grid (for tests and the screenshot); its model's rows are the file's records.
  QTableView* Grid() const;
  // The file the grid shows (empty when it could not be found or made).
  const fs::path& File() const { return file_; }
  // True when the file could not be read as a whole: the grid then takes no edits.
  bool ReadOnly() const;
  // The record of a row as the grid holds it.
  GeoidRecord Record(int row) const;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Error(const QString& text);
  void ChooseFile(int row);
  void InsertRecord();
  void DeleteRecord();
  void EditCurrent();
  void PostCurrent();
  void CancelCurrent();
  void MoveTo(int row);
  void UpdateButtons();

  ShellEnvironment env_;
  fs::path file_;
  std::optional<GeoidTransformation> taken_;
  GeoidTableModel* model_ = nullptr;
  GeoidGrid* grid_ = nullptr;
  QList<QToolButton*> edit_buttons_;  // insert, delete, edit, post, cancel
};

}  // namespace lota::shell
