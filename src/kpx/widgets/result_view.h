// The result view of the plot: a caption naming the point or line, one tab per result table and
// a read-only grid of the rows that belong to the point or line (see kpx/result_view.h). Column
// titles are the fields' display labels, numbers are shown in their display formats.
//
// Every change of point, line, directory or tab reads the current tab's table again; a table
// whose file is missing empties the grid, and a table that cannot be read empties it and shows
// the message below it.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kpx/result_view.h"

class QLabel;
class QTabWidget;
class QTableView;

namespace lota::kpx {

// The rows of one tab for a table view: display texts, numbers right-aligned, nothing editable.
class ResultTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ResultTableModel(QObject* parent = nullptr);

  void SetGrid(ResultGrid grid);
  const ResultGrid& Grid() const { return grid_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  ResultGrid grid_;
};

class ResultView : public QWidget {
  Q_OBJECT

 public:
  explicit ResultView(QWidget* parent = nullptr);

  // The directory whose result tables are read; the view is read again.
  void SetProjectDirectory(const std::filesystem::path& dir);
  const std::filesystem::path& ProjectDirectory() const { return dir_; }

  // Shows the rows of point `p`, or of the line from `a` to `b`.
  void ShowPoint(const QString& p);
  void ShowLine(const QString& a, const QString& b);

  // Reads the current tab's table again for the same point or line.
  void Refresh();

  QString Caption() const;
  QString Message() const;  // the last read error, empty when the table was read
  QTabWidget* Tabs() const { return tabs_; }
  ResultTab CurrentTab() const;
  // The model and view of a tab.
  ResultTableModel* Model(ResultTab tab) const;
  QTableView* View(ResultTab tab) const;

 private:
  void Show(ResultSubject subject);

  std::filesystem::path dir_;
  std::optional<ResultSubject> subject_;
  QLabel* caption_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QLabel* message_ = nullptr;
  std::vector<QTableView*> views_;
  std::vector<ResultTableModel*> models_;
};

}  // namespace lota::kpx
