#include "geoid_table_dialog.h"

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMetaObject>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <vector>

namespace lota::shell {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The records of the file as rows. Each accepted cell change is written to the file at once; a
// change the file does not take is refused and the cell keeps its value. A row made by "insert"
// stays out of the file until a value is entered into it or it is posted, and vanishes when it is
// cancelled or left untouched.
class GeoidTableModel : public QAbstractTableModel {
 public:
  explicit GeoidTableModel(QObject* parent) : QAbstractTableModel(parent) {}

  // Told every refused change (the message is German, for the user).
  std::function<void(const std::string&)> refused;

  void Load(const fs::path& file, std::vector<GeoidRecord> records, bool read_only) {
    beginResetModel();
    file_ = file;
    records_ = std::move(records);
    read_only_ = read_only;
    pending_ = -1;
    endResetModel();
  }

  bool ReadOnly() const { return read_only_; }
  int PendingRow() const { return pending_; }
  GeoidRecord Record(int row) const {
    return row >= 0 && row < static_cast<int>(records_.size()) ? records_[row] : GeoidRecord{};
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : kGeoidFieldCount;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return Q(records_[index.row()][index.column()]);
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
      return section >= 0 && section < kGeoidFieldCount ? Q(std::string(GeoidFields()[section].title))
                                                        : QVariant();
    }
    // The row indicator: the inserted row not yet in the file carries a star.
    return section == pending_ ? QStringLiteral("*") : QString::number(section + 1);
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // The file name is chosen in the file dialog (a click on its cell), never typed.
    if (!read_only_ && index.column() != kGeoidDatei) flags |= Qt::ItemIsEditable;
    return flags;
  }

  // One user edit of one cell: the value is made fit for its field (control characters become
  // blanks, the comma rule replaces the first comma) exactly once, on its way in; a value equal to
  // the one stored is no change and goes nowhere, so committing an unchanged cell never applies
  // the comma rule a second time.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!index.isValid() || role != Qt::EditRole || read_only_) return false;
    const int row = index.row();
    const int field = index.column();
    const std::string typed = value.toString().toStdString();
    if (typed == records_[row][field]) return true;
    std::string prepared = PrepareGeoidValue(field, typed);
    if (const std::string why = CheckGeoidField(field, prepared); !why.empty()) {
      Refuse(why);
      return false;
    }
    std::string previous = std::move(records_[row][field]);
    records_[row][field] = std::move(prepared);
    if (!Write(row)) {
      records_[row][field] = std::move(previous);
      return false;
    }
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
  }

  // A blank row before `row` (at the end when `row` is past it), not yet written. An earlier
  // untouched inserted row goes first.
  int Insert(int row) {
    DropPending();
    row = std::clamp(row, 0, rowCount());
    beginInsertRows({}, row, row);
    records_.insert(records_.begin() + row, GeoidRecord{});
    pending_ = row;
    endInsertRows();
    return row;
  }

  // Writes the inserted row as it stands (blank or not).
  bool PostPending() {
    if (pending_ < 0) return true;
    if (!Write(pending_)) return false;
    emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    return true;
  }

  void DropPending() {
    if (pending_ < 0) return;
    const int row = pending_;
    beginRemoveRows({}, row, row);
    records_.erase(records_.begin() + row);
    pending_ = -1;
    endRemoveRows();
  }

  bool Remove(int row) {
    if (row < 0 || row >= rowCount() || read_only_) return false;
    if (row == pending_) {
      DropPending();
      return true;
    }
    std::vector<GeoidRecord> kept;
    for (int i = 0; i < rowCount(); ++i) {
      if (i != row && i != pending_) kept.push_back(records_[i]);
    }
    std::string error;
    if (!WriteGeoidTable(file_, kept, error)) {
      Refuse(error);
      return false;
    }
    beginRemoveRows({}, row, row);
    records_.erase(records_.begin() + row);
    if (pending_ > row) --pending_;
    endRemoveRows();
    return true;
  }

  // Whether a change was refused since the user last saw a message about it.
  bool refusal_unseen = false;

 private:
  void Refuse(const std::string& why) {
    refusal_unseen = true;
    if (refused) refused(why);
  }

  // Writes every record (the inserted row only when it is `row`); the inserted row is in the file
  // afterwards.
  bool Write(int row) {
    if (file_.empty()) {
      Refuse("Kann " + std::string(kGeoidTableFileName) + " nicht schreiben.");
      return false;
    }
    std::vector<GeoidRecord> records;
    for (int i = 0; i < rowCount(); ++i) {
      if (i != pending_ || i == row) records.push_back(records_[i]);
    }
    std::string error;
    if (!WriteGeoidTable(file_, records, error)) {
      Refuse(error);
      return false;
    }
    if (row == pending_) {
      pending_ = -1;
      emit headerDataChanged(Qt::Vertical, row, row);
    }
    return true;
  }

  fs::path file_;
  std::vector<GeoidRecord> records_;
  bool read_only_ = true;
  int pending_ = -1;
};

