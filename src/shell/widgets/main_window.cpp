/*
 * Builds the menu bar from the TopMenus and MenuEntries tables and sends every triggered entry
 * through Run, which picks the work by the entry's ActionKind: dialogs, the configured editor,
 * file pickers, file conversions and program runs. Refresh seeds the project tables, reloads the
 * settings and re-applies menu visibility, menu enabling, caption, logo and footer for the current
 * surface. It runs on showing, on each activation while no background run is going, and after
 * SetProject. Long work goes through background_, and Busy() blocks Run, RunChain and closing
 * while it runs. The dialog-opening callbacks are members set in the constructor, and Run calls
 * through them.
 */
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>

#include "chainrun/start_and_wait.h"
#include "conversions/cadastral_export.h"
#include "conversions/measurement_files.h"
#include "conversions/set_means.h"
#include "parameter_dialog.h"
#include "project_dialog.h"
#include "project_list.h"
#include "settings_dialog.h"
#include "shell/file_operations.h"
#include "tables/project_tables.h"
#include "text/file_names.h"
#include "text/run_clock.h"
#include "text/version.h"
#include "text_window.h"
#include "trimble_dialog.h"

namespace lota::shell {
namespace {

// Uses the explicit length, so the view need not be null-terminated and may hold embedded bytes.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
QString QP(const fs::path& path) { return QString::fromStdString(path.string()); }

// Unknown values outside the four enumerators fall through the switch to a plain open picker.
desktop::FileMode ModeOf(PickerMode mode) {
  switch (mode) {
    case PickerMode::kOpen: return desktop::FileMode::kOpen;
    case PickerMode::kOpenMulti: return desktop::FileMode::kOpenMulti;
    case PickerMode::kCreate: return desktop::FileMode::kCreate;
    case PickerMode::kMustExist: return desktop::FileMode::kMustExist;
  }
  return desktop::FileMode::kOpen;
}

// Each QString becomes a path through its UTF-8 bytes (toStdString).
std::vector<fs::path> Paths(const QStringList& files) {
  std::vector<fs::path> paths;
  for (const QString& file : files) paths.emplace_back(file.toStdString());
  return paths;
}

}  // namespace

MainWindow::MainWindow(const ShellEnvironment& environment, QWidget* parent)
    : QMainWindow(parent), env_(environment) {
  setObjectName(QStringLiteral("MainWindow"));
  background_ = new desktop::BackgroundRun(this, this);
  // Shows the text modally; RunChain uses it to show a listing before its error message.
  show_text = [this](const QString& caption, const QString& text) {
    TextWindow window(caption, text, this);
    window.exec();
  };
  // Run reaches these dialogs only through the callbacks, never through the Show functions
  // directly.
  open_project_dialog = [this] { ShowProjectDialog(); };
  open_project_list = [this] { ShowProjectList(); };
  open_settings = [this] { ShowSettings(); };
  open_parameter_dialog = [this] { ShowParameterDialog(); };

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  logo_ = new QLabel(central);
  logo_->setObjectName(QStringLiteral("logo"));
  logo_->setAlignment(Qt::AlignCenter);
  QFont logo_font = logo_->font();
  logo_font.setPointSize(48);
  logo_font.setBold(true);
  logo_->setFont(logo_font);
  footer_ = new QLabel(
      QStringLiteral("Ausgleichung geodätischer Lage- und Höhennetze\n"
                     "Zur Verwendung in der amtlichen Vermessung zugelassen."),
      central);
  footer_->setObjectName(QStringLiteral("footer"));
  footer_->setAlignment(Qt::AlignCenter);
  footer_->setFrameShape(QFrame::StyledPanel);
  layout->addStretch();
  layout->addWidget(logo_);
  layout->addStretch();
  layout->addWidget(footer_);
  setCentralWidget(central);
  resize(640, 400);

  // Loaded before the menus are built; Refresh loads them again on every showing and activation.
  if (env_.settings != nullptr) settings_ = LoadShellSettings(*env_.settings);
  BuildMenus();
  // statusBar() creates the bar, so it exists before SetProject first writes into it.
  statusBar();
}

MainWindow::~MainWindow() = default;

// Top menus are made first so every entry finds its parent; map::at throws for an entry whose menu
// is not among TopMenus. Submenus are keyed "menu/submenu", so the same submenu name under two top
// menus gives two submenus; the first entry creates one and later entries reuse it.
void MainWindow::BuildMenus() {
  for (const struct TopMenu& top : TopMenus()) {
    QMenu* menu = menuBar()->addMenu(Q(top.caption));
    menu->setObjectName(Q(top.caption));
    menus_[std::string(top.caption)] = menu;
  }
  std::map<std::string, QMenu*> submenus;
  for (const MenuEntry& entry : MenuEntries()) {
    QMenu* parent = menus_.at(std::string(entry.menu));
    if (!entry.submenu.empty()) {
      const std::string key = std::string(entry.menu) + "/" + std::string(entry.submenu);
      auto found = submenus.find(key);
      if (found == submenus.end()) {
        QMenu* sub = parent->addMenu(Q(entry.submenu));
        sub->setObjectName(Q(key));
        found = submenus.emplace(key, sub).first;
      }
      parent = found->second;
    }
    QAction* action = parent->addAction(Q(entry.caption));
    action->setObjectName(Q(entry.id));
    // The pointer is followed on every trigger, so the entries MenuEntries yields must keep their
    // addresses for the window's life.
    const MenuEntry* target = &entry;
    connect(action, &QAction::triggered, this, [this, target] { Run(*target); });
    actions_[std::string(entry.id)] = action;
  }
}

Surface MainWindow::CurrentSurface() const {
  return settings_.virn_mode ? Surface::kVirn : Surface::kLota;
}

// Returns false when the window is closing for good or seeding fails; otherwise applies the
// surface's visibility and the project's enabling.
bool MainWindow::Refresh() {
  if (closing_for_good_) return false;
  std::string error;
  if (!tables::SeedProjectTables(env_.data_dir, env_.program_dir, error)) {
    Error(QStringLiteral("Kann keine Projektdateien anlegen!"));
    // The flag stops later activations (for example, the one after the error box closes) from
    // seeding again, and the queued close runs after the current event has finished.
    closing_for_good_ = true;
    QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
    return false;
  }
  if (env_.settings != nullptr) {
    bool repaired = false;
    settings_ = LoadShellSettings(*env_.settings, &repaired);
    // Settings that had to be repaired while loading are written back at once.
    if (repaired) SaveShellSettings(*env_.settings, settings_);
  }
  const Surface surface = CurrentSurface();
  for (const struct TopMenu& top : TopMenus()) {
    QAction* action = menus_.at(std::string(top.caption))->menuAction();
    action->setVisible(IsShown(top.shown, surface));
    // Whether a top menu is enabled depends on the project number; entries below it only change
    // visibility.
    action->setEnabled(MenuEnabled(top, project_number_));
  }
  for (const MenuEntry& entry : MenuEntries()) {
    actions_.at(std::string(entry.id))->setVisible(IsShown(entry.shown, surface));
  }
  const WindowState state = StateFor(surface, kVersionText);
  setWindowTitle(Q(state.caption));
  logo_->setText(Q(state.logo));
  footer_->setVisible(state.footer_shown);
  return true;
}

void MainWindow::SetProject(int number, const fs::path& dir) {
  // A number of zero or less means no project: SetProject(-3, dir) leaves number 0, an empty
  // directory and an empty status line.
  project_number_ = number > 0 ? number : 0;
  project_dir_ = project_number_ > 0 ? dir : fs::path();
  statusBar()->showMessage(project_number_ > 0 ? QStringLiteral("Projekt %1: %2")
                                                     .arg(project_number_)
                                                     .arg(QP(project_dir_))
                                               : QString());
  Refresh();
}

void MainWindow::Trigger(const std::string& id) {
  // An id without an entry does nothing.
  if (const MenuEntry* entry = FindEntry(id)) Run(*entry);
}

QAction* MainWindow::Action(const std::string& id) const {
  const auto found = actions_.find(id);
  return found == actions_.end() ? nullptr : found->second;
}

QMenu* MainWindow::TopMenu(const std::string& caption) const {
  const auto found = menus_.find(caption);
  return found == menus_.end() ? nullptr : found->second;
}

bool MainWindow::Busy() const { return background_->Running(); }

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Only activation of this window triggers a reload, and never while a background run owns the
  // window.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !Busy()) Refresh();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  Refresh();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A running chain or program must end first: its worker thread belongs to this window.
  if (Busy()) {
    event->ignore();
    Information(QStringLiteral("Ein Programm läuft noch; bitte warten Sie, bis es beendet ist."));
    return;
  }
  event->accept();
}

