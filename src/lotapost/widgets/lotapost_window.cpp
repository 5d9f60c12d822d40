// The window of the coordinate tools.
#include "lotapost_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>

#include "desktop/editor.h"
#include "desktop/prompter.h"
#include "tables/result_tables.h"
#include "text/file_names.h"

namespace lota::lotapost {

namespace {

// QString::fromStdString and toStdString convert through UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }
std::string S(const QString& s) { return s.toStdString(); }

// Indexed by file type 0..3, the same numbers the button ids and the stored settings use.
const char* const kTypeNames[] = {"LOTA DB", "LOTA KL", "LOTA KLH", "ALK ASC"};

// The radio group "Dateityp" with the four file types; the buttons' ids are the types.
QGroupBox* TypeGroup(QButtonGroup*& group, QWidget* owner) {
  auto* box = new QGroupBox(QStringLiteral("Dateityp"));
  auto* layout = new QHBoxLayout(box);
  group = new QButtonGroup(owner);
  for (int type = 0; type < 4; ++type) {
    auto* radio = new QRadioButton(QString::fromLatin1(kTypeNames[type]));
    group->addButton(radio, type);
    layout->addWidget(radio);
  }
  layout->addStretch();
  return box;
}

QPushButton* BrowseButton() {
  auto* b = new QPushButton(QStringLiteral("..."));
  b->setMaximumWidth(32);
  return b;
}

}  // namespace

LotaPostWindow::LotaPostWindow(const WindowEnvironment& env, QWidget* parent)
    : QMainWindow(parent), env_(env) {
  setWindowTitle(QStringLiteral("LOTAPOST Ver. ") + env_.version);

  auto* tools = addToolBar(QStringLiteral("Werkzeuge"));
  tools->setMovable(false);
  tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  compute_action_ = tools->addAction(QStringLiteral("Rechnen"), this, [this] { Compute(); });
  tools->addAction(QStringLiteral("Ergebnistabelle aufrufen"), this, [this] { ShowResultTable(); });
  tools->addAction(QStringLiteral("Beenden"), this, [this] { close(); });

  sheets_ = new QTabWidget;
  // MakeFilesSheet must run before ApplySettings, which writes into the fields it creates.
  sheets_->addTab(MakeFilesSheet(), QStringLiteral("Dateien"));
  protocol_ = new QPlainTextEdit;
  protocol_->setReadOnly(true);
  protocol_->setLineWrapMode(QPlainTextEdit::NoWrap);
  protocol_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  protocol_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Replaces the default context menu with select-all and copy.
  connect(protocol_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(protocol_);
    menu.addAction(QStringLiteral("Alles markieren"), protocol_, &QPlainTextEdit::selectAll);
    menu.addAction(QStringLiteral("Kopieren"), protocol_, &QPlainTextEdit::copy);
    menu.exec(protocol_->viewport()->mapToGlobal(at));
  });
  // Double-clicks on the protocol reach eventFilter, which opens the listing file.
  protocol_->viewport()->installEventFilter(this);
  sheets_->addTab(protocol_, QStringLiteral("Protokoll"));
  sheets_->addTab(MakeHelpSheet(), QStringLiteral("Hilfe"));
  setCentralWidget(sheets_);
  // Called for its side effect of creating the status bar.
  statusBar();

  // The settings are read once here; activating the window later never reads them again, so a
  // file just chosen is never overwritten by the stored one.
  ini_ = LoadSettingsFile(env_.settings_file, env_.program_dir);
  settings_ = SettingsFromIni(ini_);
  ApplySettings();
  resize(720, 520);
}

