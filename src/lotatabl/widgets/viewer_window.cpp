/*
 * Builds the viewer window and routes every action through the table model. Open resolves a typed
 * name and calls Show, which reads the table on the worker thread, hands the result to the model
 * even on failure, resets the sort mark and column widths, optionally refills the table switch,
 * and sets title and status. Picking another entry in the switch calls Show without refilling the
 * list. Filter edits, header sorting and loading all end in a model reset, which refreshes the
 * status line. Copy and CSV export read cells through the model's view-to-table row mapping, so
 * both follow the order and filter on screen.
 */
#include "viewer_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>

#include <algorithm>
#include <system_error>

#include "lotatabl/csv.h"
#include "text/file_names.h"

namespace lota::tabl {
namespace {

namespace fs = std::filesystem;

const QString kCaption = QStringLiteral("Ergebnistabelle");

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

fs::path ToPath(const QString& file) { return fs::path(file.toStdString()); }
QString FromPath(const fs::path& path) { return QString::fromStdString(path.string()); }

// The file a name given by the user stands for: absolute, and found without regard to case.
fs::path Resolved(const QString& file) {
  std::error_code ec;
  // absolute() can fail, for instance when the current directory cannot be determined; the name as
  // given is then resolved as it stands.
  fs::path path = fs::absolute(ToPath(file), ec).lexically_normal();
  if (ec) path = ToPath(file);
  return ResolveName(path.parent_path(), path.filename());
}

}  // namespace

ViewerWindow::ViewerWindow(desktop::Prompter& prompter, QWidget* parent)
    : QMainWindow(parent), prompter_(prompter), reader_(new desktop::BackgroundRun(this, this)),
      model_(new TableModel(this)),
      view_(new QTableView(this)), switch_(new QComboBox(this)), filter_(new QLineEdit(this)),
      status_(new QLabel(this)) {
  setWindowTitle(kCaption);
  reader_->SetShowDialog(false);

  view_->setModel(model_);
  view_->setSortingEnabled(true);
  view_->setSelectionBehavior(QAbstractItemView::SelectItems);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setAlternatingRowColors(true);
  view_->setWordWrap(false);
  view_->verticalHeader()->hide();
  // Fixed row heights: the view never measures 100 000 rows.
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
  view_->horizontalHeader()->setHighlightSections(false);
  // No column is marked at first, matching the model's unsorted ID order (sort column -1).
  view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  setCentralWidget(view_);

  auto* tools = addToolBar(QStringLiteral("Tabelle"));
  tools->setMovable(false);
  tools->addWidget(new QLabel(QStringLiteral(" Tabelle: "), this));
  switch_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  switch_->setObjectName(QStringLiteral("tableSwitch"));
  tools->addWidget(switch_);
  tools->addSeparator();
  tools->addWidget(new QLabel(QStringLiteral(" Punkt: "), this));
  filter_->setObjectName(QStringLiteral("pointFilter"));
  filter_->setPlaceholderText(QStringLiteral("Punktnummer (* und ? erlaubt)"));
  filter_->setClearButtonEnabled(true);
  filter_->setMaximumWidth(240);
  tools->addWidget(filter_);
  statusBar()->addWidget(status_, 1);

  QMenu* file_menu = menuBar()->addMenu(QStringLiteral("&Datei"));
  QAction* open = file_menu->addAction(QStringLiteral("Ö&ffnen..."));
  open->setShortcut(QKeySequence::Open);
  connect(open, &QAction::triggered, this, [this] { ChooseAndOpen(); });
  QAction* export_csv = file_menu->addAction(QStringLiteral("&Exportieren als CSV..."));
  export_csv->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  connect(export_csv, &QAction::triggered, this, [this] { ExportShownRows(); });
  file_menu->addSeparator();
  QAction* quit = file_menu->addAction(QStringLiteral("&Beenden"));
  quit->setShortcut(QKeySequence::Quit);
  connect(quit, &QAction::triggered, this, &QWidget::close);

  QMenu* edit_menu = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
  QAction* copy = edit_menu->addAction(QStringLiteral("&Kopieren"));
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WindowShortcut);
  connect(copy, &QAction::triggered, this, [this] { CopySelection(); });
  QAction* select_all = edit_menu->addAction(QStringLiteral("Alles &markieren"));
  select_all->setShortcut(QKeySequence::SelectAll);
  connect(select_all, &QAction::triggered, view_, &QTableView::selectAll);
  edit_menu->addSeparator();
  QAction* reload = edit_menu->addAction(QStringLiteral("&Aktualisieren"));
  reload->setShortcut(QKeySequence::Refresh);
  connect(reload, &QAction::triggered, this, [this] { Reload(); });

