/*
 * Implements the table model on top of TableData. SetTable, SetFilter and sort each rebuild the
 * row lists inside beginResetModel/endResetModel, so the view drops its rows and selection and
 * asks again. order_ holds every table row in the present sort order, and Refilter derives shown_
 * from it and the filter. data() maps a view row through TableRow to the table's own row before
 * asking for text, so sorting and filtering never touch the cell values themselves.
 */
#include "table_model.h"

namespace lota::tabl {

TableModel::TableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TableModel::SetTable(TableData data) {
  beginResetModel();
  data_ = std::move(data);
  // A new table starts unsorted, so a later sort() on the same column as before is not skipped by
  // its early return.
  sort_column_ = -1;
  sort_order_ = Qt::AscendingOrder;
  order_ = IdOrder(data_);
  Refilter();
  endResetModel();
}

void TableModel::SetFilter(const QString& text) {
  // Identical text returns before the reset, so re-entering the same pattern keeps the selection
  // and scroll position.
  if (text == filter_text_) return;
  beginResetModel();
  filter_text_ = text;
  filter_ = PointFilter(text.toStdString());
  Refilter();
  endResetModel();
}

void TableModel::Refilter() { shown_ = data_.Filtered(order_, filter_); }

int TableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int TableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(data_.ColumnCount());
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
  // Bounds are checked against shown_ and the column count; an index left over from a table before
  // a reset gets an empty QVariant instead of a read past shown_.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
    return {};
  }
  const auto column = static_cast<std::size_t>(index.column());
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(data_.Text(TableRow(index.row()), column));
    case Qt::TextAlignmentRole:
      // Number columns are right-aligned so digits line up; everything else reads from the left.
      return static_cast<int>(Qt::AlignVCenter |
                              (data_.IsNumberColumn(column) ? Qt::AlignRight : Qt::AlignLeft));
    default:
      return {};
  }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  const FieldDescriptor& field = data_.Field(static_cast<std::size_t>(section));
  if (role == Qt::DisplayRole) return QString::fromUtf8(field.DisplayLabel());
  if (role == Qt::ToolTipRole) {
    QString tip = QStringLiteral("Feld ") + QString::fromUtf8(field.name);
    if (!field.display_format.empty()) {
      tip += QStringLiteral(", Format ") + QString::fromUtf8(field.display_format);
    }
    return tip;
  }
  return {};
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void TableModel::sort(int column, Qt::SortOrder order) {
  if (column >= columnCount()) return;
  // Repeating the current sort returns without a reset, so the selection survives a second
  // identical header click.
  if (column == sort_column_ && order == sort_order_) return;
  beginResetModel();
  sort_column_ = column;
  sort_order_ = order;
  // Only the order changes here; Refilter then applies the unchanged filter to the new order,
  // which keeps the shown rows sorted.
  order_ = column < 0 ? IdOrder(data_)
                      : data_.SortedRows(static_cast<std::size_t>(column),
                                         order == Qt::AscendingOrder);
  Refilter();
  endResetModel();
}

}  // namespace lota::tabl
