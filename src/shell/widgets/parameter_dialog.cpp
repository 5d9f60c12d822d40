/*
 * Edits one project's parameter record in a tabbed dialog and stores it in the project table. Each
 * widget is registered by column name in one of four maps (edits, checks, choices, file lists).
 * ShowRecord and ShowSwitches copy record_ into those widgets while showing_ is set, so handlers
 * ignore changes the code makes itself. ReadControls copies the text back into record_, and Store
 * saves it only if the table opened in the constructor. Switch handlers go through Change, which
 * applies a rule, redraws visibility and stores. Compute writes the control file and runs the
 * chain through the host window, which also runs the outside programs.
 */
#include "parameter_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "chainrun/start_and_wait.h"
#include "geoid_table_dialog.h"
#include "shell/control_file.h"
#include "text/file_names.h"

namespace lota::shell {
namespace {

using tables::ParameterRecord;

// Uses the view's explicit length, so a view that is not null-terminated converts correctly; the
// bytes are read as UTF-8.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
QString QP(const fs::path& path) { return QString::fromStdString(path.string()); }

// Runs `action` on a double click into a widget (or its viewport).
class DoubleClickFilter : public QObject {
 public:
  DoubleClickFilter(QObject* parent, std::function<void()> action)
      : QObject(parent), action_(std::move(action)) {}
  // Returning true consumes the double click, so the watched widget never sees it and does not,
  // for example, select a word.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) {
      action_();
      return true;
    }
    // Every other event goes to the base filter, which lets it through to the widget unchanged.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> action_;
};

// A group box has no click of its own: a click that reaches the box itself (its frame or title,
// not one of its fields) runs `action`.
class FrameClickFilter : public QObject {
 public:
  FrameClickFilter(QObject* parent, std::function<void()> action)
      : QObject(parent), action_(std::move(action)) {}
  // Reacts to the release rather than the press, so a click counts where the button is let go.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // The watched object is the box the filter was installed on; qobject_cast gives null for a
      // non-widget, and then nothing runs.
      auto* box = qobject_cast<QWidget*>(watched);
      // A click on a label inside the box reaches the box as well: only the box's own area counts.
      if (mouse->button() == Qt::LeftButton && box != nullptr &&
          box->childAt(mouse->position().toPoint()) == nullptr) {
        action_();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> action_;
};

// The list position a choice shows for its field (Quasigeoid counts from 0, the others from 1).
int FirstPosition(const std::string& column) { return column == "Quasigeoid" ? 0 : 1; }

// The file-dialog title and filters of each file list (VIRN surface, LOTA surface).
struct ListPicker {
  // The FileList column that ChooseListFile matches against; a column missing from this table
  // makes its double click do nothing.
  const char* column;
  const char* title;
  // Filters are written as "description|pattern" pairs and converted by QtFilter; for PKTDAT,
  // STRDAT, HOEDAT and RTGDAT the two surfaces list the same entries in a different order.
  const char* virn;
  const char* lota;
};
// Six entries, one for each file list that BuildSheet3 creates.
constexpr ListPicker kListPickers[] = {
    {"PKTDAT", "Punktdatei wählen",
     "PUNKTE.DAT|PUNKTE.DAT|PKT-Dateien(*.PKT)|*.PKT|Kartesich(*.KAR)|*.KAR|Alle Dateien(*.*)|*.*",
     "PKT-Dateien(*.PKT)|*.PKT|Kartesich(*.KAR)|*.KAR|PUNKTE.DAT|PUNKTE.DAT|Alle Dateien(*.*)|*.*"},
    {"GPSDAT", "GPS-Datei wählen", "GPS-Dateien(*.GPS)|*.GPS|*.DAT|*.DAT|Alle Dateien(*.*)|*.*",
     "GPS-Dateien(*.GPS)|*.GPS|*.DAT|*.DAT|Alle Dateien(*.*)|*.*"},
    {"STRDAT", "Streckendatei wählen",
     "STRECKEN.DAT|STRECKEN.DAT|STR-Dateien(*.STR)|*.STR|Alle Dateien(*.*)|*.*",
     "STR-Dateien(*.STR)|*.STR|STRECKEN.DAT|STRECKEN.DAT|Alle Dateien(*.*)|*.*"},
    {"HOEDAT", "Höhendatei wählen",
     "HOEHEN.DAT|HOEHEN.DAT|HOE-Dateien(*.HOE)|*.HOE|Alle Dateien(*.*)|*.*",
     "HOE-Dateien(*.HOE)|*.HOE|HOEHEN.DAT|HOEHEN.DAT|Alle Dateien(*.*)|*.*"},
    {"RTGDAT", "Richtungsdatei wählen",
     "RICHTUNG.DAT|RICHTUNG.DAT|RTG-Dateien(*.RTG)|*.RTG|Alle Dateien(*.*)|*.*",
     "RTG-Dateien(*.RTG)|*.RTG|RICHTUNG.DAT|RICHTUNG.DAT|Alle Dateien(*.*)|*.*"},
    {"WGSDAT", "WGS84 Punktdatei wählen",
     "WGS84-Punkte(*.KAR)|*.KAR|*.KOR|*.KOR|Alle Dateien(*.*)|*.*",
     "WGS84-Punkte(*.KAR)|*.KAR|*.KOR|*.KOR|Alle Dateien(*.*)|*.*"},
};

// The filter of the geoid file dialog for a model, empty for a model without one.
const char* GeoidFilter(int model) {
  // Only models 11 to 14 get a filter; the empty string for any other model tells ChooseGeoidFile
  // to keep the filter it used last.
  switch (model) {
    case 11: return "GEOIDNBL.DAT|GEOIDNBL.DAT|(*.DAT)|*.DAT|(*.BIN)|*.BIN|Alle Dateien(*.*)|*.*";
    case 12:
      return "G60S90S.BIN|G60S90S.BIN|G10M15M.BIN|G10M15M.BIN|(*.BIN)|*.BIN|Alle Dateien(*.*)|*.*";
    case 13: return "DFHBF Datenbank|*.HBF";
    case 14: return "SatNivGeoid|sng01_*.*|Alle Dateien(*.*)|*.*";
    default: return "";
  }
}

}  // namespace

// The order matters: open_geoid_table and Build come first because ShowRecord looks up widgets
// with at(), which would throw before Build had registered them. The dialog is parented to the
// host window, and host_ is kept as a reference.
ParameterDialog::ParameterDialog(MainWindow& host, const ShellEnvironment& environment,
                                 Surface surface, int project_number, const fs::path& project_dir)
    : QDialog(&host), host_(host), env_(environment), surface_(surface),
      project_dir_(project_dir) {
  setObjectName(QStringLiteral("LOTA Steuerparameter"));
  setWindowTitle(QStringLiteral("LOTA Steuerparameter"));
  // The starting filter, used until a model with its own filter has been chosen.
  geoid_filter_ = QStringLiteral("Alle Dateien(*.*)|*.*");
  // Replaceable hook. It returns true only when a row was taken in the table dialog and
  // TakeGeoidTransformation reported no problem; the caller then redraws and stores.
  open_geoid_table = [this](ParameterRecord& record) {
    GeoidTableDialog table(env_, this);
    table.exec();
    const std::optional<GeoidTransformation> taken = table.Taken();
    if (!taken) return false;
    if (const auto problem = TakeGeoidTransformation(record, *taken)) {
      Message(Q(*problem));
      return false;
    }
    return true;
  };
  Build();

  // A new record from the stored defaults, unless the project has one. When the table cannot be
  // read, the defaults are shown but nothing is ever stored: a record that could not be read must
  // not be replaced by them.
  if (env_.settings != nullptr) {
    // Without stored settings, only the project number is put into the record.
    record_ = NewParameterRecord(*env_.settings, surface_, project_number);
  } else {
    record_.Set("Projektnummer", std::int64_t{project_number});
  }
  std::string error;
  std::optional<ParameterRecord> found;
  // Find runs only after Open succeeded. A failure of either leaves store_open_ false for the
  // dialog's lifetime, and Store then refuses every save.
  store_open_ = store_.Open(env_.data_dir, error) && store_.Find(project_number, found, error);
  if (!store_open_) {
    Message(Q(error));
  } else if (found) {
    // The project's stored record replaces the defaults completely.
    record_ = std::move(*found);
  } else if (!store_.Store(record_, error)) {
    // A project's record exists from the first opening of the dialog on; a locked table is
    // reported here and the record is stored with the next change.
    Message(Q(error));
  }
  ShowRecord();
  sheets_->setCurrentIndex(0);
}

// Six sheets. The three formula sheets name each field as prefix + row + suffix; for example, row
// 3 of the distance sheet with suffix "A1" becomes the column "MFST3A1".
void ParameterDialog::Build() {
  auto* layout = new QVBoxLayout(this);
  sheets_ = new QTabWidget(this);
  sheets_->setObjectName(QStringLiteral("sheets"));
  sheets_->setTabPosition(QTabWidget::South);
  sheets_->addTab(BuildSheet1(), QStringLiteral("Seite 1"));
  sheets_->addTab(BuildSheet2(), QStringLiteral("Seite 2 "));
  sheets_->addTab(BuildSheet3(), QStringLiteral("Seite 3"));
  sheets_->addTab(BuildFormulaSheet(QStringLiteral("Fehlerformeln Streckenmessung"),
                                    {QStringLiteral("MG"), QStringLiteral("A0(m)"),
                                     QStringLiteral("A1*Sqrt(S)"), QStringLiteral("A2*Sqr(S)"),
                                     QStringLiteral("A3*S"), QStringLiteral("Maßstab(ppm)")},
                                    {QStringLiteral("MG"), QStringLiteral("A0"), QStringLiteral("A1"),
                                     QStringLiteral("A2"), QStringLiteral("A3"), QStringLiteral("PPM")},
                                    QStringLiteral("MFST")),
                  QStringLiteral("Seite 4"));
  sheets_->addTab(BuildFormulaSheet(QStringLiteral("Fehlerformeln Höhenmessung"),
                                    {QStringLiteral("TYP"), QStringLiteral("A0"), QStringLiteral("A1"),
                                     QStringLiteral("A2"), QStringLiteral("A3"), QStringLiteral("A4")},
                                    {QStringLiteral("TYP"), QStringLiteral("A0"), QStringLiteral("A1"),
                                     QStringLiteral("A2"), QStringLiteral("A3"), QStringLiteral("A4")},
                                    QStringLiteral("MFDH")),
                  QStringLiteral("Seite 5"));
  sheets_->addTab(BuildFormulaSheet(QStringLiteral("Fehlerformeln Richungsmessung"),
                                    {QStringLiteral("mR(gon)"), QStringLiteral("mQ(m)")},
                                    {QStringLiteral("MR"), QStringLiteral("MQ")},
                                    QStringLiteral("MFRI")),
                  QStringLiteral("Seite 6"));
  layout->addWidget(sheets_);

  // Each button gets the trimmed caption as its object name, but buttons_ is keyed by the
  // untrimmed caption with its ampersand. Button() must therefore be asked for "  &Tabelle", not
  // "Tabelle".
  auto* row = new QHBoxLayout;
  const auto button = [&](const char* caption, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromUtf8(caption).trimmed());
    // Turning off auto-default keeps Enter in a line edit from clicking OK, or whichever button
    // has focus, by accident.
    b->setAutoDefault(false);
    if (hint != nullptr) b->setToolTip(QString::fromUtf8(hint));
    row->addWidget(b);
    buttons_[QString::fromUtf8(caption)] = b;
    return b;
  };
  connect(button("&OK", "Aktualisieren und beenden "), &QPushButton::clicked, this,
          &ParameterDialog::Confirm);
  connect(button("&Abbruch", nullptr), &QPushButton::clicked, this, &ParameterDialog::Cancel);
  QPushButton* help = button("Hilfe", nullptr);
  connect(button("&RECHNEN", "LOTA starten"), &QPushButton::clicked, this,
          &ParameterDialog::Compute);
  connect(button("&VDA", nullptr), &QPushButton::clicked, this, [this] { OpenListing("LOTA.VDA"); });
  connect(button("&NDA", nullptr), &QPushButton::clicked, this, [this] { OpenListing("LOTA.NDA"); });
  connect(button("Default", nullptr), &QPushButton::clicked, this, &ParameterDialog::Defaults);
  connect(button("  &Tabelle", nullptr), &QPushButton::clicked, this,
          &ParameterDialog::ShowResultTable);
  connect(button("  Netz&bild", nullptr), &QPushButton::clicked, this,
          &ParameterDialog::ShowNetworkPlot);
  layout->addLayout(row);