void MainWindow::Error(const QString& text) {
  if (env_.prompter != nullptr) env_.prompter->Message(desktop::MessageKind::kError, windowTitle(), text);
}

void MainWindow::Information(const QString& text) {
  if (env_.prompter != nullptr) {
    env_.prompter->Message(desktop::MessageKind::kInformation, windowTitle(), text);
  }
}

void MainWindow::Run(const MenuEntry& entry) {
  // Every menu entry is ignored while a background run is going.
  if (Busy()) return;
  switch (entry.kind) {
    case ActionKind::kProjectDialog: open_project_dialog(); break;
    case ActionKind::kProjectList: open_project_list(); break;
    case ActionKind::kClose: close(); break;
    case ActionKind::kNotYet: Information(QStringLiteral("Noch nicht verfügbar.")); break;
    case ActionKind::kParameterDialog: open_parameter_dialog(); break;
    case ActionKind::kEditDocument:
    case ActionKind::kEditCreated: EditFixed(entry); break;
    case ActionKind::kPickAndEdit: RunPickAndEdit(entry); break;
    case ActionKind::kCopyIn: {
      const QStringList files = Pick(entry);
      if (files.isEmpty()) break;
      // The picked files are copied into the current project directory.
      const CopyResult result = CopyIntoProject(Paths(files), project_dir_);
      if (!result.ok()) Error(Q(result.error));
      break;
    }
    case ActionKind::kAppendTapeFiles: {
      const QStringList files = Pick(entry);
      if (files.isEmpty()) break;
      std::string error;
      // The picked tape files are appended to MESS.DAT in the project directory.
      if (!AppendTapeFiles(ResolveName(project_dir_, "MESS.DAT"), Paths(files), error)) {
        Error(Q(error));
      }
      break;
    }
    case ActionKind::kWait: RunWait(entry); break;
    case ActionKind::kDetached: RunDetached(entry); break;
    case ActionKind::kTivexRun: RunTivex(entry); break;
    case ActionKind::kSetMeans: RunSetMeans(entry); break;
    case ActionKind::kTapeMeasures: RunTapeMeasures(entry); break;
    case ActionKind::kQzvermExport:
    case ActionKind::kAlkExport:
    case ActionKind::kEdbsExport: RunExport(entry); break;
    case ActionKind::kNewBeb: RunNewBeb(entry); break;
    case ActionKind::kBebReferences: RunBebReferences(entry); break;
    case ActionKind::kTrimble: {
      TrimbleDialog dialog(env_, project_dir_, this);
      dialog.exec();
      break;
    }
    case ActionKind::kNewDocument: {
      // No document is given; the project directory goes in as the last argument, and a nonzero
      // code is shown as information.
      const int code = desktop::OpenInEditor(*env_.launcher, settings_.editor, QP(env_.program_dir),
                                             QString(), QP(project_dir_));
      if (code != 0) Information(QStringLiteral("ShellExecute Fehler %1").arg(code));
      break;
    }
    case ActionKind::kDeleteFiles: {
      const QStringList files = Pick(entry);
      if (files.isEmpty()) break;
      // Files are deleted only after the user answers yes.
      if (env_.prompter->Question(windowTitle(), QStringLiteral("Wollen Sie wirlich löschen"))) {
        DeleteFiles(Paths(files));
      }
      break;
    }
    case ActionKind::kSettings: open_settings(); break;
    case ActionKind::kPrinterSetup: ShowPrinterSetup(); break;
    case ActionKind::kHelpUsage: OpenDocumentation("docs/shell.md"); break;
    case ActionKind::kHelpContents: OpenDocumentation("README.md"); break;
    case ActionKind::kAbout: ShowAbout(); break;
  }
}

