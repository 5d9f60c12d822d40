// The rows of a result table for a QTableView: read-only, sorted by any column, filtered by point
// number. The model keeps the table's values once and shows them through a list of row numbers,
// so sorting and filtering 100 000 rows moves integers, and a cell's text is made only when the
// view paints it.
#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <vector>

#include "lotatabl/table_data.h"

namespace lota::tabl {

class TableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TableModel(QObject* parent = nullptr);

  // Shows another table (or none), in ID order; the filter stays.
  void SetTable(TableData data);
  const TableData& Data() const { return data_; }

  // Keeps the rows that the filter lets through, in the present order.
  void SetFilter(const QString& text);
  const QString& FilterText() const { return filter_text_; }

  // The table's row behind a row of the view, and all rows shown, top to bottom.
  std::uint32_t TableRow(int view_row) const { return shown_[static_cast<std::size_t>(view_row)]; }
  const std::vector<std::uint32_t>& ShownRows() const { return shown_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // A column below 0 restores the ID order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 private:
  void Refilter();

  TableData data_;
  std::vector<std::uint32_t> order_;  // all rows, in the sorted order
  std::vector<std::uint32_t> shown_;  // the rows of order_ the filter lets through
  QString filter_text_;
  PointFilter filter_;
  int sort_column_ = -1;
  Qt::SortOrder sort_order_ = Qt::AscendingOrder;
};

}  // namespace lota::tabl