  // The status line counts shown rows, so it must follow each filter change.
  connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
    model_->SetFilter(text);
    UpdateStatus();
  });
  // FillTableSwitch blocks the combo box's signals, so only a choice by the user reaches
  // SwitchTable.
  connect(switch_, &QComboBox::currentIndexChanged, this, [this](int index) { SwitchTable(index); });
  // Header clicks call the model's sort(), which resets the model; this connection keeps the row
  // count in the status line current after that.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { UpdateStatus(); });

  resize(1100, 600);
  UpdateStatus();
}

bool ViewerWindow::Open(const QString& file) { return Show(Resolved(file), true); }

bool ViewerWindow::Show(const fs::path& path, bool list_tables) {
  file_ = FromPath(path);
  TableData table;
  std::string error;
  bool ok = false;
  QString run_error;
  // The lambda writes ok, table and error by reference on the worker thread. If Run itself fails,
  // the reader's own error text is preferred and the run's error is used only when the reader left
  // none.
  if (!reader_->Run(QStringLiteral("Tabelle lesen"), [&](desktop::Progress&) { ok = LoadTable(path, table, error); },
                    &run_error)) {
    ok = false;
    if (error.empty()) error = run_error.toStdString();
  }
  // Kept so that UpdateStatus can show the reason in the status bar while the grid is empty.
  load_error_ = ok ? QString() : QString::fromStdString(error);
  // Called on failure too: the empty TableData replaces the previous table, so a failed read never
  // leaves an old table on screen.
  model_->SetTable(std::move(table));
  // SetTable returns to ID order, so the header's sort mark is cleared to match it.
  view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  SetColumnWidths();
  if (list_tables) FillTableSwitch(path);
  QString title = kCaption + QStringLiteral(" – ") + FromPath(path.filename());
  // The table's caption is added only after a successful read; a failed one shows just the file
  // name and directory.
  if (ok) title += QStringLiteral(" (") + Utf8(TableCaption(model_->Data().Table())) + QLatin1Char(')');
  setWindowTitle(title + QStringLiteral(" – ") + FromPath(path.parent_path()));
  UpdateStatus();
  // The status line is already updated when the message appears, so it stays in view after the
  // dialog closes.
  if (!ok) prompter_.Message(desktop::MessageKind::kError, kCaption, load_error_);
  return ok;
}

bool ViewerWindow::Reload() {
  // With no file shown there is nothing to reload; Open then resolves the remembered path again,
  // so the switch list is refilled as well.
  if (file_.isEmpty()) return false;
  return Open(file_);
}

void ViewerWindow::ChooseAndOpen() {
  desktop::FileRequest request;
  request.title = QStringLiteral("Ergebnistabelle öffnen");
  // Before any table is opened the start directory is empty and left to the prompter.
  request.start_dir = FromPath(Directory());
  request.filter = QStringLiteral("Ergebnistabellen (*.DB);;Alle Dateien (*.*)");
  request.mode = desktop::FileMode::kMustExist;
  const QStringList files = prompter_.ChooseFiles(request);
  if (!files.isEmpty()) Open(files.front());
}

