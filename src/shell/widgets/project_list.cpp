/*
 * Shows every stored project in a read-only grid that Reload refills from the project store
 * whenever a sort item or direction is clicked or a column title is clicked. rows_ holds the
 * records in the grid's order, so a grid row index picks its project number directly, both for a
 * double-click and for ShownNumbers. The store is opened once in the constructor; if that fails,
 * an error message appears and Reload skips listing, leaving the grid empty. Printing runs a
 * printer dialog, then a font dialog, and PrintTo lays the lines from PrintedProjectList out over
 * as many pages as they need.
 */
#include "project_list.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "shell/projects.h"

namespace lota::shell {
namespace {

// Passes the length explicitly, so the view needs no terminating zero.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ProjectListDialog::ProjectListDialog(const ShellEnvironment& environment, QWidget* parent)
    : QDialog(parent), env_(environment) {
  setObjectName(QStringLiteral("GespeicherteProjekte"));
  setWindowTitle(QStringLiteral("Gespeicherte Projekte"));
  auto* layout = new QVBoxLayout(this);
  grid_ = new QTableWidget(this);
  grid_->setObjectName(QStringLiteral("grid"));
  // The column count and the titles come from kListColumns, and Reload fills each row's cells in
  // that same order.
  grid_->setColumnCount(static_cast<int>(kListColumns.size()));
  QStringList titles;
  for (const ListColumn& column : kListColumns) titles << Q(column.title);
  grid_->setHorizontalHeaderLabels(titles);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->verticalHeader()->hide();
  layout->addWidget(grid_);

  auto* controls = new QHBoxLayout;
  auto* sort_box = new QGroupBox(QStringLiteral("Sortierung"), this);
  auto* sort_layout = new QVBoxLayout(sort_box);
  sort_ = new QButtonGroup(this);
  for (std::size_t i = 0; i < kSortItems.size(); ++i) {
    auto* radio = new QRadioButton(Q(kSortItems[i]), sort_box);
    // Each button's id is its index in kSortItems, and Reload casts that id to
    // tables::ProjectSort, so the two must list their items in the same order.
    sort_->addButton(radio, static_cast<int>(i));
    sort_layout->addWidget(radio);
  }
  // Checking the first button means checkedId is not -1 when the constructor's own Reload runs.
  sort_->button(0)->setChecked(true);
  controls->addWidget(sort_box);
  auto* direction_box = new QGroupBox(QStringLiteral("Sortierrichtung"), this);
  auto* direction_layout = new QVBoxLayout(direction_box);
  direction_ = new QButtonGroup(this);
  for (const char* item : {"Aufwärts", "Abwärts"}) {
    auto* radio = new QRadioButton(QString::fromUtf8(item), direction_box);
    // The ids become 0 and 1 in insertion order; Reload treats id 1 ("Abwärts") as descending.
    direction_->addButton(radio, direction_->buttons().size());
    direction_layout->addWidget(radio);
  }
  direction_->button(0)->setChecked(true);
  direction_layout->addStretch();
  controls->addWidget(direction_box);
  auto* buttons = new QVBoxLayout;
  auto* print = new QPushButton(QStringLiteral("Drucken"), this);
  auto* cancel = new QPushButton(QStringLiteral("Abbruch"), this);
  auto* help = new QPushButton(QStringLiteral("Hilfe"), this);
  print->setObjectName(QStringLiteral("Drucken"));
  cancel->setObjectName(QStringLiteral("Abbruch"));
  buttons->addWidget(print);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  buttons->addStretch();
  controls->addLayout(buttons);
  layout->addLayout(controls);
  resize(900, 520);

  // idClicked comes only from a user's click, not from setChecked, which is why SortByColumn calls
  // Reload itself.
  connect(sort_, &QButtonGroup::idClicked, this, [this](int) { Reload(); });
  connect(direction_, &QButtonGroup::idClicked, this, [this](int) { Reload(); });
  connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &ProjectListDialog::SortByColumn);
  // chosen_ is set before accept, so ChosenNumber is valid once exec returns Accepted; after a
  // reject it keeps its last value, initially 0.
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (row >= 0 && row < static_cast<int>(rows_.size())) {
      chosen_ = rows_[static_cast<std::size_t>(row)].Number();
      accept();
    }
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] {
    env_.prompter->Message(desktop::MessageKind::kInformation, windowTitle(),
                           QStringLiteral("Doppelklick auf eine Zeile wählt das Projekt."));
  });
  connect(print, &QPushButton::clicked, this, [this] {
    QPrinter printer;
    QPrintDialog printer_dialog(&printer, this);
    if (printer_dialog.exec() != QDialog::Accepted) return;
    bool chosen = false;
    // getFont sets chosen to false when the font dialog is cancelled, and nothing is printed then.
    const QFont font = QFontDialog::getFont(&chosen, QFont(QStringLiteral("Liberation Mono"), 9), this);
    if (!chosen) return;
    PrintTo(printer, font);
  });

  std::string error;
  // The store must be open before the first Reload, and store_open_ decides whether any later
  // Reload lists at all.
  store_open_ = store_.Open(env_.data_dir, error);
  if (!store_open_) {
    env_.prompter->Message(desktop::MessageKind::kError, windowTitle(), QString::fromStdString(error));
  }
  Reload();
}