  // Shows the information message when there is no documentation directory, the file is missing,
  // there is no launcher, or OpenUrl fails. The error_code overload of exists turns a filesystem
  // error into "missing" instead of throwing.
  const auto open_help = [this] {
    const fs::path document = env_.doc_dir / "docs" / "shell.md";
    std::error_code ec;
    if (env_.doc_dir.empty() || !fs::exists(document, ec) ||
        env_.launcher == nullptr || !env_.launcher->OpenUrl(QUrl::fromLocalFile(QP(document)))) {
      Message(QStringLiteral("Die Dokumentation ist nicht installiert."),
              desktop::MessageKind::kInformation);
    }
  };
  connect(help, &QPushButton::clicked, this, open_help);
  // F1 does the same as the Hilfe button while this dialog's window is active.
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(f1, &QShortcut::activated, this, open_help);
}

// A column registered twice replaces its map entry, so only the last widget made for that column
// is shown and read. The length limit comes from the field's size, and a size of 0 or less leaves
// the edit unlimited.
QLineEdit* ParameterDialog::Edit(const std::string& column, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(Q(column));
  const auto& field = tables::ParameterFieldNamed(column);
  if (field.size > 0) edit->setMaxLength(field.size);
  edits_[column] = edit;
  return edit;
}

// Registers the box under its column; ShowSwitches sets it from record_.Flag(column).
QCheckBox* ParameterDialog::Check(const std::string& column, const QString& caption,
                                  QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(Q(column));
  checks_[column] = box;
  return box;
}