// The filter depends on both the picker and the surface; a default suffix is set only for create
// pickers. Callers treat an empty list as nothing chosen.
QStringList MainWindow::Pick(const MenuEntry& entry) {
  const std::string_view filter = FilterFor(entry.picker, CurrentSurface());
  desktop::FileRequest request;
  request.title = Q(entry.picker.title);
  request.start_dir = QP(project_dir_);
  request.filter = Q(QtFilter(filter));
  request.mode = ModeOf(entry.picker.mode);
  if (entry.picker.mode == PickerMode::kCreate) request.default_suffix = Q(DefaultSuffix(filter));
  return env_.prompter->ChooseFiles(request);
}

// Opens the document with the configured editor; a nonzero return code is reported as information,
// not as an error.
void MainWindow::Edit(const fs::path& document) {
  const int code = desktop::OpenInEditor(*env_.launcher, settings_.editor, QP(env_.program_dir),
                                         QP(document), QString());
  if (code != 0) Information(QStringLiteral("ShellExecute Fehler %1").arg(code));
}

void MainWindow::EditFixed(const MenuEntry& entry) {
  // Documents of kData entries live in the data directory and are seeded there first; all others
  // are resolved in the project directory.
  fs::path dir = project_dir_;
  if (entry.document_dir == DocumentDir::kData) {
    dir = env_.data_dir;
    std::string error;
    // A file the user keeps outside projects starts as the copy the programs ship.
    if (!tables::SeedWorkingTable(env_.data_dir, env_.program_dir, entry.document, entry.document,
                                  error)) {
      Error(Q(error));
      return;
    }
  }
  const fs::path document = ResolveName(dir, std::string(entry.document));
  // kEditCreated makes an empty file when it is missing, so only other kinds can reach the
  // not-found message below.
  if (entry.kind == ActionKind::kEditCreated) {
    std::string error;
    if (!CreateEmptyIfMissing(document, error)) {
      Error(Q(error));
      return;
    }
  }
  std::error_code ec;
  if (!fs::exists(document, ec)) {
    Information(QStringLiteral("Datei %1 nicht gefunden.").arg(QP(document)));
    return;
  }
  Edit(document);
}

