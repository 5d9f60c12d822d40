/*
 * Edits one row of the project table in a dialog and, on "&OK", stores it, creates the project
 * directory and writes the project files there. The constructor builds one QLineEdit per project
 * column into fields_, keyed by column name, then opens the store in env_.data_dir and shows the
 * requested project, the first stored one or a fresh record. Show fills the edits from a record
 * and Read parses them back by field type. stored_number_ says whether the shown record already
 * has a row, which decides between Update and Insert. Confirm, Cancel and Delete set
 * project_number_ and project_dir_ just before they close the dialog.
 */
#include "project_dialog.h"

#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "chainrun/directory_guard.h"
#include "shell/projects.h"

namespace lota::shell {
namespace {

using tables::ProjectFieldType;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Converts the current local date into the date type that fresh records take as their start date.
tables::Date Today() {
  const QDate today = QDate::currentDate();
  return {today.year(), today.month(), today.day()};
}

// The name must be a project column; its descriptor gives the type and size that the field limits
// and Read's parsing use.
const tables::ProjectFieldDescriptor& Descriptor(const std::string& name) {
  return tables::ProjectFields()[tables::ProjectFieldIndex(name)];
}

// Opens the directory chooser on a double click into the Projektverzeichnis field.
class DoubleClickFilter : public QObject {
 public:
  DoubleClickFilter(QObject* parent, std::function<void()> on_double_click)
      : QObject(parent), on_double_click_(std::move(on_double_click)) {}
  // Returning true consumes the double click, so the edit does not also handle it itself; every
  // other event goes on to the base filter.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) {
      on_double_click_();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> on_double_click_;
};

}  // namespace

ProjectDialog::ProjectDialog(const ShellEnvironment& environment, Surface surface,
                             int project_number, const fs::path& project_dir, QWidget* parent)
    : QDialog(parent), env_(environment), project_number_(project_number),
      project_dir_(project_dir) {
  setObjectName(QStringLiteral("Projektdaten"));
  setWindowTitle(QStringLiteral("Projektdaten"));

  // Every edit must be made here, because registering it in fields_ is what makes Show, Read and
  // Field cover it. Text columns are limited to their column size, and date columns show the
  // German date pattern as a hint.
  const auto field = [this](const char* name, QWidget* parent_widget) {
    auto* edit = new QLineEdit(parent_widget);
    edit->setObjectName(QLatin1String(name));
    const auto& descriptor = Descriptor(name);
    if (descriptor.type == ProjectFieldType::kText) edit->setMaxLength(descriptor.size);
    if (descriptor.type == ProjectFieldType::kDate) edit->setPlaceholderText(QStringLiteral("TT.MM.JJJJ"));
    fields_[name] = edit;
    return edit;
  };

  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  tabs_->setTabPosition(QTabWidget::South);

  // Sheet 1: the project's description.
  auto* page1 = new QWidget(tabs_);
  auto* form1 = new QVBoxLayout(page1);
  auto* number_box = new QGroupBox(QStringLiteral("Projektnummer"), page1);
  auto* number_row = new QHBoxLayout(number_box);
  // The number edit and the chooser share one row: the edit takes a typed number, and the chooser
  // loads a project that is already stored.
  QLineEdit* number = field("Projektnummer", number_box);
  number->setToolTip(QStringLiteral("Bereich 1-999999"));
  chooser_ = new QComboBox(number_box);
  chooser_->setObjectName(QStringLiteral("chooser"));
  chooser_->setToolTip(QStringLiteral("Wählen Sie eine Projektnummer"));
  number_row->addWidget(number);
  number_row->addWidget(chooser_);
  form1->addWidget(number_box);
  auto* grid1 = new QFormLayout;
  grid1->addRow(QStringLiteral("Projektbezeichnung"), field("Projektbezeichnung", page1));
  QLineEdit* directory = field("Projektverzeichnis", page1);
  directory->setToolTip(QStringLiteral("Doppelklick: Verzeichnis auswählen"));
  grid1->addRow(QStringLiteral("Projektverzeichnis"), directory);
  grid1->addRow(QStringLiteral("Gemarkung"), field("Gemarkung", page1));
  grid1->addRow(QStringLiteral("Katasteramt"), field("Katasteramt", page1));
  grid1->addRow(QStringLiteral("Vermessungsstelle"), field("Vermessungsstelle", page1));
  form1->addLayout(grid1);
  auto* clerks = new QGroupBox(QStringLiteral("Sachbearbeiter"), page1);
  auto* clerk_form = new QFormLayout(clerks);
  clerk_form->addRow(QStringLiteral("Innendienst"), field("BearbeiterID", clerks));
  clerk_form->addRow(QStringLiteral("Außendienst"), field("BearbeiterAD", clerks));
  form1->addWidget(clerks);
  auto* dates = new QFormLayout;
  dates->addRow(QStringLiteral("Beginn"), field("Beginn", page1));
  dates->addRow(QStringLiteral("Ende"), field("Ende", page1));
  form1->addLayout(dates);
  tabs_->addTab(page1, QStringLiteral("Seite 1"));

  // Sheet 2: the limits of the set means and the approximate coordinates.
  auto* page2 = new QWidget(tabs_);
  auto* grid2 = new QGridLayout(page2);
  // Builds one titled box of label and column pairs and puts it at the given cell of sheet 2's
  // grid.
  const auto group = [&](const QString& title, std::initializer_list<std::pair<const char*, const char*>> items,
                         int row, int column) {
    auto* box = new QGroupBox(title, page2);
    auto* form = new QFormLayout(box);
    for (const auto& [label, name] : items) form->addRow(QString::fromUtf8(label), field(name, box));
    grid2->addWidget(box, row, column);
  };
  group(QStringLiteral("Satzmittelgrenzwerte  Richtungsmessung"),
        {{"R1(gon)", "R1"}, {"R2(gon)", "R2"}, {"R3(gon)", "R3"}, {"R4(gon)", "R4"}, {"Q(m)", "Querabw"}},
        0, 0);
  group(QStringLiteral("Satzmittelgrenzwerte Streckenmessung"),
        {{"S1(m)", "S1"}, {"S2(m)", "S2"}, {"S3(m)", "S3"}, {"S4(m)", "S4"}}, 0, 1);
  group(QStringLiteral("Seitenformat"), {{"Zeilen/Seite", "Zeilen/Seite"}, {"Heftrand", "Rand"}}, 1, 0);
  group(QStringLiteral("Gebietsmittelwerte"), {{"Y(m)", "Y-Gebiet"}, {"Höhe(m)", "H-Gebiet"}}, 1, 1);
  group(QStringLiteral("Grenzwert Näherungskoordianten"),
        {{"Richtung(gon)", "MaxRI"}, {"Querabweichung(m)", "MaxQA"}, {"Strecke(m)", "MaxST"}, {"Höhe(m)", "MaxDH"}},
        2, 0);
  group(QStringLiteral("Lagestatus"), {{"LST", "LST"}}, 2, 1);
  tabs_->addTab(page2, QStringLiteral("Seite 2"));
  // On the LOTA surface only the first sheet is reachable.
  tabs_->tabBar()->setVisible(surface == Surface::kVirn);
  layout->addWidget(tabs_);

  auto* buttons = new QHBoxLayout;
  const auto button = [&](const char* caption, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromUtf8(caption));
    // Without this, a focused button would become the default one and Return in a field could
    // press it.
    b->setAutoDefault(false);
    if (hint != nullptr) b->setToolTip(QString::fromUtf8(hint));
    buttons->addWidget(b);
    return b;
  };
  QPushButton* ok = button("&OK", "Speichern und Weiter");
  QPushButton* cancel = button("&Abbrechen", "Abbruch, keine Änderung");
  QPushButton* help = button("Hilfe", nullptr);
  QPushButton* add = button("&Neu", "Ein neues Projekt anlegen");
  QPushButton* remove = button("&Löschen", "Löscht das angezeigte Projekt");
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &ProjectDialog::Confirm);
  connect(cancel, &QPushButton::clicked, this, &ProjectDialog::Cancel);
  connect(add, &QPushButton::clicked, this, &ProjectDialog::New);
  connect(remove, &QPushButton::clicked, this, &ProjectDialog::Delete);
  connect(help, &QPushButton::clicked, this, [this] {
    Message(QStringLiteral("Projektdaten: Nummer, Verzeichnis und Grenzwerte eines Projekts. "
                           "\"&OK\" speichert und macht das Projekt zum aktuellen."),
            desktop::MessageKind::kInformation);
  });
  // activated fires only on a choice by the user. The setCurrentText calls in Load and Confirm
  // therefore do not trigger a second load.
  connect(chooser_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0) Load(chooser_->itemText(index).toInt());
  });
  directory->installEventFilter(new DoubleClickFilter(directory, [this, directory] {
    const QString home = qEnvironmentVariable("HOME");
    QString chosen = env_.prompter->ChooseDirectory(QStringLiteral("Projektverzeichnis auswählen"), home);
    while (chosen.size() > 1 && chosen.endsWith(QLatin1Char('/'))) chosen.chop(1);
    if (!chosen.isEmpty()) directory->setText(chosen);
  }));

  std::string error;
  // If the store cannot be opened, only a fresh record is shown. Load and FillChooser then do
  // nothing, and Confirm reports that the table is not open.
  store_open_ = store_.Open(env_.data_dir, error);
  if (!store_open_) {
    Message(Q(error));
    Show(tables::NewProjectRecord(Today()));
    return;
  }
  // The chooser must be filled before Load, because Load selects the loaded number in it.
  FillChooser();
  // If the requested number has no row, Load returns silently and the fields stay empty.
  if (project_number_ > 0) {
    Load(project_number_);
  } else if (chooser_->count() > 0) {
    Load(chooser_->itemText(0).toInt());
  } else {
    New();
  }
}