// Registers the list under its column; ShowSwitches maps the stored integer to an index through
// FirstPosition.
QComboBox* ParameterDialog::Choice(const std::string& column, QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setObjectName(Q(column));
  choices_[column] = list;
  return list;
}

// A QPlainTextEdit gets its mouse events through its viewport, so the filter goes there. The
// filter is owned by the list, and the column is captured by value.
QPlainTextEdit* ParameterDialog::FileList(const std::string& column, QWidget* parent) {
  auto* list = new QPlainTextEdit(parent);
  list->setObjectName(Q(column));
  list->setLineWrapMode(QPlainTextEdit::NoWrap);
  list->setToolTip(QStringLiteral("Doppelklick: Datei auswählen"));
  list->viewport()->installEventFilter(
      new DoubleClickFilter(list, [this, column] { ChooseListFile(column); }));
  lists_[column] = list;
  return list;
}

QWidget* ParameterDialog::BuildSheet1() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);

  auto* top = new QFormLayout;
  QLineEdit* number = Edit("Projektnummer", page);
  // Read-only, and ReadControls skips this column, so the dialog can never change the project
  // number.
  number->setReadOnly(true);
  number->setToolTip(QStringLiteral("Aktive Projektnummer"));
  top->addRow(QStringLiteral("Projektnummer"), number);
  QComboBox* ellipsoid = Choice("Ellipsoid", page);
  // Items follow EllipsoidTexts in order: item index i stores the value i + 1 (see the handler
  // below), the reverse of FirstPosition's 1.
  for (const auto text : EllipsoidTexts()) ellipsoid->addItem(Q(text));
  top->addRow(QStringLiteral("Bezugsellipsoid der Landesvermessung"), ellipsoid);
  grid->addLayout(top, 0, 0);

  auto* output = new QGroupBox(QStringLiteral("Ausgabeformate"), page);
  auto* output_form = new QFormLayout(output);
  auto* margins = new QHBoxLayout;
  margins->addWidget(new QLabel(QStringLiteral("Rand"), output));
  margins->addWidget(Edit("Rand", output));
  margins->addWidget(new QLabel(QStringLiteral("Zeilen/Seite"), output));
  margins->addWidget(Edit("Zeilen", output));
  output_form->addRow(margins);
  output_form->addRow(QStringLiteral("Ausdrucktitelzeile"), Edit("Ausdrucktitelzeile", output));
  grid->addWidget(output, 1, 0);

  coordinate_system_ = new QGroupBox(QStringLiteral("Koordinatensystem"), page);
  coordinate_system_->setObjectName(QStringLiteral("Koordinatensystem"));
  auto* system = new QGridLayout(coordinate_system_);
  gauss_krueger_ = new QCheckBox(QStringLiteral("Gauß-Krüger"), coordinate_system_);
  gauss_krueger_->setObjectName(QStringLiteral("Gauß-Krüger"));
  utm_ = new QCheckBox(QStringLiteral("UTM"), coordinate_system_);
  utm_->setObjectName(QStringLiteral("UTM"));
  // One exclusive pair: the state always shows the projection the record holds.
  auto* pair = new QButtonGroup(coordinate_system_);
  pair->setExclusive(true);
  pair->addButton(gauss_krueger_, 0);
  pair->addButton(utm_, 1);
  // Button ids 0 and 1 are passed to SetProjection. ShowSwitches reads any non-zero "Abbildung" as
  // UTM, so the pair always reflects the record.
  connect(pair, &QButtonGroup::idClicked, this, [this](int id) {
    if (!showing_) Change([id](ParameterRecord& r) { SetProjection(r, id); });
  });
  system->addWidget(gauss_krueger_, 0, 0);
  system->addWidget(utm_, 0, 1);
  system->addWidget(new QLabel(QStringLiteral("Meridian(°)"), coordinate_system_), 1, 0);
  system->addWidget(Edit("Nullmeridian", coordinate_system_), 1, 1);
  system->addWidget(new QLabel(QStringLiteral("Breite(°)"), coordinate_system_), 2, 0);
  system->addWidget(Edit("Mittlere Breite", coordinate_system_), 2, 1);
  system->addWidget(Check("XY-Reihenfolge", QStringLiteral("Koordinatenfolge  X,Y"), coordinate_system_),
                    3, 0, 1, 2);
  system->addWidget(new QLabel(QStringLiteral("Koordinatenoffset"), coordinate_system_), 4, 0, 1, 2);
  system->addWidget(new QLabel(QStringLiteral("Y(m)"), coordinate_system_), 5, 0);
  system->addWidget(Edit("Y-Offset", coordinate_system_), 5, 1);
  system->addWidget(new QLabel(QStringLiteral("X(m)"), coordinate_system_), 6, 0);
  system->addWidget(Edit("X-Offset", coordinate_system_), 6, 1);
  system->addWidget(new QLabel(QStringLiteral("Lagestatus   Höhenstatus"), coordinate_system_), 7, 0,
                    1, 2);
  system->addWidget(Edit("Lagestatus", coordinate_system_), 8, 0);
  system->addWidget(Edit("Höhenstatus", coordinate_system_), 8, 1);
  grid->addWidget(coordinate_system_, 2, 0, 2, 1);

  auto* network = new QGroupBox(QStringLiteral("Netztyp"), page);
  auto* network_layout = new QGridLayout(network);
  QComboBox* type = Choice("Netztyp", network);
  // Combo index i stands for network type i + 1, which is the value passed to ChooseNetworkType.
  for (const auto& entry : NetworkTypes()) type->addItem(Q(entry.text));
  network_layout->addWidget(type, 0, 0, 1, 4);
  network_layout->addWidget(Check("Freies Netz", QStringLiteral("Freies Netz"), network), 1, 0);
  network_layout->addWidget(Check("Streckenmaßstab", QStringLiteral("Streckenmaßstab"), network), 1, 1);
  network_layout->addWidget(Check("Robuste Schätzung", QStringLiteral("Robuste Schätzung"), network), 2, 0);
  robust_factor_label_ = new QLabel(QStringLiteral("Faktor "), network);
  network_layout->addWidget(robust_factor_label_, 2, 1);
  network_layout->addWidget(Edit("Schätzfaktor", network), 2, 2);
  network_layout->addWidget(Check("AddKonst", QStringLiteral("Additionskonstante"), network), 3, 0);
  network_layout->addWidget(new QLabel(QStringLiteral("Iterationen"), network), 3, 1);
  QLineEdit* iterations = Edit("Iterationen", network);
  iterations->setToolTip(QStringLiteral("Anzahl der Iterationen (0-9)"));
  network_layout->addWidget(iterations, 3, 2);
  grid->addWidget(network, 0, 1, 2, 1);

  auto* geoid = new QGroupBox(QStringLiteral("Geoidmodell"), page);
  auto* geoid_layout = new QVBoxLayout(geoid);
  // Unlike the other lists, the model index goes to ChooseGeoidModel without + 1, which matches
  // FirstPosition returning 0 for this column.
  QComboBox* model = Choice("Quasigeoid", geoid);
  for (const auto text : GeoidModelTexts()) model->addItem(Q(text));
  geoid_layout->addWidget(model);
  geoid_transformation_ = new QGroupBox(
      QStringLiteral("Transformationsparameter Bezugsellipsoid  ->  GRS80"), geoid);
  geoid_transformation_->setObjectName(QStringLiteral("Transformationsparameter Bezugsellipsoid"));
  auto* trf = new QGridLayout(geoid_transformation_);
  // The shifts fill rows 0 to 3 of columns 0 and 1, and the rotations fill rows 0 to 2 of columns
  // 2 and 3, which leaves row 3, column 3 free for the picker button.
  const std::pair<const char*, const char*> shifts[] = {
      {"dX (m)", "QGdX"}, {"dY (m)", "QGdY"}, {"dZ (m)", "QGdZ"}, {"dM(ppm)", "QGdM"}};
  const std::pair<const char*, const char*> rotations[] = {
      {"RX(\")", "QGrX"}, {"RY(\")", "QGrY"}, {"RZ(\")", "QGrZ"}};
  int r = 0;
  for (const auto& [label, column] : shifts) {
    trf->addWidget(new QLabel(QString::fromUtf8(label), geoid_transformation_), r, 0);
    trf->addWidget(Edit(column, geoid_transformation_), r++, 1);
  }
  r = 0;
  for (const auto& [label, column] : rotations) {
    trf->addWidget(new QLabel(QString::fromUtf8(label), geoid_transformation_), r, 2);
    trf->addWidget(Edit(column, geoid_transformation_), r++, 3);
  }
  auto* pick_transformation = new QPushButton(QStringLiteral("···"), geoid_transformation_);
  pick_transformation->setObjectName(QStringLiteral("Transformationsparameter auswählen"));
  pick_transformation->setToolTip(QStringLiteral("Transformationsparameter auswählen"));
  pick_transformation->setAutoDefault(false);
  connect(pick_transformation, &QPushButton::clicked, this,
          &ParameterDialog::ChooseGeoidTransformation);
  trf->addWidget(pick_transformation, 3, 3);
  geoid_layout->addWidget(geoid_transformation_);
  auto* geoid_form = new QFormLayout;
  geoid_ellipsoid_label_ = new QLabel(QStringLiteral("Bezugsellipsoid des Geoidmodells"), geoid);
  QComboBox* geoid_ellipsoid = Choice("GeoidBezugsellipsoid", geoid);
  for (const auto text : EllipsoidTexts()) geoid_ellipsoid->addItem(Q(text));
  geoid_form->addRow(geoid_ellipsoid_label_, geoid_ellipsoid);
  geoid_file_label_ = new QLabel(QStringLiteral("GeoidDatei"), geoid);
  QLineEdit* geoid_file = Edit("GeoidStuetzpunktDatei", geoid);
  geoid_file->setToolTip(QStringLiteral("Binäre Stützpunktdatei"));
  // A QLineEdit has no viewport, so the filter sits on the edit itself and consumes the double
  // click that would otherwise select text.
  geoid_file->installEventFilter(new DoubleClickFilter(geoid_file, [this] { ChooseGeoidFile(); }));
  geoid_form->addRow(geoid_file_label_, geoid_file);
  geoid_layout->addLayout(geoid_form);
  grid->addWidget(geoid, 2, 1, 1, 1);

  auto* distance = new QHBoxLayout;
  distance->addWidget(new QLabel(QStringLiteral("Warnung wenn Punktabstand <"), page));
  distance->addWidget(Edit("MinPktDist", page));
  distance->addWidget(new QLabel(QStringLiteral("m"), page));
  grid->addLayout(distance, 3, 1);

  // The switches store the record at once.
  connect(type, &QComboBox::activated, this, [this](int index) {
    // activated fires only on a user's choice. The index check drops the -1 that an empty
    // selection reports.
    if (showing_ || index < 0) return;
    Change([index](ParameterRecord& rec) { ChooseNetworkType(rec, index + 1); });
    // A change of the network type returns to the first sheet, except for the cartesian ones.
    if (index + 1 != 7 && index + 1 != 8) sheets_->setCurrentIndex(0);
  });
  connect(ellipsoid, &QComboBox::activated, this, [this](int index) {
    if (!showing_ && index >= 0) {
      Change([index](ParameterRecord& rec) { rec.Set("Ellipsoid", std::int64_t{index + 1}); });
    }
  });
  connect(model, &QComboBox::activated, this, [this](int index) {
    if (!showing_ && index >= 0) Change([index](ParameterRecord& rec) { ChooseGeoidModel(rec, index); });
  });
  connect(geoid_ellipsoid, &QComboBox::activated, this, [this](int index) {
    if (!showing_ && index >= 0) {
      Change([index](ParameterRecord& rec) { ChooseGeoidEllipsoid(rec, index + 1); });
    }
  });
  // The check boxes that share one connect loop. The two named rules may affect more than their
  // own flag; the other three store 1 or 0 in their column.
  const std::pair<const char*, std::function<void(ParameterRecord&, bool)>> switches[] = {
      {"Freies Netz", SetFreeNetwork},
      {"Streckenmaßstab", SetDistanceScale},
      {"Robuste Schätzung",
       [](ParameterRecord& rec, bool on) { rec.Set("Robuste Schätzung", std::int64_t{on ? 1 : 0}); }},
      {"AddKonst", [](ParameterRecord& rec, bool on) { rec.Set("AddKonst", std::int64_t{on ? 1 : 0}); }},
      {"XY-Reihenfolge",
       [](ParameterRecord& rec, bool on) { rec.Set("XY-Reihenfolge", std::int64_t{on ? 1 : 0}); }},
  };
  for (const auto& [column, rule] : switches) {
    // The rule is copied into the handler because the switches array is local and gone once
    // BuildSheet1 returns. The inner lambda may capture by reference because Change calls it at
    // once.
    connect(checks_.at(column), &QCheckBox::clicked, this, [this, rule = rule](bool on) {
      if (!showing_) Change([&](ParameterRecord& rec) { rule(rec, on); });
    });
  }
  return page;
}