// Only the first chosen file is opened; a create picker first gets an empty file made for it.
void MainWindow::RunPickAndEdit(const MenuEntry& entry) {
  const QStringList files = Pick(entry);
  if (files.isEmpty()) return;
  const fs::path chosen = files.front().toStdString();
  if (entry.picker.mode == PickerMode::kCreate) {
    std::string error;
    if (!CreateEmptyIfMissing(chosen, error)) {
      Error(Q(error));
      return;
    }
  }
  Edit(chosen);
}

void MainWindow::RunWait(const MenuEntry& entry) {
  const ProgramStart start = StartFor(entry, env_.program_dir, project_dir_);
  const chainrun::StartResult result = desktop::RunProgramInBackground(
      *background_, Q(start.caption), start.program, start.args, start.working_dir);
  // A failed run is reported only for entries that ask for it with report_failure.
  if (!result.Succeeded() && entry.report_failure) {
    Error(Q(chainrun::ProgramFailureText(start.caption, result)));
  }
}

void MainWindow::RunDetached(const MenuEntry& entry) {
  const ProgramStart start = StartFor(entry, env_.program_dir, project_dir_);
  std::error_code ec;
  // A missing program is reported through the same failure text as a failed start, with
  // start_errno set to ENOENT.
  if (!fs::is_regular_file(start.program, ec)) {
    chainrun::StartResult missing;
    missing.start_error = 2;
    missing.start_errno = ENOENT;
    Error(Q(chainrun::ProgramFailureText(start.caption, missing)));
    return;
  }
  QStringList args;
  for (const std::string& arg : start.args) args << QString::fromStdString(arg);
  // A start the launcher refuses is shown as a missing function.
  if (!env_.launcher->StartDetached(QP(start.program), args, QP(start.working_dir))) {
    Information(QStringLiteral("Funktion nicht vorhanden!"));
  }
}