QWidget* LotaPostWindow::MakeFilesSheet() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);

  auto* plan_box = new QGroupBox(QStringLiteral("Rechenplandatei"));
  auto* plan_row = new QHBoxLayout(plan_box);
  plan_edit_ = new QLineEdit;
  auto* plan_browse = BrowseButton();
  connect(plan_browse, &QPushButton::clicked, this, [this] { BrowsePlan(); });
  plan_row->addWidget(plan_edit_);
  plan_row->addWidget(plan_browse);
  layout->addWidget(plan_box);

  auto* control_box = new QGroupBox(QStringLiteral("Koordinatendatei"));
  auto* control_layout = new QVBoxLayout(control_box);
  auto* control_row = new QHBoxLayout;
  control_edit_ = new QLineEdit;
  auto* control_browse = BrowseButton();
  connect(control_browse, &QPushButton::clicked, this, [this] { BrowseControlPoints(); });
  control_row->addWidget(control_edit_);
  control_row->addWidget(control_browse);
  control_layout->addLayout(control_row);
  auto* control_types = new QHBoxLayout;
  control_types->addWidget(TypeGroup(input_types_, this), 1);
  auto* lgs_box = new QGroupBox(QStringLiteral("LGS"));
  auto* lgs_layout = new QHBoxLayout(lgs_box);
  lgs_spin_ = new QSpinBox;
  lgs_spin_->setRange(1, 2);
  lgs_spin_->setToolTip(QStringLiteral("Lagegenauigkeitsklasse"));
  lgs_layout->addWidget(lgs_spin_);
  control_types->addWidget(lgs_box);
  control_layout->addLayout(control_types);
  layout->addWidget(control_box);

  auto* output_box = new QGroupBox(QStringLiteral("Ausgabedatei"));
  auto* output_layout = new QVBoxLayout(output_box);
  output_edit_ = new QLineEdit;
  output_layout->addWidget(output_edit_);
  auto* output_row = new QHBoxLayout;
  output_row->addWidget(TypeGroup(output_types_, this), 1);
  generate_button_ = new QPushButton(QStringLiteral("Erzeugen"));
  connect(generate_button_, &QPushButton::clicked, this, [this] { Generate(); });
  output_row->addWidget(generate_button_);
  output_layout->addLayout(output_row);
  // Switching the output type refreshes the output field at once.
  connect(output_types_, &QButtonGroup::idClicked, this, [this] { UpdateOutputField(); });
  layout->addWidget(output_box);

  auto* description_box = new QGroupBox(QStringLiteral("Projektbezeichnung"));
  auto* description_row = new QHBoxLayout(description_box);
  description_edit_ = new QLineEdit;
  description_row->addWidget(description_edit_);
  layout->addWidget(description_box);
  layout->addStretch();

  // Double-clicks on these three fields open their file through eventFilter.
  for (QLineEdit* field : {plan_edit_, control_edit_, output_edit_}) field->installEventFilter(this);
  return page;
}

QWidget* LotaPostWindow::MakeHelpSheet() {
  auto* help = new QPlainTextEdit;
  help->setReadOnly(true);
  help->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  help->setPlainText(QString::fromUtf8(
      "Rechenplanzeilen (Programmkennziffer in den ersten fünf Zeichen):\n"
      "\n"
      " 2.00 P1   P2   Sgem                  Streckenkontrolle\n"
      " 9.00  P1  P2  P3   P4  PS            Geradenschnitt\n"
      "22.00 PA                              Messlinie: Anfangspunkt\n"
      "22.00 P1  y  x                        Messlinie: Punkte\n"
      "22.00 P2  y  x\n"
      "22.00 Pn  y  x\n"
      "22.00 PE  y  x                        Messlinie: Endpunkt\n"
      ">                                     Ende der Messlinie\n"
      "23.01 PS  P1  S1  P2  S2  [S12]       Bogenschnitt\n"
      "25.20 PNR  Code  Y   X  LGS           Punkteingabe\n"
      "25.65 PNRMittel  P1   P2   P3  ... Pn Punktmittel\n"));
  return help;
}

void LotaPostWindow::ApplySettings() {
  plan_edit_->setText(Q(settings_.plan));
  control_edit_->setText(Q(settings_.control_points));
  description_edit_->setText(Q(settings_.description));
  lgs_spin_->setValue(settings_.lgs);
  // SettingsFromIni limits the types to 0..3, so these buttons exist.
  input_types_->button(settings_.input_type)->setChecked(true);
  output_types_->button(settings_.output_type)->setChecked(true);
  // The working directory starts as the control-point file's folder; a bare file name has no
  // parent and leaves it empty.
  if (!settings_.control_points.empty()) work_dir_ = fs::path(settings_.control_points).parent_path();
  // The stored output name is set first; UpdateOutputField keeps it only for ALK and replaces it
  // for every other type.
  output_edit_->setText(Q(settings_.output));
  UpdateOutputField();
}

// Copies the fields into settings_ and returns that member; the editor has no field and stays as
// loaded.
const Settings& LotaPostWindow::CurrentSettings() {
  settings_.plan = S(plan_edit_->text());
  settings_.control_points = S(control_edit_->text());
  settings_.output = S(output_edit_->text());
  settings_.description = S(description_edit_->text());
  settings_.lgs = lgs_spin_->value();
  settings_.input_type = input_types_->checkedId();
  settings_.output_type = output_types_->checkedId();
  return settings_;
}