// The grid: tells when the current row is left, and lets the navigator post or cancel the cell
// being edited.
class GeoidGrid : public QTableView {
 public:
  using QTableView::QTableView;

  std::function<void(int previous_row)> row_left;

  void PostEdit() {
    if (QWidget* editor = OpenEditor()) {
      commitData(editor);
      closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
  }
  void CancelEdit() {
    if (QWidget* editor = OpenEditor()) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
  }

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
    QTableView::currentChanged(current, previous);
    if (row_left && previous.isValid() && previous.row() != current.row()) row_left(previous.row());
  }

 private:
  QWidget* OpenEditor() const {
    return state() == EditingState ? indexWidget(currentIndex()) : nullptr;
  }
};

GeoidTableDialog::GeoidTableDialog(const ShellEnvironment& env, QWidget* parent)
    : QDialog(parent), env_(env) {
  setObjectName(QStringLiteral("GeoidTRF"));
  setWindowTitle(QStringLiteral("Geoid Transformationsparameter bearbeiten und auswählen"));
  auto* layout = new QVBoxLayout(this);

  // The navigator: first, previous, next, last, insert, delete, edit, post, cancel.
  auto* navigator = new QHBoxLayout;
  navigator->setSpacing(2);
  const auto add_button = [&](const char* name, const QString& text, const QString& hint,
                              std::function<void()> action) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(hint);
    button->setMinimumWidth(28);
    // The grid keeps the focus, so "post" and "cancel" find the cell being edited.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, std::move(action));
    navigator->addWidget(button);
    return button;
  };
  add_button("first", QStringLiteral("|◄"), QStringLiteral("Erster Datensatz"), [this] { MoveTo(0); });
  add_button("prior", QStringLiteral("◄"), QStringLiteral("Vorheriger Datensatz"),
             [this] { MoveTo(grid_->currentIndex().row() - 1); });
  add_button("next", QStringLiteral("►"), QStringLiteral("Nächster Datensatz"),
             [this] { MoveTo(grid_->currentIndex().row() + 1); });
  add_button("last", QStringLiteral("►|"), QStringLiteral("Letzter Datensatz"),
             [this] { MoveTo(model_->rowCount() - 1); });
  edit_buttons_ = {
      add_button("insert", QStringLiteral("+"), QStringLiteral("Datensatz einfügen"),
                 [this] { InsertRecord(); }),
      add_button("delete", QStringLiteral("−"), QStringLiteral("Datensatz löschen"),
                 [this] { DeleteRecord(); }),
      add_button("edit", QStringLiteral("▲"), QStringLiteral("Datensatz bearbeiten"),
                 [this] { EditCurrent(); }),
      add_button("post", QStringLiteral("✓"), QStringLiteral("Datensatz speichern"),
                 [this] { PostCurrent(); }),
      add_button("cancel", QStringLiteral("✗"), QStringLiteral("Bearbeitung abbrechen"),
                 [this] { CancelCurrent(); }),
  };
  navigator->addStretch();
  layout->addLayout(navigator);

  model_ = new GeoidTableModel(this);
  grid_ = new GeoidGrid(this);
  grid_->setObjectName(QStringLiteral("grid"));
  grid_->setModel(model_);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid_->horizontalHeader()->setHighlightSections(false);
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->setWordWrap(false);
  const QFontMetrics metrics = grid_->fontMetrics();
  const auto chars = [&](int count) { return metrics.horizontalAdvance(QString(count, QLatin1Char('0'))) + 12; };
  for (int field = 0; field < kGeoidFieldCount; ++field) {
    int width = chars(12);  // the seven parameter columns
    if (field == kGeoidBezeichnung || field == kGeoidBemerkung) width = chars(24);
    if (field == kGeoidDatei) width = chars(32);
    grid_->setColumnWidth(field, width);
  }
  layout->addWidget(grid_, 1);

  auto* buttons = new QHBoxLayout;
  auto* take = new QPushButton(QStringLiteral("Übernehmen"), this);
  take->setObjectName(QStringLiteral("Uebernehmen"));
  take->setToolTip(QStringLiteral("Datensatz übernehmen"));
  take->setAutoDefault(false);
  auto* abort = new QPushButton(QStringLiteral("Abbrechen"), this);
  abort->setObjectName(QStringLiteral("Abbrechen"));
  abort->setToolTip(QStringLiteral("Abbrechen"));
  abort->setAutoDefault(false);
  // Aborting leaves a cell being edited unposted: the button does not take the focus from it.
  abort->setFocusPolicy(Qt::NoFocus);
  buttons->addStretch();
  buttons->addWidget(take);
  buttons->addWidget(abort);
  layout->addLayout(buttons);
  resize(chars(12) * 7 + chars(24) * 2 + chars(32) + 60, 320);

  connect(take, &QPushButton::clicked, this, &GeoidTableDialog::Take);
  connect(abort, &QPushButton::clicked, this, &GeoidTableDialog::reject);
  connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& index) {
    if (index.column() == kGeoidDatei) ChooseFile(index.row());
  });

  // A refusal comes from inside the grid's commit of an editor; the message box is shown once
  // that has finished, so its focus change cannot commit the same editor a second time.
  model_->refused = [this](const std::string& why) {
    const QString text = Q(why);
    QMetaObject::invokeMethod(
        this,
        [this, text] {
          Error(text);
          model_->refusal_unseen = false;
        },
        Qt::QueuedConnection);
  };
  // An inserted row left untouched is cancelled when the grid moves to another row (after the
  // move has finished: rows must not vanish under the view while it changes its current index).
  grid_->row_left = [this](int) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          const int pending = model_->PendingRow();
          if (pending >= 0 && grid_->currentIndex().row() != pending) model_->DropPending();
        },
        Qt::QueuedConnection);
  };
}