void MainWindow::RunSetMeans(const MenuEntry& entry) {
  const QStringList files = Pick(entry);
  if (files.isEmpty()) return;
  // The wait cursor is restored before every message and every return after this point.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  conv::SetMeanLimits limits;
  std::string error;
  conv::SetMeansOutcome outcome;
  // The project dialog writes the limits whenever a project is chosen; without them the run ends
  // before any output.
  const fs::path limits_file = ResolveName(project_dir_, "VIRURUV.PAR");
  const conv::LimitsFile read = conv::ReadSetMeanLimits(limits_file, limits, error);
  // A missing limits file gets its own message; any other outcome that is not kRead keeps the
  // error text from the reader.
  if (read == conv::LimitsFile::kMissing) error = "Datei " + limits_file.string() + " nicht gefunden.";
  bool done = read == conv::LimitsFile::kRead;
  if (done) {
    outcome = conv::ComputeSetMeans(Paths(files), limits, RunClock::Now());
    done = conv::WriteSetMeans(project_dir_, outcome, error);
  }
  QApplication::restoreOverrideCursor();
  if (!done) {
    Error(Q(error));
    return;
  }
  QStringList messages;
  for (const std::string& message : outcome.messages) messages << Q(message);
  // All messages of a finished run are shown together in one error box, one per line.
  if (!messages.isEmpty()) Error(messages.join(QLatin1Char('\n')));
}

void MainWindow::RunTapeMeasures(const MenuEntry& entry) {
  // A cancelled picker gives no paths, so the loop does nothing; each file's outcome is reported
  // on its own.
  for (const fs::path& file : Paths(Pick(entry))) {
    const conv::TapeMeasureOutcome outcome = conv::ConvertTapeMeasureFile(file);
    switch (outcome.result) {
      case conv::TapeMeasureResult::kConverted:
      case conv::TapeMeasureResult::kUnreadable: break;  // passed over without a message
      case conv::TapeMeasureResult::kAlreadyConverted: Information(Q(outcome.message)); break;
      case conv::TapeMeasureResult::kBadLine:
      case conv::TapeMeasureResult::kWriteFailed: Error(Q(outcome.message)); break;
    }
  }
}

// Output names: QZVERM writes "<number>.QZV" in the project directory (project 17 gives 17.QZV),
// ALK writes LOTA.ALK, and EDBS asks for a file, proposing the default export path.
void MainWindow::RunExport(const MenuEntry& entry) {
  const QStringList files = Pick(entry);
  if (files.isEmpty()) return;
  const fs::path list = files.front().toStdString();
  fs::path output;
  conv::ExportKind kind = conv::ExportKind::kQzverm;
  if (entry.kind == ActionKind::kQzvermExport) {
    output = project_dir_ / (std::to_string(project_number_) + ".QZV");
  } else if (entry.kind == ActionKind::kAlkExport) {
    kind = conv::ExportKind::kAlk;
    output = project_dir_ / "LOTA.ALK";
  } else {
    kind = conv::ExportKind::kEdbs;
    std::string error;
    desktop::FileRequest request;
    request.title = Q(entry.picker.title);
    request.start_dir = QP(project_dir_);
    request.filter = Q(QtFilter("EDBS-Datei (*.EDB)|*.EDB|Alle Dateien (*.*)|*.*"));
    request.mode = desktop::FileMode::kCreate;
    request.default_suffix = QStringLiteral("EDB");
    request.proposed_file = QP(*conv::DefaultExportPath(kind, list, "", error));
    const QStringList chosen = env_.prompter->ChooseFiles(request);
    if (chosen.isEmpty()) return;
    output = chosen.front().toStdString();
  }
  conv::ExportOutcome outcome;
  if (kind == conv::ExportKind::kEdbs) {
    // On the worker thread with the progress bar and each record in the status line. The GUI
    // thread gets a record at most every 40 ms (and the last one): a list of 100 000 points would
    // otherwise queue 100 000 repaints.
    QString error;
    const bool ran = background_->Run(
        QStringLiteral("EDBS Umsetzung"),
        [&](desktop::Progress& progress) {
          QElapsedTimer since_shown;
          int percent = -1;
          QString unshown;  // the last record made, when it has not been shown yet
          const auto made = [&](std::size_t done, std::size_t total, std::string_view record) {
            // The total is floored at 1 so an empty list cannot divide by zero; 250 of 1000 gives
            // 25. SetPercent is called only when the value changes, so at most 101 times.
            const int now = static_cast<int>(done * 100 / std::max<std::size_t>(total, 1));
            if (now != percent) progress.SetPercent(percent = now);
            unshown = QString::fromUtf8(record.data(), static_cast<qsizetype>(record.size()));
            // The timer is invalid at first, so the first record is shown at once; after that a
            // record is shown only once 40 ms have passed.
            if (!since_shown.isValid() || since_shown.elapsed() >= 40) {
              progress.Set(unshown);
              unshown.clear();
              since_shown.start();
            }
          };
          outcome = conv::ExportCoordinateList(kind, list, output, made);
          // A record held back by the throttle is shown once the export has ended.
          if (!unshown.isEmpty()) progress.Set(unshown);
          if (outcome.written) progress.SetPercent(100);
        },
        &error);
    // When the run could not happen, its error is shown and the outcome is not looked at.
    if (!ran) {
      Error(error);
      return;
    }
  } else {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    outcome = conv::ExportCoordinateList(kind, list, output);
    QApplication::restoreOverrideCursor();
  }
  // A failed export shows only its message; a written one gathers its message and each skipped
  // line into one information box.
  if (!outcome.written) {
    Error(Q(outcome.message));
    return;
  }
  QStringList lines;
  if (!outcome.message.empty()) lines << Q(outcome.message);
  for (const std::string& skipped : outcome.skipped) lines << Q(skipped);
  if (!lines.isEmpty()) Information(lines.join(QLatin1Char('\n')));
}