// The output field shows the file an "Erzeugen" writes; only the ALK file's name can be chosen.
void LotaPostWindow::UpdateOutputField() {
  const int type = output_types_->checkedId();
  output_edit_->setReadOnly(type != kTypeAlk);
  if (type == kTypeAlk) {
    if (output_edit_->text().isEmpty() && !work_dir_.empty())
      output_edit_->setText(Q(work_dir_ / kAlkOutputName));
    return;
  }
  // Other types show the name PointsFileIn derives for the working directory, or nothing when
  // there is no directory or the type is kTypeListHeights.
  output_edit_->setText(work_dir_.empty() || type == kTypeListHeights ? QString()
                                                                      : Q(PointsFileIn(work_dir_, type)));
}

void LotaPostWindow::Tell(const QString& text) {
  // Every message goes out as an error, titled with the window title.
  env_.prompter->Message(desktop::MessageKind::kError, windowTitle(), text);
}

void LotaPostWindow::BrowsePlan() {
  desktop::FileRequest r;
  r.title = QStringLiteral("Rechenplanaweisungen auswählen");
  r.filter = QStringLiteral("LOTA RPL-Datei (*.RPL)");
  r.mode = desktop::FileMode::kMustExist;
  r.start_dir = Q(work_dir_);
  const QStringList files = env_.prompter->ChooseFiles(r);
  // Choosing a plan does not move the working directory.
  if (!files.isEmpty()) plan_edit_->setText(files.front());
}

void LotaPostWindow::BrowseControlPoints() {
  static const char* const kFilters[] = {"KooTable.DB (*.DB *.db)", "LOTA KL-Datei (*.KL)",
                                         "LOTA KLH-Datei (*.KLH)", "ALK ASC Datei (*.ASC)"};
  desktop::FileRequest r;
  r.title = QStringLiteral("Anschlusspunktdatei auswählen");
  // The filter follows the checked input type; max guards against the -1 checkedId gives when no
  // button is checked.
  r.filter = QString::fromLatin1(kFilters[std::max(0, input_types_->checkedId())]);
  r.mode = desktop::FileMode::kMustExist;
  r.start_dir = Q(work_dir_);
  const QStringList files = env_.prompter->ChooseFiles(r);
  if (files.isEmpty()) return;
  control_edit_->setText(files.front());
  work_dir_ = fs::path(S(files.front())).parent_path();
  // Clearing the ALK name lets UpdateOutputField fill in the default name for the new folder.
  if (output_types_->checkedId() == kTypeAlk) output_edit_->clear();
  UpdateOutputField();
}

void LotaPostWindow::ShowProtocol(const std::vector<ProtocolLine>& lines) {
  protocol_->clear();
  QTextCursor cursor(protocol_->document());
  QTextCharFormat plain;
  QTextCharFormat red;
  red.setForeground(Qt::red);
  bool first = true;
  for (const ProtocolLine& line : lines) {
    // A block is started only between lines, so no empty line is left at the end.
    if (!first) cursor.insertBlock();
    first = false;
    cursor.insertText(Q(line.text), line.red ? red : plain);
  }
  protocol_->moveCursor(QTextCursor::Start);
}

void LotaPostWindow::Compute() {
  const Settings& s = CurrentSettings();
  if (s.control_points.empty()) return Tell(QStringLiteral("Keine Anschlusspunktdatei gesetzt."));
  if (s.plan.empty()) return Tell(QStringLiteral("Keine Rechenanweisungen gesetzt."));
  // Relative names are taken against the working directory, never the process's.
  const auto resolve = [this](const std::string& name) {
    const fs::path p(name);
    return p.is_relative() && !work_dir_.empty() ? work_dir_ / p : p;
  };
  const fs::path control = resolve(s.control_points);
  const fs::path plan = resolve(s.plan);
  // The control file's folder becomes the working directory before the run, so the check tables go
  // there, while the listing goes beside the plan.
  work_dir_ = control.parent_path();
  if (s.output_type == kTypeAlk && output_edit_->text().isEmpty())
    output_edit_->setText(Q(work_dir_ / kAlkOutputName));

  JobRequest request;
  request.control_points = control;
  request.input_type = s.input_type;
  request.plan = plan;
  request.lgs = s.lgs;
  request.description = s.description;
  request.version = S(env_.version);
  request.outputs.check_tables_dir = work_dir_;
  request.outputs.listing_dir = plan.parent_path();
  statusBar()->showMessage(QString());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  JobOutcome outcome = RunJob(request);
  QApplication::restoreOverrideCursor();

  if (outcome.status == JobStatus::kInputFailed) {
    // A number the plan cannot give stops the run: the protocol and the message say the same.
    if (outcome.run.aborted) {
      ShowProtocol(outcome.run.protocol);
      sheets_->setCurrentWidget(protocol_);
    }
    return Tell(Q(outcome.message));
  }
  statusBar()->showMessage(QStringLiteral("%1 Anschlusspunkte gelesen").arg(outcome.run.counters.control_points));
  ShowProtocol(outcome.run.protocol);
  sheets_->setCurrentWidget(protocol_);
  // The run is kept before output errors are checked, so Generate can use it even when writing
  // failed.
  last_run_ = std::move(outcome.run);
  // The working directory then moves to the plan's folder, where the listing was written.
  work_dir_ = plan.parent_path();
  UpdateOutputField();
  if (outcome.status == JobStatus::kOutputFailed) return Tell(Q(outcome.message));
  statusBar()->showMessage(QStringLiteral("Fertig"));
}