QWidget* ParameterDialog::BuildSheet2() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  // Adds one labelled edit per pair to a form layout that fills the given box.
  const auto form = [&](QGroupBox* box, std::initializer_list<std::pair<const char*, const char*>> rows) {
    auto* layout = new QFormLayout(box);
    for (const auto& [label, column] : rows) layout->addRow(QString::fromUtf8(label), Edit(column, box));
    return layout;
  };

  auto* analysis = new QGroupBox(QStringLiteral("Parameter Netzanalyse"), page);
  auto* analysis_layout = new QGridLayout(analysis);
  // Places a label at grid column 2 × column and its edit right beside it; for example, cell(4, 1,
  // …) puts the label in column 2 and the edit in column 3.
  const auto cell = [&](int row, int column, const char* label, const char* field) {
    analysis_layout->addWidget(new QLabel(QString::fromUtf8(label), analysis), row, column * 2);
    analysis_layout->addWidget(Edit(field, analysis), row, column * 2 + 1);
  };
  analysis_layout->addWidget(new QLabel(QStringLiteral("Maximale Verbesserung"), analysis), 0, 0, 1, 2);
  analysis_layout->addWidget(new QLabel(QStringLiteral("Maximalwerte"), analysis), 0, 2, 1, 2);
  cell(1, 0, "Strecke(m)", "MaxVST");
  cell(2, 0, "Richtung(gon)", "MaxVRI");
  cell(3, 0, "Delta-H(m)", "MaxVDH");
  cell(1, 1, "EP(m)", "MaxEP");
  cell(2, 1, "EGP(m)", "MaxEGP");
  cell(3, 1, "Grzw(m)", "MaxGrzw");
  cell(4, 0, "Min. EV", "MinEv");
  cell(4, 1, "Alfa0(%)", "Alfa0");
  cell(5, 1, "Beta0(%)", "Beta0");
  grid->addWidget(analysis, 0, 0);

  auto* sigmas = new QGroupBox(QStringLiteral("Mittlere Fehler á priori"), page);
  auto* sigma_layout = new QGridLayout(sigmas);
  sigma_layout->addWidget(new QLabel(QStringLiteral("Anschlußpunkte"), sigmas), 0, 1);
  sigma_layout->addWidget(new QLabel(QStringLiteral("Neupunkte"), sigmas), 0, 2);
  int row = 1;
  // Produces the columns "MY-Festpunkte" and "MY-Neupunkte" in row 1, then the X and Z pairs in
  // rows 2 and 3.
  for (const char* axis : {"Y", "X", "Z"}) {
    sigma_layout->addWidget(new QLabel(QStringLiteral("m%1").arg(QLatin1String(axis)), sigmas), row, 0);
    sigma_layout->addWidget(Edit(std::string("M") + axis + "-Festpunkte", sigmas), row, 1);
    sigma_layout->addWidget(Edit(std::string("M") + axis + "-Neupunkte", sigmas), row, 2);
    ++row;
  }
  grid->addWidget(sigmas, 1, 0);

  auto* gps = new QWidget(page);
  auto* gps_layout = new QVBoxLayout(gps);
  gps_layout->setContentsMargins(0, 0, 0, 0);
  QCheckBox* gps_switch =
      Check("GPSParameter", QStringLiteral("GPS Transformationsparameter vorgeben"), gps);
  gps_layout->addWidget(gps_switch);
  gps_transformation_ = new QGroupBox(QStringLiteral("Transformationsparameter GPS Vektoren"), gps);
  gps_transformation_->setObjectName(QStringLiteral("Transformationsparameter GPS Vektoren"));
  form(gps_transformation_, {{"RX(\")", "RX"}, {"RY(\")", "RY"}, {"RZ(\")", "RZ"}, {"dM (ppm)", "DM"}});
  gps_layout->addWidget(gps_transformation_);
  gps_layout->addStretch();
  grid->addWidget(gps, 2, 0);
  // This switch is not in BuildSheet1's switches table, so it gets its own handler, with the same
  // showing_ guard.
  connect(gps_switch, &QCheckBox::clicked, this, [this](bool on) {
    if (!showing_) Change([on](ParameterRecord& rec) { SetGpsParameter(rec, on); });
  });

  const QString frame_hint = QStringLiteral("Klick auf den Rahmen: Gewichtsfaktoren aus LOTA.NDA anpassen");
  auto* factors = new QGroupBox(QStringLiteral("Gewichtsfaktoren á priori"), page);
  form(factors, {{"Strecken", "M0-Strecken"}, {"Richtungen", "M0-Richtungen"},
                 {"Delta-H", "M0-Höhen"}, {"Punkte", "M0-Punkte"}});
  factor_boxes_[FactorGroup::kObservations] = factors;
  grid->addWidget(factors, 0, 1);
  auto* vectors = new QGroupBox(QStringLiteral("GPS-Vektorgruppe"), page);
  auto* points = new QGroupBox(QStringLiteral("GPS Punktgruppe"), page);
  auto* vector_layout = new QFormLayout(vectors);
  auto* point_layout = new QFormLayout(points);
  // Ten groups numbered 0 to 9, with columns such as "M0-Vektorgruppe 4" and "M0 GPS-Punktgruppe
  // 4".
  for (int g = 0; g <= 9; ++g) {
    vector_layout->addRow(QString::number(g), Edit("M0-Vektorgruppe " + std::to_string(g), vectors));
    point_layout->addRow(QString::number(g), Edit("M0 GPS-Punktgruppe " + std::to_string(g), points));
  }
  factor_boxes_[FactorGroup::kGpsVectors] = vectors;
  factor_boxes_[FactorGroup::kGpsPoints] = points;
  grid->addWidget(vectors, 0, 2, 3, 1);
  grid->addWidget(points, 0, 3, 3, 1);
  // Each of the three boxes gets a FrameClickFilter that it owns; the group is copied into the
  // action because the structured binding cannot be captured directly in C++17.
  for (const auto& [group, box] : factor_boxes_) {
    box->setToolTip(frame_hint);
    box->installEventFilter(new FrameClickFilter(box, [this, group = group] { AdaptFactors(group); }));
  }
  return page;
}