fs::path ViewerWindow::Directory() const {
  return file_.isEmpty() ? fs::path() : ToPath(file_).parent_path();
}

void ViewerWindow::FillTableSwitch(const fs::path& file) {
  const QSignalBlocker block(switch_);
  switch_->clear();
  // qobject_cast yields null when the combo box uses a different model; disabling entries is then
  // skipped.
  auto* items = qobject_cast<QStandardItemModel*>(switch_->model());
  const std::vector<ProjectTable> tables = ProjectTables(file.parent_path());
  // Compares whole paths exactly; a file reached through Open has already been made absolute and
  // resolved.
  const bool listed = std::any_of(tables.begin(), tables.end(),
                                  [&file](const ProjectTable& t) { return t.file == file; });
  int current = -1;
  if (!listed) {
    // A table file under a name of its own: shown first, the project's tables follow.
    QString text = FromPath(file.filename());
    if (model_->Data().Loaded()) {
      text += QStringLiteral(" – ") + Utf8(TableCaption(model_->Data().Table()));
    }
    switch_->addItem(text, FromPath(file));
    current = 0;
  }
  for (const ProjectTable& t : tables) {
    switch_->addItem(FromPath(t.file.filename()) + QStringLiteral(" – ") + Utf8(TableCaption(t.table)),
                     FromPath(t.file));
    // A table the project does not have cannot be chosen.
    if (!t.exists && items != nullptr) items->item(switch_->count() - 1)->setEnabled(false);
    // The entry for the shown file becomes current; for an unlisted file the extra first entry
    // (index 0) stays current.
    if (t.file == file) current = switch_->count() - 1;
  }
  switch_->setCurrentIndex(current);
}

void ViewerWindow::SwitchTable(int index) {
  if (index < 0) return;
  const QString file = switch_->itemData(index).toString();
  // Choosing the entry of the table already shown does not read it again.
  if (file.isEmpty() || file == file_) return;
  // The list stays as it is: the tables are those of the same directory.
  Show(ToPath(file), false);
}

void ViewerWindow::SetColumnWidths() {
  const TableData& table = model_->Data();
  const QFontMetrics metrics(view_->font());
  const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
  for (std::size_t c = 0; c < table.ColumnCount(); ++c) {
    const FieldDescriptor& field = table.Field(c);
    // A display width stored with the field wins; the type-based guesses apply only when it is 0.
    int chars = field.display_width;
    if (chars == 0) {
      switch (field.type) {
        // Text is sized by its field size capped at 14, plus one: a 40-character field gets 15
        // digit widths, a 5-character field 6.
        case tables::FieldType::kText: chars = std::min(field.size, 14) + 1; break;
        case tables::FieldType::kDateTime: chars = 19; break;
        case tables::FieldType::kInteger: chars = 6; break;
        case tables::FieldType::kBoolean: chars = 3; break;
        // A float with a display format is assumed to print short; without one it gets room for a
        // full-precision number.
        case tables::FieldType::kFloat: chars = field.display_format.empty() ? 17 : 9; break;
      }
    }
    // Room for the title and the sort mark beside it.
    const int title = metrics.horizontalAdvance(Utf8(field.DisplayLabel())) + 3 * digit;
    // The wider of content and title wins. With a digit 7 px wide, an integer column needs 6 × 7 +
    // 12 = 54 px; a title 40 px wide needs 40 + 21 = 61 px, so the column gets 61.
    view_->setColumnWidth(static_cast<int>(c), std::max(chars * digit + 12, title));
  }
}

QString ViewerWindow::StatusText() const { return status_->text(); }