// Returns nullptr for a name that is not a project column.
QLineEdit* ProjectDialog::Field(const std::string& name) const {
  const auto found = fields_.find(name);
  return found == fields_.end() ? nullptr : found->second;
}

void ProjectDialog::Message(const QString& text, desktop::MessageKind kind) {
  env_.prompter->Message(kind, windowTitle(), text);
}

bool ProjectDialog::Ask(const QString& text) { return env_.prompter->Question(windowTitle(), text); }

void ProjectDialog::FillChooser() {
  chooser_->clear();
  std::vector<int> numbers;
  std::string error;
  // When listing fails, the numbers stay empty and the chooser shows no entries.
  if (store_open_ && !store_.Numbers(numbers, error)) Message(Q(error));
  for (int n : numbers) chooser_->addItem(QString::number(n));
}

// A number without a row leaves the shown fields and stored_number_ unchanged and gives no
// message.
void ProjectDialog::Load(int number) {
  std::optional<tables::ProjectRecord> record;
  std::string error;
  if (!store_open_) return;
  if (!store_.Find(number, record, error)) {
    Message(Q(error));
    return;
  }
  if (!record) return;
  Show(*record);
  stored_number_ = number;
  chooser_->setCurrentText(QString::number(number));
}

void ProjectDialog::Show(const tables::ProjectRecord& record) {
  for (const auto& [name, edit] : fields_) {
    QString text = Q(FieldText(record, name));
    edit->setText(text);
  }
}