QWidget* ParameterDialog::BuildSheet3() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(QStringLiteral("Seite 3 - Beobachtungsdateien"), page));
  auto* grid = new QGridLayout;
  const std::pair<const char*, const char*> rows[] = {
      {"Punkte :", "PKTDAT"},   {"GPS-Vektoren:", "GPSDAT"},      {"GPS Punkte:", "WGSDAT"},
      {"Strecken:", "STRDAT"}, {"Höhenunterschiede:", "HOEDAT"}, {"Richtungen:", "RTGDAT"}};
  int row = 0;
  for (const auto& [label, column] : rows) {
    auto* caption = new QLabel(QString::fromUtf8(label), page);
    // Labels are keyed by the same column as their list, so ShowSwitches can hide each label
    // together with its list.
    list_labels_[column] = caption;
    grid->addWidget(caption, row, 0, Qt::AlignTop);
    grid->addWidget(FileList(column, page), row, 1);
    ++row;
  }
  // The result file edit goes in the row after the six lists.
  grid->addWidget(new QLabel(QStringLiteral("Ergebnispunktdatei :"), page), row, 0);
  grid->addWidget(Edit("Punktdatei", page), row, 1);
  layout->addLayout(grid);
  return page;
}

// Headers go in row 0 from column 1, and rows 1 to 9 carry their number in column 0. For example,
// prefix "MFRI" with row 9 and suffix "MQ" gives "MFRI9MQ". Headers are display text only; the
// suffixes name the fields.
QWidget* ParameterDialog::BuildFormulaSheet(const QString& title, const QStringList& headers,
                                            const QStringList& suffixes, const QString& prefix) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* box = new QGroupBox(title, page);
  auto* grid = new QGridLayout(box);
  for (int c = 0; c < headers.size(); ++c) grid->addWidget(new QLabel(headers[c], box), 0, c + 1);
  for (int i = 1; i <= 9; ++i) {
    grid->addWidget(new QLabel(QString::number(i), box), i, 0);
    for (int c = 0; c < suffixes.size(); ++c) {
      grid->addWidget(Edit((prefix + QString::number(i) + suffixes[c]).toStdString(), box), i, c + 1);
    }
  }
  layout->addWidget(box);
  layout->addStretch();
  return page;
}

