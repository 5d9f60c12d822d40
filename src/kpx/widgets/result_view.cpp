// The result view: caption, tabs and a read-only grid per tab.
#include "result_view.h"

#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace lota::kpx {

ResultTableModel::ResultTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The begin/end reset pair around the swap makes attached views drop their cached row and column
// counts and query the model again; replacing `grid_` without it would leave a view reading
// indices sized for the old grid.
void ResultTableModel::SetGrid(ResultGrid grid) {
  beginResetModel();
  grid_ = std::move(grid);
  endResetModel();
}

// The table is flat: only the invisible root (an invalid parent) has rows, and a valid parent is a
// cell, which has none.
int ResultTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(grid_.RowCount());
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(grid_.ColumnCount());
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
  // A row may hold fewer cells than `ColumnCount()`; such cells read as empty text, e.g. with five
  // columns and a three-cell row, column 4 shows "".
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const auto column = static_cast<std::size_t>(index.column());
  if (role == Qt::DisplayRole) {
    const auto& row = grid_.cells[static_cast<std::size_t>(index.row())];
    return column < row.size() ? QString::fromStdString(row[column]) : QString();
  }
  // Number columns are right-aligned and all others left-aligned, both centred vertically.
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(Qt::AlignVCenter | (grid_.IsNumberColumn(column) ? Qt::AlignRight : Qt::AlignLeft));
  }
  return {};
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Row headers are numbered from 1 (section 0 shows 1), although the view built below hides them.
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= columnCount()) return {};
  // The label is a `string_view`, so it is converted with its explicit length rather than relying
  // on a terminating zero.
  const std::string_view label = grid_.Label(static_cast<std::size_t>(section));
  return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

// Cells can be selected but never edited, since no `ItemIsEditable` flag is set.
Qt::ItemFlags ResultTableModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

ResultView::ResultView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  caption_ = new QLabel(this);
  caption_->setObjectName("caption");
  layout->addWidget(caption_);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("tabs");
  // One view and model per tab, pushed in `kResultTabs` order; `Model()` and `View()` index these
  // vectors by the tab's enum value, so they find the right entry only while each tab's position
  // in `kResultTabs` equals its value.
  for (ResultTab tab : kResultTabs) {
    auto* view = new QTableView(tabs_);
    // The model is parented to its view and is deleted with it.
    auto* model = new ResultTableModel(view);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    const std::string_view title = ResultTabTitle(tab);
    tabs_->addTab(view, QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    views_.push_back(view);
    models_.push_back(model);
  }
  layout->addWidget(tabs_, 1);
  message_ = new QLabel(this);
  message_->setObjectName("message");
  message_->hide();
  layout->addWidget(message_);
  // A tab switch reads only the newly chosen tab; the others keep whatever they held.
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { Refresh(); });
  resize(800, 300);
}

void ResultView::SetProjectDirectory(const std::filesystem::path& dir) {
  dir_ = dir;
  // Every model is emptied so that no tab keeps rows read from the previous directory; only the
  // current tab is then read again.
  for (ResultTableModel* m : models_) m->SetGrid(ResultGrid());
  Refresh();
}

void ResultView::ShowPoint(const QString& p) { Show(ResultSubject::Point(p.toStdString())); }

void ResultView::ShowLine(const QString& a, const QString& b) {
  Show(ResultSubject::Line(a.toStdString(), b.toStdString()));
}

void ResultView::Show(ResultSubject subject) {
  subject_ = std::move(subject);
  const QString caption = QString::fromStdString(ResultCaption(*subject_));
  caption_->setText(caption);
  setWindowTitle(caption);
  // The other tabs are read when they are chosen; until then they hold nothing of the previous
  // point or line.
  for (ResultTableModel* m : models_) m->SetGrid(ResultGrid());
  Refresh();
}

void ResultView::Refresh() {
  const ResultTab tab = CurrentTab();
  ResultGrid grid;
  grid.table = ResultTabTable(tab);
  std::string error;
  // The read runs only when a point or line is shown and a directory is set; otherwise the tab
  // gets an empty grid that carries only its table, and no message is shown.
  const bool ok = !subject_ || dir_.empty() || ReadResultGrid(dir_, tab, *subject_, grid, error);
  // The grid is handed over even when the read fails, so the tab shows whatever the grid holds at
  // that point, with the error below it.
  Model(tab)->SetGrid(std::move(grid));
  message_->setText(ok ? QString() : QString::fromStdString(error));
  message_->setVisible(!ok);
}

QString ResultView::Caption() const { return caption_->text(); }

QString ResultView::Message() const { return message_->text(); }

ResultTab ResultView::CurrentTab() const {
  // An index outside `kResultTabs`, such as -1 while the widget has no tabs, falls back to the
  // coordinates tab.
  const int i = tabs_->currentIndex();
  return i >= 0 && i < static_cast<int>(kResultTabs.size()) ? kResultTabs[static_cast<std::size_t>(i)]
                                                              : ResultTab::kCoordinates;
}

ResultTableModel* ResultView::Model(ResultTab tab) const { return models_[static_cast<std::size_t>(tab)]; }

QTableView* ResultView::View(ResultTab tab) const { return views_[static_cast<std::size_t>(tab)]; }

}  // namespace lota::kpx