// Empty fields are skipped and stay unset in the record. The first unparsable field stops the
// read, names the column and takes the focus.
std::optional<tables::ProjectRecord> ProjectDialog::Read() {
  tables::ProjectRecord record;
  for (const auto& [name, edit] : fields_) {
    const QString text = edit->text().trimmed();
    const auto& descriptor = Descriptor(name);
    if (text.isEmpty()) continue;
    bool ok = true;
    switch (descriptor.type) {
      case ProjectFieldType::kInteger:
      case ProjectFieldType::kShort: {
        const qlonglong value = text.toLongLong(&ok);
        if (ok) record.Set(name, static_cast<std::int64_t>(value));
        break;
      }
      case ProjectFieldType::kFloat: {
        QString number = text;
        // Accepts a decimal comma, so "1,5" becomes 1.5. Values that parse but are not finite,
        // such as "inf", count as invalid.
        number.replace(QLatin1Char(','), QLatin1Char('.'));
        const double value = number.toDouble(&ok);
        ok = ok && std::isfinite(value);
        if (ok) record.Set(name, value);
        break;
      }
      // The emptiness test uses the trimmed text, but the text stored is the untrimmed one.
      case ProjectFieldType::kText: record.Set(name, edit->text().toStdString()); break;
      case ProjectFieldType::kDate: {
        // German input such as "01.02.2024" is parsed and stored in ISO form.
        const auto date = tables::DateFromGerman(text.toStdString());
        ok = date.has_value();
        if (ok) record.Set(name, tables::IsoDate(*date));
        break;
      }
    }
    if (!ok) {
      Message(QStringLiteral("Feld %1: \"%2\" ist kein gültiger Wert.").arg(Q(name), text));
      edit->setFocus();
      return std::nullopt;
    }
  }
  return record;
}

