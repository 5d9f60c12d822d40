// "Gespeicherte Projekte": every project in a grid, sorted by a chosen column, and printed.
#pragma once

#include <QDialog>
#include <vector>

#include "main_window.h"
#include "tables/project_tables.h"

class QButtonGroup;
class QFont;
class QPagedPaintDevice;
class QTableWidget;

namespace lota::shell {

class ProjectListDialog : public QDialog {
  Q_OBJECT
 public:
  ProjectListDialog(const ShellEnvironment& environment, QWidget* parent = nullptr);

  int ChosenNumber() const { return chosen_; }
  QTableWidget* Grid() const { return grid_; }
  QButtonGroup* SortItems() const { return sort_; }
  QButtonGroup* Direction() const { return direction_; }
  // The numbers in the grid's order.
  std::vector<int> ShownNumbers() const;

  void Reload();
  // A click on the title of grid column `column`.
  void SortByColumn(int column);
  // The printed list, in `font`, on any paged device (a printer, a PDF writer).
  bool PrintTo(QPagedPaintDevice& device, const QFont& font);

 private:
  ShellEnvironment env_;
  tables::ProjectStore store_;
  bool store_open_ = false;
  std::vector<tables::ProjectRecord> rows_;
  QTableWidget* grid_ = nullptr;
  QButtonGroup* sort_ = nullptr;
  QButtonGroup* direction_ = nullptr;
  int chosen_ = 0;
};

}  // namespace lota::shell