GeoidTableDialog::~GeoidTableDialog() = default;

QTableView* GeoidTableDialog::Grid() const { return grid_; }
bool GeoidTableDialog::ReadOnly() const { return model_->ReadOnly(); }
GeoidRecord GeoidTableDialog::Record(int row) const { return model_->Record(row); }

void GeoidTableDialog::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) Open();
  QDialog::showEvent(event);
}

void GeoidTableDialog::Open() {
  taken_.reset();
  grid_->CancelEdit();
  std::string error;
  file_ = GeoidTableFile(env_.data_dir, env_.program_dir, error);
  std::vector<GeoidRecord> records;
  bool read_only = false;
  if (file_.empty()) {
    read_only = true;
    Error(Q(error));
  } else if (!ReadGeoidTable(file_, records, error)) {
    read_only = true;
    Error(Q(error));
  }
  model_->Load(file_, std::move(records), read_only);
  model_->refusal_unseen = false;
  if (model_->rowCount() == 0) {
    // The grid always has a row to type into; it goes into the file at once.
    model_->Insert(0);
    if (!read_only) model_->PostPending();
  }
  grid_->setEditTriggers(read_only ? QAbstractItemView::NoEditTriggers
                                   : QAbstractItemView::DoubleClicked |
                                         QAbstractItemView::EditKeyPressed |
                                         QAbstractItemView::AnyKeyPressed |
                                         QAbstractItemView::SelectedClicked);
  grid_->setCurrentIndex(model_->index(0, 0));
  UpdateButtons();
}