void ProjectDialog::Confirm() {
  const std::optional<tables::ProjectRecord> record = Read();
  if (!record) return;
  // A record whose number is below 1 closes the dialog as accepted, without storing anything and
  // with no current project.
  if (record->Number() < 1) {
    project_number_ = 0;
    project_dir_.clear();
    accept();
    return;
  }
  std::string message;
  // The directory is checked against the guarded directories before any store write, so a refused
  // directory leaves the table unchanged.
  const auto dir = ProjectDirectoryFromField(record->Text("Projektverzeichnis"),
                                             chainrun::GuardedDirectoriesFor(env_.program_dir),
                                             message);
  if (!dir) {
    Message(Q(message));
    fields_.at("Projektverzeichnis")->setFocus();
    return;
  }
  if (!store_open_) {
    Message(QStringLiteral("Die Projekttabelle ist nicht geöffnet."));
    return;
  }
  std::string error;
  // A loaded project is updated under its old number even if the number was edited. A shown record
  // that was never stored is inserted.
  const bool stored = stored_number_ ? store_.Update(*stored_number_, *record, error)
                                     : store_.Insert(*record, error);
  if (!stored) {
    Message(Q(error));
    return;
  }
  // From here on the row exists. If creating the directory or writing the files fails, the dialog
  // stays open, and a retry updates instead of inserting a second row.
  stored_number_ = record->Number();
  FillChooser();
  chooser_->setCurrentText(QString::number(record->Number()));
  bool created = false;
  if (!EnsureProjectDirectory(*dir, created, error)) {
    Message(Q(error));
    return;
  }
  if (created) Message(QStringLiteral("Verzeichnis angelegt"), desktop::MessageKind::kInformation);
  if (!WriteProjectFiles(*dir, *record, error)) {
    Message(Q(error));
    return;
  }
  // The result is set only after the directory and the files are in place.
  project_number_ = record->Number();
  project_dir_ = *dir;
  accept();
}

void ProjectDialog::Cancel() {
  project_number_ = 0;
  project_dir_.clear();
  reject();
}

// Resetting stored_number_ makes the next Confirm insert a new row instead of overwriting the
// previous one.
void ProjectDialog::New() {
  Show(tables::NewProjectRecord(Today()));
  stored_number_.reset();
  project_number_ = 0;
  project_dir_.clear();
  fields_.at("Projektnummer")->setFocus();
}

void ProjectDialog::Delete() {
  // The directory of the shown record is used here only; the shell's project is not touched
  // before the deletion is confirmed.
  const std::string dir_text = fields_.at("Projektverzeichnis")->text().trimmed().toStdString();
  if (dir_text.empty()) return;
  // Uses the loaded number, or else the typed one; a non-numeric entry gives 0.
  const int number = stored_number_.value_or(fields_.at("Projektnummer")->text().toInt());
  // Declining either question skips only the directory deletion. The question about the table
  // entry still follows.
  if (Ask(QStringLiteral("Wollen Sie das Projekt löschen ?")) &&
      Ask(QStringLiteral("Sollen die Daten im Projektverzeichnis wirklich gelöscht werden?"))) {
    std::string dir = dir_text;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::vector<int> others;
    std::string error;
    // If another project uses the same directory, a third question follows, and declining it ends
    // the whole deletion, table entry included. If the lookup fails, the deletion goes on without
    // that question.
    if (store_open_ && store_.OtherProjectsWithDirectory(number, dir, others, error) &&
        !others.empty() &&
        !Ask(QStringLiteral("Das Verzeichnis gehört auch zu Projekt %1. Trotzdem löschen?")
                 .arg(others.front()))) {
      return;
    }
    const auto guarded = chainrun::GuardedDirectoriesFor(env_.program_dir);
    switch (DeleteProjectDirectory(dir, guarded)) {
      case DirectoryDeletion::kDeleted: break;
      case DirectoryDeletion::kNotFound:
        Message(QStringLiteral("Projektverzeichnis nicht gefunden!"));
        break;
      case DirectoryDeletion::kNotEmpty:
        Message(QStringLiteral("Kann Projektverzeichnis nicht löschen, es enthält Daten!"));
        break;
      case DirectoryDeletion::kRefused: {
        std::string message;
        // Called only to get the refusal text for the same guarded set; the directory it returns
        // is ignored.
        ProjectDirectoryFromField(dir, guarded, message);
        Message(Q(message));
        break;
      }
    }
  }
  // Asked whatever the directory outcome was. Declining keeps the row and leaves the dialog open.
  if (!Ask(QStringLiteral("Eintrag in Projektdatenbank löschen"))) return;
  std::string error;
  if (store_open_ && store_.Delete(number, error)) {
    Message(QStringLiteral("Projekt gelöscht"), desktop::MessageKind::kInformation);
  } else {
    // When the store is not open, error is empty and the message gets no second line.
    Message(QStringLiteral("Kann Projekt nicht löschen!") + (error.empty() ? QString() : "\n" + Q(error)));
  }
  // Once the table question is answered yes, the dialog always closes as rejected with no current
  // project, whether or not the row was deleted.
  project_number_ = 0;
  project_dir_.clear();
  reject();
}

}  // namespace lota::shell