// Searches the maps in a fixed order (edits, checks, choices, lists) and returns the first match,
// or nullptr when no widget has that column.
QWidget* ParameterDialog::Control(const std::string& column) const {
  if (const auto e = edits_.find(column); e != edits_.end()) return e->second;
  if (const auto c = checks_.find(column); c != checks_.end()) return c->second;
  if (const auto l = choices_.find(column); l != choices_.end()) return l->second;
  if (const auto m = lists_.find(column); m != lists_.end()) return m->second;
  return nullptr;
}

// Needs the exact caption passed to the button lambda in Build, including the ampersand and any
// leading spaces.
QPushButton* ParameterDialog::Button(const QString& caption) const {
  const auto found = buttons_.find(caption);
  return found == buttons_.end() ? nullptr : found->second;
}

// at() throws for a group without a box; BuildSheet2 registers all three groups.
QGroupBox* ParameterDialog::FactorBox(FactorGroup group) const { return factor_boxes_.at(group); }

// The lists are rewritten only when their text differs, which keeps the cursor and scroll position
// of a list that did not change. showing_ is cleared first because ShowSwitches sets and clears it
// itself.
void ParameterDialog::ShowRecord() {
  showing_ = true;
  for (const auto& [column, edit] : edits_) edit->setText(Q(ValueText(record_, column)));
  for (const auto& [column, list] : lists_) {
    const QString text = Q(record_.Text(column));
    if (list->toPlainText() != text) list->setPlainText(text);
  }
  showing_ = false;
  ShowSwitches();
}