void GeoidTableDialog::Take() {
  grid_->PostEdit();
  if (model_->refusal_unseen) return;  // the message about it comes first
  std::string error;
  const std::optional<GeoidTransformation> taken =
      TakeGeoidTransformation(model_->Record(grid_->currentIndex().row()), error);
  if (!taken) {
    Error(Q(error));
    return;
  }
  taken_ = taken;
  accept();
}

void GeoidTableDialog::done(int result) {
  // Closing in any way: what was written stays; a cell still being edited and an inserted row
  // nothing was entered into are dropped.
  grid_->CancelEdit();
  model_->DropPending();
  if (result != Accepted) taken_.reset();
  QDialog::done(result);
}

void GeoidTableDialog::Error(const QString& text) {
  if (env_.prompter != nullptr) env_.prompter->Message(desktop::MessageKind::kError, windowTitle(), text);
}

void GeoidTableDialog::ChooseFile(int row) {
  if (model_->ReadOnly() || row < 0 || row >= model_->rowCount() || env_.prompter == nullptr) return;
  const QString current = model_->data(model_->index(row, kGeoidDatei), Qt::EditRole).toString();
  desktop::FileRequest request;
  request.title = QStringLiteral("Stützpunktdatei wählen");
  request.start_dir = current.isEmpty()
                          ? QString::fromStdString(env_.program_dir.string())
                          : QString::fromStdString(fs::path(current.toStdString()).parent_path().string());
  request.filter = QStringLiteral("Alle Dateien (*.*)");
  request.mode = desktop::FileMode::kMustExist;
  const QStringList chosen = env_.prompter->ChooseFiles(request);
  if (chosen.isEmpty()) return;
  model_->setData(model_->index(row, kGeoidDatei), chosen.front(), Qt::EditRole);
}

void GeoidTableDialog::InsertRecord() {
  if (model_->ReadOnly()) return;
  grid_->PostEdit();
  model_->DropPending();
  const int column = std::max(grid_->currentIndex().column(), 0);
  const int row = model_->Insert(std::max(grid_->currentIndex().row(), 0));
  grid_->setCurrentIndex(model_->index(row, column));
}

void GeoidTableDialog::DeleteRecord() {
  const QModelIndex current = grid_->currentIndex();
  if (model_->ReadOnly() || !current.isValid() || env_.prompter == nullptr) return;
  grid_->CancelEdit();
  if (!env_.prompter->Question(windowTitle(), QStringLiteral("Datensatz löschen?"))) return;
  model_->Remove(current.row());
}

void GeoidTableDialog::EditCurrent() {
  const QModelIndex current = grid_->currentIndex();
  if (model_->ReadOnly() || !current.isValid()) return;
  if (current.column() == kGeoidDatei) {
    ChooseFile(current.row());
  } else {
    grid_->edit(current);
  }
}

void GeoidTableDialog::PostCurrent() {
  grid_->PostEdit();
  model_->PostPending();
}

void GeoidTableDialog::CancelCurrent() {
  grid_->CancelEdit();
  model_->DropPending();
}

void GeoidTableDialog::MoveTo(int row) {
  if (model_->rowCount() == 0) return;
  row = std::clamp(row, 0, model_->rowCount() - 1);
  grid_->PostEdit();
  grid_->setCurrentIndex(model_->index(row, std::max(grid_->currentIndex().column(), 0)));
}

void GeoidTableDialog::UpdateButtons() {
  for (QToolButton* button : edit_buttons_) button->setEnabled(!model_->ReadOnly());
}

}  // namespace lota::shell