void MainWindow::RunNewBeb(const MenuEntry& entry) {
  const QStringList files = Pick(entry);
  if (files.isEmpty()) return;
  // The picked name gets the BEB suffix before the file is created and opened.
  const fs::path beb = conv::WithBebSuffix(files.front().toStdString());
  std::string error;
  if (!conv::CreateBebFile(beb, error)) {
    Error(Q(error));
    return;
  }
  Edit(beb);
}

void MainWindow::RunBebReferences(const MenuEntry& entry) {
  const QStringList beb = Pick(entry);
  if (beb.isEmpty()) return;
  // Comparing the entry's document with the GPS point record picks point files rather than GPS
  // files.
  const bool points = entry.document == conv::kGpsPointRecord;
  desktop::FileRequest request;
  request.title = points ? QStringLiteral("GPS-Punkte importieren") : QStringLiteral("GPS-Dateien wählen");
  request.start_dir = QP(project_dir_);
  request.filter = Q(QtFilter(points ? "GPS-Punktdatei(*.KAR)|*.KAR|*.DAT|*.DAT|*.PKT|*.PKT|"
                                       "Alle Dateien(*.*)|*.*"
                                     : "GPS-Dateien(*.GPS)|*.GPS|GPS.DAT|GPS.*|Alle Dateien(*.*)|*.*"));
  request.mode = desktop::FileMode::kOpenMulti;
  const QStringList files = env_.prompter->ChooseFiles(request);
  if (files.isEmpty()) return;  // the BEB file stays as it is
  const fs::path file = beb.front().toStdString();
  std::string error;
  if (!conv::ReplaceFileReferences(file, entry.document, Paths(files), error)) {
    Error(Q(error));
    return;
  }
  Information(Q(conv::ReferencesWrittenText(entry.document, file)));
}

void MainWindow::RunTivex(const MenuEntry& entry) {
  const QStringList files = Pick(entry);
  if (files.isEmpty()) return;
  const fs::path chosen = files.front().toStdString();
  // The chosen file is the program's only argument, and it runs in the program directory; on
  // success the listing derived from that file is opened.
  const fs::path program = FindOutsideProgram(env_.program_dir, entry.program);
  const chainrun::StartResult result = desktop::RunProgramInBackground(
      *background_, QStringLiteral("TIVEX.EXE"), program, {chosen.string()}, env_.program_dir);
  if (!result.Succeeded()) {
    Error(Q(chainrun::ProgramFailureText("TIVEX.EXE", result)));
    return;
  }
  Edit(TivexListing(chosen));
}

