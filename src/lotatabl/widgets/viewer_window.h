// The table viewer's window: one result table in a read-only grid, a switch to the other tables
// of the same project directory, a filter by point number, copy of the selected cells and export
// of the rows shown as CSV. Every message and file choice goes through the prompter; a table that
// cannot be read (missing, locked, damaged, foreign) gives a message and an empty grid.
#pragma once

#include <QMainWindow>
#include <QString>

#include <filesystem>

#include "desktop/background_run.h"
#include "desktop/prompter.h"
#include "table_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace lota::tabl {

class ViewerWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit ViewerWindow(desktop::Prompter& prompter, QWidget* parent = nullptr);

  // Shows the table in `file` (found without regard to case) and lists the tables of its
  // directory. False after a message when it cannot be read; the grid is then empty.
  bool Open(const QString& file);
  // Reads the shown table again (the filter stays, the order goes back to ID).
  bool Reload();
  // The selected cells as tab-separated lines on the clipboard.
  void CopySelection();
  // Asks for a file and writes the rows shown, in the order shown, as CSV. False when nothing
  // was written (cancelled or failed, the latter with a message).
  bool ExportShownRows();
  // Asks for a table file and opens it.
  void ChooseAndOpen();

  const QString& CurrentFile() const { return file_; }
  TableModel* Model() const { return model_; }
  QTableView* View() const { return view_; }
  QComboBox* TableSwitch() const { return switch_; }
  QLineEdit* FilterEdit() const { return filter_; }
  QString StatusText() const;

 private:
  // Reads and shows the table in `path`; `list_tables` fills the switch with its directory's.
  bool Show(const std::filesystem::path& path, bool list_tables);
  void FillTableSwitch(const std::filesystem::path& file);
  void SwitchTable(int index);
  void SetColumnWidths();
  void UpdateStatus();
  std::filesystem::path Directory() const;

  desktop::Prompter& prompter_;
  // Tables are read on a worker thread: a large one keeps the window painted (disabled) meanwhile.
  desktop::BackgroundRun* reader_;
  TableModel* model_;
  QTableView* view_;
  QComboBox* switch_;
  QLineEdit* filter_;
  QLabel* status_;
  QString file_;
  QString load_error_;
};

}  // namespace lota::tabl