void ParameterDialog::ShowSwitches() {
  showing_ = true;
  for (const auto& [column, box] : checks_) box->setChecked(record_.Flag(column));
  for (const auto& [column, list] : choices_) {
    // Maps the stored number to a list index; for example, Ellipsoid 3 shows index 2, while
    // Quasigeoid 3 shows index 3. A missing value, or one outside the list, shows an empty
    // selection (-1).
    const auto position = record_.Integer(column);
    const int index = position ? static_cast<int>(*position) - FirstPosition(column) : -1;
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
  }
  // A record without "Abbildung" counts as Gauß-Krüger.
  const bool utm = record_.Integer("Abbildung").value_or(0) != 0;
  gauss_krueger_->setChecked(!utm);
  utm_->setChecked(utm);
  // Visibility is derived from the record each time, so each Change that alters the network type,
  // geoid model or GPS switch shows or hides the matching fields at once.
  const ParameterView view = ViewOf(record_);
  coordinate_system_->setVisible(view.coordinate_system);
  checks_.at("Freies Netz")->setVisible(view.free_network);
  checks_.at("Streckenmaßstab")->setVisible(view.distance_scale);
  checks_.at("AddKonst")->setVisible(view.addition_constant);
  for (const char* column : {"STRDAT", "HOEDAT", "RTGDAT"}) {
    lists_.at(column)->setVisible(view.observation_lists);
    list_labels_.at(column)->setVisible(view.observation_lists);
  }
  robust_factor_label_->setVisible(view.robust_factor);
  edits_.at("Schätzfaktor")->setVisible(view.robust_factor);
  gps_transformation_->setVisible(view.gps_transformation);
  geoid_transformation_->setVisible(view.geoid_transformation);
  geoid_ellipsoid_label_->setVisible(view.geoid_file);
  choices_.at("GeoidBezugsellipsoid")->setVisible(view.geoid_file);
  geoid_file_label_->setVisible(view.geoid_file);
  // The label text follows the model even while the label is hidden.
  geoid_file_label_->setText(Q(view.geoid_file_label));
  edits_.at("GeoidStuetzpunktDatei")->setVisible(view.geoid_file);
  showing_ = false;
}

// Stops at the first edit that SetFromText rejects. Edits read before that one have already been
// written into record_. Problems reported for the file lists are ignored, and their text is always
// taken.
bool ParameterDialog::ReadControls() {
  for (const auto& [column, edit] : edits_) {
    if (column == "Projektnummer") continue;
    if (const auto problem = SetFromText(record_, column, edit->text().toStdString())) {
      Message(Q(*problem));
      // The sheet of the field comes to the front.
      for (int i = 0; i < sheets_->count(); ++i) {
        if (sheets_->widget(i)->isAncestorOf(edit)) sheets_->setCurrentIndex(i);
      }
      edit->setFocus();
      return false;
    }
  }
  for (const auto& [column, list] : lists_) {
    SetFromText(record_, column, list->toPlainText().toStdString());
  }
  return true;
}

// Reads the controls first, so every save also takes in pending text; a rejected field or an
// unreadable table stores nothing and says why.
bool ParameterDialog::Store() {
  if (!ReadControls()) return false;
  std::string error;
  if (!store_open_) {
    Message(QStringLiteral("Die Parametertabelle konnte nicht gelesen werden; die Parameter "
                           "werden nicht gespeichert."));
    return false;
  }
  if (!store_.Store(record_, error)) {
    Message(Q(error));
    return false;
  }
  return true;
}

// Applies the rule, redraws the switches, then stores. Because Store reads the controls as well, a
// bad text field blocks the save even though record_ already holds the switch change.
void ParameterDialog::Change(const std::function<void(ParameterRecord&)>& rule) {
  rule(record_);
  ShowSwitches();
  Store();
}

// Without a prompter, messages are dropped silently.
void ParameterDialog::Message(const QString& text, desktop::MessageKind kind) {
  if (env_.prompter != nullptr) env_.prompter->Message(kind, windowTitle(), text);
}

// Without a prompter, every question counts as "no", so Defaults and AdaptFactors do nothing.
bool ParameterDialog::Ask(const QString& text) {
  return env_.prompter != nullptr && env_.prompter->Question(windowTitle(), text);
}

// The dialog has no running state of its own; it asks the host window whether a run is active.
bool ParameterDialog::Busy() const { return host_.Busy(); }

// The dialog closes only after a successful store, and never while a run is active.
void ParameterDialog::Confirm() {
  if (Busy() || !Store()) return;
  accept();
}

void ParameterDialog::Cancel() {
  if (Busy()) return;
  QDialog::reject();
}

// Escape also reaches reject, so routing it through Cancel keeps the dialog open during a run.
void ParameterDialog::reject() { Cancel(); }