void ViewerWindow::UpdateStatus() {
  const TableData& table = model_->Data();
  if (!table.Loaded()) {
    status_->setText(load_error_.isEmpty() ? QStringLiteral("Keine Tabelle geöffnet.")
                                           : load_error_);
    return;
  }
  // Shown rows (after the filter) against all rows of the table.
  QString text = QStringLiteral("%1 von %2 Zeilen")
                     .arg(model_->rowCount())
                     .arg(static_cast<qulonglong>(table.RowCount()));
  switch (table.State()) {
    case tables::TableState::kAwaitingRows:
      text += QStringLiteral(" – die Tabelle wartet auf die Ergebnisse eines Laufs");
      break;
    case tables::TableState::kUnmarked:
      text += QStringLiteral(" – nicht von der Ausgleichung geschrieben");
      break;
    default:
      break;
  }
  status_->setText(text);
}

void ViewerWindow::CopySelection() {
  const QItemSelection selection = view_->selectionModel()->selection();
  if (selection.isEmpty()) return;
  // The selection can be several disjoint ranges; their distinct rows and columns, sorted, span
  // one rectangular grid, and cells that are not selected stay empty strings.
  std::vector<int> rows;
  std::vector<int> columns;
  for (const QItemSelectionRange& range : selection) {
    for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r);
    for (int c = range.left(); c <= range.right(); ++c) columns.push_back(c);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::sort(columns.begin(), columns.end());
  columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
  // Index of a view row or column in its sorted list. Every selected value was collected above, so
  // lower_bound always lands on it.
  const auto place = [](const std::vector<int>& sorted, int value) {
    return static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), value) -
                                    sorted.begin());
  };
  // Example: rows 2–3 in column 1 plus row 5 in column 4 give rows {2,3,5} and columns {1,4}, a 3
  // × 2 grid whose cells (5,1), (2,4) and (3,4) stay empty.
  std::vector<std::vector<std::string>> cells(rows.size(),
                                              std::vector<std::string>(columns.size()));
  const TableData& table = model_->Data();
  for (const QItemSelectionRange& range : selection) {
    for (int r = range.top(); r <= range.bottom(); ++r) {
      auto& line = cells[place(rows, r)];
      for (int c = range.left(); c <= range.right(); ++c) {
        // The view row goes through TableRow, so the copied text is that of the sorted, filtered
        // row on screen.
        line[place(columns, c)] = table.Text(model_->TableRow(r), static_cast<std::size_t>(c));
      }
    }
  }
  QApplication::clipboard()->setText(QString::fromStdString(TabSeparated(cells)));
}

bool ViewerWindow::ExportShownRows() {
  const TableData& table = model_->Data();
  if (!table.Loaded()) {
    prompter_.Message(desktop::MessageKind::kInformation, kCaption,
                      QStringLiteral("Es ist keine Tabelle geöffnet."));
    return false;
  }
  desktop::FileRequest request;
  request.title = QStringLiteral("Tabelle als CSV exportieren");
  request.start_dir = FromPath(Directory());
  request.filter = QStringLiteral("CSV-Dateien (*.csv);;Alle Dateien (*.*)");
  request.mode = desktop::FileMode::kCreate;
  request.default_suffix = QStringLiteral("csv");
  const QStringList files = prompter_.ChooseFiles(request);
  if (files.isEmpty()) return false;
  const QString target = files.front();
  // An existing target is overwritten only after the user agrees; refusing returns false without a
  // message.
  if (QFileInfo::exists(target) &&
      !prompter_.Question(kCaption, QStringLiteral("Die Datei %1 ist bereits vorhanden. Überschreiben?")
                                        .arg(target))) {
    return false;
  }
  std::string error;
  // ShownRows gives the filtered rows in the order shown, so the file matches the grid rather than
  // the whole table.
  if (!ExportCsvFile(table, model_->ShownRows(), ToPath(target), error)) {
    prompter_.Message(desktop::MessageKind::kError, kCaption, QString::fromStdString(error));
    return false;
  }
  statusBar()->showMessage(
      QStringLiteral("%1 Zeilen nach %2 exportiert").arg(model_->rowCount()).arg(target), 5000);
  return true;
}

}  // namespace lota::tabl