void MainWindow::OpenDocumentation(const char* name) {
  const fs::path document = env_.doc_dir / name;
  std::error_code ec;
  // An empty documentation directory counts as not installed; if the URL cannot be opened, the
  // document goes to the editor instead.
  if (env_.doc_dir.empty() || !fs::exists(document, ec)) {
    Information(QStringLiteral("Die Dokumentation ist nicht installiert."));
    return;
  }
  if (!env_.launcher->OpenUrl(QUrl::fromLocalFile(QP(document)))) Edit(document);
}

chainrun::ChainResult MainWindow::RunChain() {
  chainrun::ChainResult result;
  // A second run is refused without a message box; the message is only in the result.
  if (Busy()) {
    result.message = "Die Berechnung läuft bereits.";
    return result;
  }
  std::error_code ec;
  // With no project (number 0) the directory is not checked, and the chain runs with an empty
  // project directory.
  if (project_number_ > 0 && !fs::is_directory(project_dir_, ec)) {
    result.message = "Projektverzeichnis " + project_dir_.string() + " nicht gefunden!";
    Error(Q(result.message));
    return result;
  }
  chainrun::ChainOptions options;
  options.program_dir = env_.program_dir;
  options.project_dir = project_dir_;
  result = desktop::RunChainInBackground(*background_, options);
  if (!result.ok) {
    // When the result asks for it, the listing is shown before the error box.
    if (result.show_listing_first) {
      show_text(QP(result.listing.filename()), Q(ReadListingText(result.listing)));
    }
    Error(Q(result.message));
  }
  return result;
}

chainrun::StartResult MainWindow::RunProgram(const QString& caption, const fs::path& program,
                                             const std::vector<std::string>& args,
                                             const fs::path& working_dir) {
  return desktop::RunProgramInBackground(*background_, caption, program, args, working_dir);
}

void MainWindow::ShowParameterDialog() {
  ParameterDialog dialog(*this, env_, CurrentSurface(), project_number_, project_dir_);
  // The main window is hidden while the dialog is open and comes back on every way out of it.
  // The dialog is the main window's child, so closing it never counts as closing the last window.
  hide();
  struct ShowAgain {
    MainWindow* window;
    // The destructor runs on every way out of the function, so the window is shown again even when
    // exec throws.
    ~ShowAgain() { window->show(); }
  } show_again{this};
  dialog.exec();
}

void MainWindow::ShowProjectDialog() {
  ProjectDialog dialog(env_, CurrentSurface(), project_number_, project_dir_, this);
  dialog.exec();
  // The project is applied after the dialog whatever its result, so SetProject and its Refresh
  // always run.
  SetProject(dialog.ProjectNumber(), dialog.ProjectDirectory());
}

void MainWindow::ShowProjectList() {
  ProjectListDialog list(env_, this);
  // Only an accepted list with a positive number opens the project dialog for that number.
  if (list.exec() == QDialog::Accepted && list.ChosenNumber() > 0) {
    ProjectDialog dialog(env_, CurrentSurface(), list.ChosenNumber(), project_dir_, this);
    dialog.exec();
    SetProject(dialog.ProjectNumber(), dialog.ProjectDirectory());
  }
}

void MainWindow::ShowSettings() {
  SettingsDialog dialog(env_, this);
  dialog.exec();
  // Settings are reloaded from the store after the dialog, whether or not it was accepted.
  if (env_.settings != nullptr) settings_ = LoadShellSettings(*env_.settings);
}

void MainWindow::ShowPrinterSetup() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(QStringLiteral("Druckerinstallation"));
  dialog.exec();
}

void MainWindow::ShowAbout() {
  env_.prompter->Message(desktop::MessageKind::kInformation, QStringLiteral("Programminfo"),
                         QStringLiteral("LOTAWIN\nAusgleichung geodätischer Netze\nVersion %1")
                             .arg(QLatin1String(kVersionText)));
}

}  // namespace lota::shell