// Ignoring the close event keeps the title-bar close button from closing the dialog while a run is
// active.
void ParameterDialog::closeEvent(QCloseEvent* event) {
  if (Busy()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// The steps run in order: read fields, check the geoid file, fill empty offsets and redraw,
// compose the control file, store, write the file, run the chain. A refusal before the store
// leaves the filled offsets only in memory.
void ParameterDialog::Compute() {
  if (Busy() || !ReadControls()) return;
  if (const auto missing = MissingGeoidFile(record_, env_.program_dir, project_dir_)) {
    Message(Q(*missing));
    return;
  }
  FillEmptyOffsets(record_);
  ShowRecord();
  const ControlFileText file = ComposeControlFile(record_);
  if (file.refusal) {
    Message(Q(*file.refusal));
    return;
  }
  if (!Store()) return;
  std::string error;
  if (!WriteControlFile(project_dir_, file.text, error)) {
    Message(Q(error));
    return;
  }
  // The dialog is a child of the main window, which the run disables; disabling it here as well
  // keeps a second click from starting a second chain whatever the parent does.
  setEnabled(false);
  // The wait cursor stays on for the whole run; the chain result is not checked here because
  // RunChain shows failures itself.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  host_.RunChain();
  QGuiApplication::restoreOverrideCursor();
  setEnabled(true);
}

// Two questions in sequence. "Yes" to the first saves the current fields as defaults and stops
// there. Otherwise, "yes" to the second loads the stored defaults into the dialog without storing
// them; they are saved with the next store.
void ParameterDialog::Defaults() {
  if (env_.settings == nullptr) return;
  if (Ask(QStringLiteral("Sollen die aktuellen Parameter als Defaultwerte gespeichert werden ?"))) {
    if (ReadControls()) SaveParameterDefaults(*env_.settings, record_);
    return;
  }
  if (Ask(QStringLiteral("Gespeicherte Defaultwerte übernehmen ?"))) {
    if (!ReadControls()) return;
    ReadParameterDefaults(*env_.settings, surface_, record_);
    ShowRecord();
  }
}

// The name is resolved in the project directory and opened with the editor from the host's
// settings.
void ParameterDialog::OpenListing(const char* name) {
  if (env_.launcher == nullptr) return;
  desktop::OpenInEditor(*env_.launcher, host_.Settings().editor, QP(env_.program_dir),
                        QP(ResolveName(project_dir_, name)), QString());
}

// The window is disabled only while the host runs the program, which receives the resolved table
// path as its only argument.
void ParameterDialog::ShowResultTable() {
  const fs::path program = FindOutsideProgram(env_.program_dir, "LOTATABL.EXE");
  setEnabled(false);
  const chainrun::StartResult result = host_.RunProgram(
      QStringLiteral("LOTATABL"), program, {ResolveName(project_dir_, "KooTABLE.DB").string()},
      project_dir_);
  setEnabled(true);
  if (!result.Succeeded()) {
    Message(QStringLiteral("Fehler %1 in Modul LOTTABL").arg(result.start_error));
  }
}

// Checks first that the control file is a regular file, using the error_code overload so a
// filesystem error counts as "not found" instead of throwing.
void ParameterDialog::ShowNetworkPlot() {
  const fs::path control = ResolveName(project_dir_, "LOTA.EIN");
  std::error_code ec;
  if (!fs::is_regular_file(control, ec)) {
    Message(QStringLiteral("Datei %1 nicht gefunden.").arg(QP(control)),
            desktop::MessageKind::kInformation);
    return;
  }
  const fs::path program = FindOutsideProgram(env_.program_dir, "KPX.EXE");
  setEnabled(false);
  const chainrun::StartResult result =
      host_.RunProgram(QStringLiteral("Netzbild"), program, {control.string()}, project_dir_);
  setEnabled(true);
  if (!result.Succeeded()) {
    Message(QStringLiteral("Fehler %1 in Modul Netzbild").arg(result.start_error));
  }
}

// Reads the fields first so typed values are not lost when the chosen transformation is shown; the
// result of Store is not checked.
void ParameterDialog::ChooseGeoidTransformation() {
  if (!ReadControls()) return;
  if (open_geoid_table(record_)) {
    ShowRecord();
    Store();
  }
}

// The question is asked before the fields are read, so answering "no" does nothing; a bad field
// stops the adaptation before the listing is opened.
void ParameterDialog::AdaptFactors(FactorGroup group) {
  if (Busy() || !Ask(Q(AdaptationQuestion(group)))) return;
  if (!ReadControls()) return;
  // The whole listing is read before anything changes: a listing that cannot be read changes
  // nothing, and the factors are stored once.
  VarianceFactors factors;
  std::string error;
  if (!ReadVarianceFactors(ResolveName(project_dir_, "LOTA.NDA"), group, factors, error)) {
    Message(Q(error));
    return;
  }
  ApplyVarianceFactors(record_, group, factors);
  ShowRecord();
  Store();
}

// The loop does not break, so a column listed twice would use its last entry. Only the first
// chosen file is used. Store runs even when the path was not added, which still saves any edited
// fields.
void ParameterDialog::ChooseListFile(const std::string& column) {
  if (Busy() || env_.prompter == nullptr) return;
  const ListPicker* picker = nullptr;
  for (const ListPicker& p : kListPickers) {
    if (column == p.column) picker = &p;
  }
  if (picker == nullptr) return;
  desktop::FileRequest request;
  request.title = QString::fromUtf8(picker->title);
  request.start_dir = QP(project_dir_);
  request.filter = Q(QtFilter(surface_ == Surface::kLota ? picker->lota : picker->virn));
  request.mode = desktop::FileMode::kMustExist;
  const QStringList chosen = env_.prompter->ChooseFiles(request);
  if (chosen.isEmpty()) return;
  const std::string path = chosen.front().toStdString();
  if (const auto problem = PathProblem(column, path, 0)) {
    Message(Q(*problem));
    return;
  }
  QPlainTextEdit* list = lists_.at(column);
  bool added = false;
  const std::string text = AppendToFileList(list->toPlainText().toStdString(), path, &added);
  if (added) list->setPlainText(Q(text));
  Store();
}

// The model comes from record_, not from the combo box. For a model without a filter, the filter
// from the last model that had one stays in use. The dialog starts in the program directory, not
// the project directory.
void ParameterDialog::ChooseGeoidFile() {
  if (Busy() || env_.prompter == nullptr) return;
  const int model = static_cast<int>(record_.Integer("Quasigeoid").value_or(0));
  if (const char* filter = GeoidFilter(model); *filter != '\0') geoid_filter_ = QString::fromUtf8(filter);
  desktop::FileRequest request;
  request.title = QStringLiteral("Stützpunktdatei wählen");
  request.start_dir = QP(env_.program_dir);
  request.filter = Q(QtFilter(geoid_filter_.toStdString()));
  request.mode = desktop::FileMode::kMustExist;
  const QStringList chosen = env_.prompter->ChooseFiles(request);
  if (chosen.isEmpty()) return;
  const std::string path = chosen.front().toStdString();
  if (const auto problem = PathProblem("GeoidStuetzpunktDatei", path, 80)) {
    Message(Q(*problem));
    return;
  }
  // The path goes into the edit only; the Store below puts it into record_ through ReadControls.
  edits_.at("GeoidStuetzpunktDatei")->setText(chosen.front());
  Store();
}

}  // namespace lota::shell