void LotaPostWindow::Generate() {
  // The points come from the last run; only the output type, name and description are taken from
  // the fields now.
  if (!last_run_) return Tell(QStringLiteral("Keine berechneten Punkte: zuerst Rechnen."));
  const Settings& s = CurrentSettings();
  OutputTargets targets;
  targets.points_type = s.output_type;
  if (s.output_type == kTypeAlk) {
    fs::path file = s.output.empty() ? work_dir_ / kAlkOutputName : fs::path(s.output);
    // A relative ALK name is taken against the working directory.
    if (file.is_relative() && !work_dir_.empty()) file = work_dir_ / file;
    targets.points_file = file;
  } else {
    targets.points_file = PointsFileIn(work_dir_, s.output_type);
  }
  targets.list_title = ListTitle(s.description);
  WriteReport report;
  std::string error;
  if (!WriteOutputs(*last_run_, targets, report, error)) return Tell(Q(error));
  statusBar()->showMessage(QStringLiteral("Fertig %1 Datensätze geschrieben").arg(report.records));
}

void LotaPostWindow::ShowResultTable() {
  // Starts the table program from the program directory, detached, on the measuring-lines table of
  // the working directory.
  const fs::path program = ResolveName(env_.program_dir, "lotatabl");
  const fs::path table = tables::TableFilePath(work_dir_, tables::TableId::kMeasuringLines);
  if (!env_.launcher->StartDetached(Q(program), {Q(table)}, Q(work_dir_)))
    Tell(QStringLiteral("Kann %1 nicht starten.").arg(Q(program)));
}

void LotaPostWindow::OpenInEditor(const QString& file) {
  if (file.isEmpty()) return;
  // Uses the editor from the loaded settings.
  const int result = desktop::OpenInEditor(*env_.launcher, Q(settings_.editor), Q(env_.program_dir),
                                           file, Q(work_dir_));
  if (result != desktop::kOpened) Tell(QStringLiteral("Kann %1 nicht öffnen.").arg(file));
}

// After a successful run the working directory is the plan's folder, where that run's listing
// lies.
void LotaPostWindow::OpenProtocolFile() { OpenInEditor(Q(work_dir_ / kListingName)); }

bool LotaPostWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == protocol_->viewport()) {
      OpenProtocolFile();
      // Returning true consumes the double-click, so the viewport does no selection of its own.
      return true;
    }
    if (auto* field = qobject_cast<QLineEdit*>(watched)) {
      // Tables are not text: a double-click on one opens nothing.
      const QString file = field->text();
      // Files ending in .DB, in any case, are not opened; every double-click on a field is
      // consumed either way.
      if (!file.isEmpty() && !file.endsWith(QStringLiteral(".DB"), Qt::CaseInsensitive)) OpenInEditor(file);
      return true;
    }
  }
  // All other events go on to the normal handling.
  return QMainWindow::eventFilter(watched, event);
}

bool LotaPostWindow::SaveSettings() {
  StoreSettings(CurrentSettings(), ini_);
  std::string error;
  // The error text is discarded; only success or failure is returned.
  return SaveSettingsFile(env_.settings_file, ini_, error);
}

void LotaPostWindow::closeEvent(QCloseEvent* event) {
  // The window closes whether or not saving succeeded.
  SaveSettings();
  event->accept();
}

}  // namespace lota::lotapost