void ProjectListDialog::Reload() {
  // Clearing first means a failed listing shows an empty grid rather than the previous rows.
  rows_.clear();
  if (store_open_) {
    std::string error;
    // max(0, …) maps -1 (no button checked) to the first sort item.
    const auto sort = static_cast<tables::ProjectSort>(std::max(0, sort_->checkedId()));
    if (!store_.List(sort, direction_->checkedId() == 1, rows_, error)) {
      env_.prompter->Message(desktop::MessageKind::kError, windowTitle(), QString::fromStdString(error));
    }
  }
  // setRowCount grows or shrinks the grid to the new row count, and setItem replaces whatever item
  // a cell held before.
  grid_->setRowCount(static_cast<int>(rows_.size()));
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    for (std::size_t c = 0; c < kListColumns.size(); ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(FieldText(rows_[r], kListColumns[c].field)));
      if (c == 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid_->setItem(static_cast<int>(r), static_cast<int>(c), item);
    }
  }
}

void ProjectListDialog::SortByColumn(int column) {
  // SortForColumn turns a grid column into a sort item index; the button with that id is checked
  // so the radio buttons show the sort actually used.
  sort_->button(static_cast<int>(SortForColumn(column)))->setChecked(true);
  Reload();
}

std::vector<int> ProjectListDialog::ShownNumbers() const {
  std::vector<int> numbers;
  for (const auto& row : rows_) numbers.push_back(row.Number());
  return numbers;
}

bool ProjectListDialog::PrintTo(QPagedPaintDevice& device, const QFont& font) {
  const QDateTime now = QDateTime::currentDateTime();
  const std::vector<std::string> lines =
      PrintedProjectList(rows_, now.toString(QStringLiteral("dd.MM.yyyy")).toStdString(),
                         now.toString(QStringLiteral("hh:mm:ss")).toStdString());
  QPainter painter;
  if (!painter.begin(&device)) return false;
  // The font keeps its point size at the device's resolution.
  QFont printed(font, &device);
  painter.setFont(printed);
  // Measuring against the device gives ascent, descent and line spacing in the device's own units,
  // matching the viewport height.
  const QFontMetrics metrics(printed, &device);
  const int line_height = metrics.lineSpacing();
  const int page_height = painter.viewport().height();
  // y is the baseline, so the first line's top sits at the viewport's top edge.
  int y = metrics.ascent();
  for (const std::string& line : lines) {
    // A new page starts when the current line's descent would cross the bottom edge: with ascent
    // 40, descent 10, spacing 55 and height 300, the baselines are 40, 95, 150, 205 and 260, and
    // the next one at 315 goes to a new page at 40.
    if (y + metrics.descent() > page_height) {
      device.newPage();
      y = metrics.ascent();
    }
    painter.drawText(0, y, QString::fromStdString(line));
    y += line_height;
  }
  // Returns false when painting could not start; otherwise it returns whatever end reports.
  return painter.end();
}

}  // namespace lota::shell
