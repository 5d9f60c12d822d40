// The main window of the network plot.
#include "main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPainter>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "kpx/cad_export.h"
#include "kpx/picture_export.h"
#include "kpx/plot_file.h"
#include "kpx/print.h"
#include "kpx/renderer.h"
#include "picture_widget.h"
#include "plot_dialogs.h"
#include "result_view.h"
#include "text/encoding.h"
#include "text/version.h"

namespace lota::kpx {
namespace {

namespace fs = std::filesystem;

// Q reads the std::string through QString::fromStdString, which treats the bytes as UTF-8; QP
// converts a path the same way through its string() form.
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString QP(const fs::path& p) { return QString::fromStdString(p.string()); }

// A small picture for a toolbar button: a glyph on a transparent square.
QIcon GlyphIcon(const QString& glyph) {
  // The pixmap is 24×24, the icon size BuildToolbar sets on the toolbar, so the drawn glyph is
  // shown at its own size.
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  QFont f = p.font();
  // Glyphs longer than two UTF-16 characters, such as "BMP" or "DXF", get a 9-pixel font so they
  // fit the 24-pixel square; shorter ones like "+" or "P✕" get 15 pixels.
  f.setPixelSize(glyph.size() > 2 ? 9 : 15);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::black);
  p.drawText(pm.rect(), Qt::AlignCenter, glyph);
  return QIcon(pm);
}

// Network types whose coordinates are Gauss-Krüger or UTM, where the map sheets and kilometre
// squares have a meaning.
bool GridNetwork(int type) {
  return type == 2 || type == 3 || type == 4 || type == 6 || type == 7 || type == 51;
}

// The check boxes with the switch each one sets; a null member is handled by the window.
struct SwitchRow {
  const char* label;
  // Pointer to a bool member of Switches; the toggle handler writes through list_.sw.*member, so
  // each non-null row ties its box to one field. The null rows "Ausgabebereich" and "Kurze ALK NR"
  // are handled by label in the window.
  bool Switches::*member;
};

const std::vector<SwitchRow>& SwitchRows() {
  // The function-local static builds the table once. Its order is the order of the check boxes,
  // and the labels become the keys of switches_, so they must stay unique and match the strings
  // passed to Switch() elsewhere.
  static const std::vector<SwitchRow> rows = {
      {"Punktnummern", &Switches::ShowPktText},
      {"Beobachtungen", &Switches::ShowBeob},
      {"Hilfspunkte", &Switches::ShowHilfP},
      {"FP", &Switches::ShowFP},
      {"FL", &Switches::ShowFL},
      {"FH", &Switches::ShowFH},
      {"NP", &Switches::ShowNP},
      {"Lageverbesserungen", &Switches::ShowLgRes},
      {"Lagegenauigkeit", &Switches::ShowLGGen},
      {"Höhenverbesserungen", &Switches::ShowHRes},
      {"Höhengenauigkeit", &Switches::ShowHGen},
      {"TK25", &Switches::ShowGitter},
      {"Kilometerquadrat", &Switches::ShowKMQ},
      {"Ausgabebereich", nullptr},
      {"Kurze ALK NR", nullptr},
  };
  return rows;
}

// X and Y widen coordinates to 64 bits, so the press-to-release differences in Release are taken
// in 64-bit arithmetic.
std::int64_t X(QPoint p) { return p.x(); }
std::int64_t Y(QPoint p) { return p.y(); }

}  // namespace

// Order matters: the dialogs must exist before BuildToolbar wires the actions that fill and show
// them, and SyncSwitches runs last because it looks up the check boxes that BuildSidePanel
// creates.
KpxWindow::KpxWindow(const KpxEnvironment& env, QWidget* parent) : QMainWindow(parent), env_(env) {
  setWindowTitle(QStringLiteral("Netzbild Ver. %1").arg(QString::fromLatin1(kVersionText)));
  // Without a store, settings_ keeps its default values.
  if (env_.store != nullptr) settings_ = LoadSettings(*env_.store);
  font_ = PictureFont();
  printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  // print_dialog is a callback that returns whether printing should go on; Print stops when it is
  // empty or returns false.
  print_dialog = [this](QPrinter& printer) {
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
  };

  picture_ = new PictureWidget(this);
  setCentralWidget(picture_);
  // The picture widget only reports resize, mouse and wheel events; all plot logic runs in the
  // window's handlers connected here.
  connect(picture_, &PictureWidget::Resized, this, [this](QSize s) { PictureResized(s); });
  connect(picture_, &PictureWidget::Pressed, this, [this](QPoint p, Qt::MouseButton b) { Press(p, b); });
  connect(picture_, &PictureWidget::Released, this, [this](QPoint p, Qt::MouseButton b) { Release(p, b); });
  connect(picture_, &PictureWidget::Moved, this, [this](QPoint p) { Move(p); });
  connect(picture_, &PictureWidget::Wheel, this, [this](int step) { Wheel(step); });

  // env_.prompter is dereferenced here and in many handlers, so the environment must supply one.
  line_dialog_ = new BeobTypDialog(*env_.prompter, this);
  point_dialog_ = new PunktartDialog(*env_.prompter, this);
  point_dialog_->on_draw = [this] { ApplyPointDialog(); };
  hide_dialog_ = new PointListDialog(true, this);
  // Only numbers that FindPunkt still resolves after hiding go into hidden_; AddHidden sorts and
  // removes duplicates on each call.
  hide_dialog_->on_action = [this](const std::vector<std::string>& numbers) {
    HidePoints(list_, numbers);
    for (const std::string& n : numbers) {
      if (list_.FindPunkt(n)) AddHidden(n);
    }
    list_.WeltinBild();
    Rebuild();
  };
  hidden_dialog_ = new PointListDialog(false, this);
  // Every requested number is erased from hidden_, whether or not it was in the list.
  hidden_dialog_->on_action = [this](const std::vector<std::string>& numbers) {
    ShowPoints(list_, numbers);
    for (const std::string& n : numbers) std::erase(hidden_, n);
    list_.WeltinBild();
    Rebuild();
  };
  centring_ = new CentringPanel(this);
  // Nothing changes unless the centre resolves to a point; each eccentric number that resolves is
  // passed with the centre to ZentrierPunkt, and unknown numbers are skipped.
  centring_->on_centre = [this](const std::vector<std::string>& eccentric, const std::string& centre) {
    const auto c = list_.FindPunkt(centre);
    if (!c) return;
    for (const std::string& n : eccentric) {
      if (const auto e = list_.FindPunkt(n)) list_.ZentrierPunkt(*e, *c);
    }
    list_.WeltinBild();
    Rebuild();
  };
  centring_->on_finish = [this] {
    // Unchecking the toolbar action fires its toggled handler, which hides the panel.
    if (QAction* a = Action(QStringLiteral("Punktzentrierung"))) a->setChecked(false);
    Rebuild();
  };
  legend_dialog_ = new LegendDialog(this);

  BuildToolbar();
  BuildSidePanel();
  statusBar()->showMessage(QString());
  SyncSwitches();
  resize(1000, 750);
}

KpxWindow::~KpxWindow() = default;

// An empty text picks the style's standard icon, otherwise the text is drawn by GlyphIcon. The
// hint serves as tooltip, status tip and object name; Action() finds actions by this tooltip.
QAction* KpxWindow::AddAction(QToolBar* bar, const QString& hint, QStyle::StandardPixmap icon, const QString& text) {
  QAction* a = bar->addAction(text.isEmpty() ? style()->standardIcon(icon) : GlyphIcon(text), hint);
  a->setToolTip(hint);
  a->setStatusTip(hint);
  a->setObjectName(hint);
  return a;
}

QAction* KpxWindow::AddMode(QToolBar* bar, const QString& hint, MouseMode mode, const QString& text) {
  // SP_CustomBase only fills the icon parameter: each AddMode call passes a non-empty glyph text,
  // so GlyphIcon draws the icon.
  QAction* a = AddAction(bar, hint, QStyle::SP_CustomBase, text);
  a->setCheckable(true);
  // modes_ must exist before the first AddMode, which is why BuildToolbar creates the group just
  // before adding the modes.
  modes_->addAction(a);
  // mode_of_ lets Mode() translate the group's checked action back into its MouseMode.
  mode_of_[a] = mode;
  return a;
}

void KpxWindow::BuildToolbar() {
  toolbar_ = addToolBar(QStringLiteral("Netzbild"));
  toolbar_->setMovable(false);
  toolbar_->setIconSize(QSize(24, 24));
  QToolBar* t = toolbar_;
  // With an empty hint AddAction leaves tooltip and object name blank, so both are set afterwards;
  // the status tip stays empty.
  QAction* open = AddAction(t, QString(), QStyle::SP_DialogOpenButton, QString());
  open->setToolTip(QStringLiteral("Steuerdatei öffnen"));
  open->setObjectName(QStringLiteral("open"));
  connect(open, &QAction::triggered, this, &KpxWindow::OpenControlFile);
  connect(AddAction(t, QStringLiteral("Netzbild lesen"), QStyle::SP_DirOpenIcon, QString()), &QAction::triggered,
          this, &KpxWindow::OpenPlotFile);
  connect(AddAction(t, QStringLiteral("Netzbild speichern"), QStyle::SP_DialogSaveButton, QString()),
          &QAction::triggered, this, [this] { SavePlot(); });
  t->addSeparator();
  connect(AddAction(t, QStringLiteral("Bild größer"), QStyle::SP_CustomBase, QStringLiteral("+")),
          &QAction::triggered, this, &KpxWindow::ZoomIn);
  connect(AddAction(t, QStringLiteral("Bild kleiner"), QStyle::SP_CustomBase, QStringLiteral("−")),
          &QAction::triggered, this, &KpxWindow::ZoomOut);
  connect(AddAction(t, QStringLiteral("Alles darstellen"), QStyle::SP_CustomBase, QStringLiteral("▣")),
          &QAction::triggered, this, &KpxWindow::ShowAll);
  QAction* print = AddAction(t, QStringLiteral("Netzbild drucken"), QStyle::SP_CustomBase, QStringLiteral("Dr"));
  connect(print, &QAction::triggered, this, &KpxWindow::Print);
  connect(AddAction(t, QStringLiteral("Netzbildeinstellungen"), QStyle::SP_CustomBase, QStringLiteral("◐")),
          &QAction::triggered, this, &KpxWindow::EditSettings);
  connect(AddAction(t, QStringLiteral("Legendentexte"), QStyle::SP_CustomBase, QStringLiteral("Aa")),
          &QAction::triggered, this, &KpxWindow::EditLegend);
  connect(AddAction(t, QStringLiteral("Grafik als Bitmap speichern"), QStyle::SP_CustomBase, QStringLiteral("BMP")),
          &QAction::triggered, this, &KpxWindow::SaveBitmap);
  QAction* help = AddAction(t, QStringLiteral("Hilfe"), QStyle::SP_DialogHelpButton, QString());
  help->setShortcuts({QKeySequence(Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_F1)});
  help->setShortcutContext(Qt::ApplicationShortcut);
  connect(help, &QAction::triggered, this, &KpxWindow::ShowHelp);
  connect(AddAction(t, QStringLiteral("Programminfo"), QStyle::SP_MessageBoxInformation, QString()),
          &QAction::triggered, this, &KpxWindow::ShowAbout);
  connect(AddAction(t, QStringLiteral("Netzbild beenden"), QStyle::SP_DialogCloseButton, QString()),
          &QAction::triggered, this, &QWidget::close);
  connect(AddAction(t, QStringLiteral("Zeichenfont wählen"), QStyle::SP_CustomBase, QStringLiteral("F")),
          &QAction::triggered, this, &KpxWindow::ChooseFont);
  connect(AddAction(t, QStringLiteral("Druckereinstellungen"), QStyle::SP_CustomBase, QStringLiteral("⚙")),
          &QAction::triggered, this, &KpxWindow::PrinterSetup);
  // "Punkt anzeigen" acts on the release of either button: left zooms in, right zooms out.
  QAction* show_point = AddAction(t, QStringLiteral("Punkt anzeigen"), QStyle::SP_CustomBase, QStringLiteral("◎"));
  // A left click triggers the action and zooms in on the chosen point; right releases are caught
  // by the event filter below and zoom out.
  connect(show_point, &QAction::triggered, this, [this] { ZoomToChosenPoint(true); });
  // If the toolbar returns no widget for the action, no filter is installed and only the click
  // zoom-in works.
  if (QWidget* w = t->widgetForAction(show_point)) w->installEventFilter(this);
  QAction* centring = AddAction(t, QStringLiteral("Punktzentrierung"), QStyle::SP_CustomBase, QStringLiteral("⊙"));
  centring->setCheckable(true);
  // Each time the panel is shown it is reloaded with the current sorted point numbers, so points
  // added or deleted since the last showing appear correctly.
  connect(centring, &QAction::toggled, this, [this](bool on) {
    if (on) {
      centring_->SetNumbers(numbers_);
      centring_->show();
    } else {
      centring_->hide();
    }
  });
  connect(AddAction(t, QStringLiteral("Punkte verstecken"), QStyle::SP_CustomBase, QStringLiteral("H")),
          &QAction::triggered, this, [this] {
            // Both dialogs are refilled whenever they open: the hide dialog with all point
            // numbers, the hidden dialog with hidden_.
            hide_dialog_->SetNumbers(numbers_);
            hide_dialog_->show();
          });
  connect(AddAction(t, QStringLiteral("Versteckte Punkte"), QStyle::SP_CustomBase, QStringLiteral("V")),
          &QAction::triggered, this, [this] {
            hidden_dialog_->SetNumbers(hidden_);
            hidden_dialog_->show();
          });
  connect(AddAction(t, QStringLiteral("DXF und HPGL Format ausgeben"), QStyle::SP_CustomBase, QStringLiteral("DXF")),
          &QAction::triggered, this, &KpxWindow::ExportCadFiles);
  t->addSeparator();

  modes_ = new QActionGroup(this);
  // ExclusiveOptional keeps at most one mode checked and lets the checked one be unchecked,
  // leaving Mode() at kNone.
  modes_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  AddMode(t, QStringLiteral("Bild verschieben"), MouseMode::kPan, QStringLiteral("✥"));
  AddMode(t, QStringLiteral("Punkt verschieben"), MouseMode::kMovePoint, QStringLiteral("P→"));
  AddMode(t, QStringLiteral("Punktnummer verschieben"), MouseMode::kMoveNumber, QStringLiteral("N→"));
  AddMode(t, QStringLiteral("Beobachtung ändern"), MouseMode::kEditLine, QStringLiteral("B✎"));
  AddMode(t, QStringLiteral("Beobachtung löschen"), MouseMode::kDeleteLine, QStringLiteral("B✕"));
  AddMode(t, QStringLiteral("Punkt löschen"), MouseMode::kDeletePoint, QStringLiteral("P✕"));
  AddMode(t, QStringLiteral("Punktart ändern"), MouseMode::kEditPoint, QStringLiteral("P✎"));
  AddMode(t, QStringLiteral("Zoomen mit der Maus"), MouseMode::kZoom, QStringLiteral("Z"));
  AddMode(t, QStringLiteral("Punktzentrierung mit Maus"), MouseMode::kCentre, QStringLiteral("⊕"));
  AddMode(t, QStringLiteral("Punktnummer verstecken"), MouseMode::kHideNumber, QStringLiteral("N-"));
  AddMode(t, QStringLiteral("Punkt verstecken"), MouseMode::kHidePoint, QStringLiteral("P-"));
  AddMode(t, QStringLiteral("Ausgleichungsergebnisse zeigen"), MouseMode::kResults, QStringLiteral("Σ"));
  // triggered fires for checking and unchecking alike; ModeChanged then drops any half-finished
  // click pair or drag of the previous mode.
  connect(modes_, &QActionGroup::triggered, this, [this](QAction*) { ModeChanged(); });
}

void KpxWindow::BuildSidePanel() {
  // The break puts this display toolbar on a row of its own below the main toolbar.
  addToolBarBreak();
  QToolBar* t = addToolBar(QStringLiteral("Anzeige"));
  t->setMovable(false);
  t->addWidget(new QLabel(QStringLiteral(" Druckmaßstab 1: "), t));
  scale_ = new QLineEdit(t);
  scale_->setObjectName(QStringLiteral("EditMasstab"));
  scale_->setFixedWidth(80);
  // A stored print scale wins over kDefaultPrintScale; without a store the default is shown.
  const auto stored = env_.store != nullptr ? StoredPrintScale(*env_.store) : std::nullopt;
  scale_->setText(QString::number(stored.value_or(kDefaultPrintScale)));
  connect(scale_, &QLineEdit::editingFinished, this, &KpxWindow::ScaleEdited);
  t->addWidget(scale_);
  points_ = new QComboBox(t);
  points_->setObjectName(QStringLiteral("ComboBox1"));
  points_->setPlaceholderText(QStringLiteral("Punktnummern"));
  points_->setMinimumContentsLength(14);
  // activated is emitted only for user choices, not for the programmatic clear and
  // setCurrentIndex(-1) in FillPointList.
  connect(points_, &QComboBox::activated, this, [this](int) { ShowChosenPoint(); });
  t->addWidget(points_);
  for (const SwitchRow& row : SwitchRows()) {
    // The split into a second row is found by label text, so this string must match the entry in
    // SwitchRows.
    if (std::string_view(row.label) == "Lageverbesserungen") {
      // The result figures, grids and the rest in a row of their own.
      addToolBarBreak();
      t = addToolBar(QStringLiteral("Ergebnisse"));
      t->setMovable(false);
    }
    auto* box = new QCheckBox(QString::fromUtf8(row.label), t);
    // switches_ is keyed by the box text, which equals the UTF-8 label, so Switch() lookups must
    // use the same spelling including umlauts.
    switches_[box->text()] = box;
    t->addWidget(box);
    // A non-null member writes straight into list_.sw; "Kurze ALK NR" sets short_numbers_, read by
    // PictureOptions; "Ausgabebereich" stores nothing, its state is read from the box by
    // DrawPrintArea and ScaleEdited.
    connect(box, &QCheckBox::toggled, this, [this, row, box](bool on) {
      if (row.member != nullptr) {
        list_.sw.*row.member = on;
      } else if (box->text() == QStringLiteral("Kurze ALK NR")) {
        short_numbers_ = on;
      }
      // Without a plot the switch is only recorded and there is nothing to redraw.
      if (!HasPlot()) return;
      const QString label = box->text();
      // Only the number and observation switches call WeltinBild before the redraw; the other
      // switches just re-render.
      if (label == QStringLiteral("Punktnummern") || label == QStringLiteral("Beobachtungen")) list_.WeltinBild();
      Rebuild();
    });
  }
}

// ---------------------------------------------------------------------------------------------

QAction* KpxWindow::Action(const QString& hint) const {
  // Linear search of the main toolbar only; returns the first action whose tooltip matches, or
  // null for an empty hint or no match.
  for (QAction* a : toolbar_->actions()) {
    if (!hint.isEmpty() && a->toolTip() == hint) return a;
  }
  return nullptr;
}

// kNone is returned both when no mode is checked and when the checked action was not registered
// through AddMode.
MouseMode KpxWindow::Mode() const {
  QAction* a = modes_->checkedAction();
  if (a == nullptr) return MouseMode::kNone;
  const auto it = mode_of_.find(a);
  return it == mode_of_.end() ? MouseMode::kNone : it->second;
}

QCheckBox* KpxWindow::Switch(const QString& label) const {
  const auto it = switches_.find(label);
  return it == switches_.end() ? nullptr : it->second;
}

void KpxWindow::ModeChanged() {
  // Clears every piece of per-mode state, so a click pair or drag begun in one mode never
  // completes in another.
  first_point_.reset();
  moving_point_.reset();
  moving_text_.reset();
  pressed_ = false;
  dragging_legend_ = false;
  statusBar()->showMessage(QString());
}

void KpxWindow::Message(desktop::MessageKind kind, const QString& text) {
  env_.prompter->Message(kind, QStringLiteral("Netzbild"), text);
}

void KpxWindow::SyncSwitches() {
  // The TK25 and kilometre-square switches apply only to the network types accepted by
  // GridNetwork; for any other type, or with no plot, they are forced off in the data and their
  // boxes disabled.
  const bool grid = HasPlot() && GridNetwork(list_.frame.Netztyp);
  if (!grid) list_.sw.ShowGitter = list_.sw.ShowKMQ = false;
  for (const SwitchRow& row : SwitchRows()) {
    QCheckBox* box = Switch(QString::fromUtf8(row.label));
    // The blocker keeps setChecked from firing the toggled handlers, which would write back into
    // list_.sw and redraw once per box; rows without a member keep the box's own state.
    const QSignalBlocker block(box);
    if (row.member != nullptr) box->setChecked(list_.sw.*row.member);
  }
  // Switch returns null for an unknown label, so these labels must match rows in SwitchRows.
  Switch(QStringLiteral("TK25"))->setEnabled(grid);
  Switch(QStringLiteral("Kilometerquadrat"))->setEnabled(grid);
}

// ---------------------------------------------------------------------------------------------

bool KpxWindow::Open(const fs::path& path) {
  OpenedPlot plot;
  std::string message;
  // Width and height are clamped to at least 1, so a widget not yet laid out never hands a zero
  // size to OpenPlot.
  const QSize size(std::max(picture_->width(), 1), std::max(picture_->height(), 1));
  if (!OpenPlot(path, settings_, size, plot, message)) {
    Message(desktop::MessageKind::kError, Q(message));
    return false;
  }
  // Only the extension ".KPX", compared case-insensitively via AsciiUpper, marks a plot file; any
  // other file, such as an ".EIN" control file, is loaded as a control file.
  const bool plot_file = AsciiUpper(path.extension().string()) == ".KPX";
  AfterLoad(std::move(plot), path, plot_file);
  return true;
}

void KpxWindow::AfterLoad(OpenedPlot plot, const fs::path& path, bool plot_file) {
  // The old switches are copied first because the move replaces list_.sw along with the rest of
  // the plot.
  const Switches previous = list_.sw;
  list_ = std::move(plot.list);
  results_ = std::move(plot.results);
  opened_ = path;
  if (plot_file) {
    // A plot file keeps no switches: those of the window stay, with numbers and lines on.
    list_.sw = previous;
    list_.sw.ShowPktText = list_.sw.ShowBeob = true;
  }
  // The picture size is set, again at least 1×1, before the view is computed below.
  list_.Weite = std::max(picture_->width(), 1);
  list_.Hoehe = std::max(picture_->height(), 1);
  // A plot file restores its saved view through WeltinBild; a control file gets Alles, the same
  // call as the "Alles darstellen" button.
  if (plot_file) {
    list_.WeltinBild();  // the view saved with the plot
  } else {
    list_.Alles();
  }
  setWindowTitle(QStringLiteral("Netzbild ") + QP(path.filename()));
  // A result view created earlier is hidden and pointed at the new file's directory, so its tables
  // belong to the loaded plot.
  if (result_view_ != nullptr) {
    result_view_->hide();
    result_view_->SetProjectDirectory(path.parent_path());
  }
  FillPointList();
  SetHidden(list_.HiddenNumbers());
  // first_point_ and selected_point_ hold point numbers of the old plot, so they are cleared
  // before the new one is drawn.
  first_point_.reset();
  selected_point_.reset();
  SyncSwitches();
  Rebuild();
  // Load messages are shown after the plot is drawn, joined into one warning with one line per
  // message.
  if (!plot.messages.empty()) {
    QStringList lines;
    for (const std::string& m : plot.messages) lines << Q(m);
    Message(desktop::MessageKind::kWarning, lines.join(QLatin1Char('\n')));
  }
}

void KpxWindow::FillPointList() {
  numbers_.clear();
  // Numbers come from the point texts; std::unique removes only adjacent equal entries, so it
  // needs the sort first. Two texts both numbered "12" leave one entry.
  for (const PktText& t : list_.Texts()) numbers_.push_back(t.Aus);
  SortNumbers(numbers_);
  numbers_.erase(std::unique(numbers_.begin(), numbers_.end()), numbers_.end());
  // The blocker keeps clear() and addItem from emitting change signals; index -1 leaves nothing
  // selected, so the placeholder text shows.
  const QSignalBlocker block(points_);
  points_->clear();
  for (const std::string& n : numbers_) points_->addItem(Q(n));
  points_->setCurrentIndex(-1);
}

void KpxWindow::SetHidden(std::vector<std::string> numbers) {
  hidden_ = std::move(numbers);
  hidden_dialog_->SetNumbers(hidden_);
}

void KpxWindow::AddHidden(const std::string& number) {
  // Works on a copy that is appended, sorted and made unique, so hiding a number twice leaves one
  // entry: hidden {"5"} plus "5" stays {"5"}.
  std::vector<std::string> all = hidden_;
  all.push_back(number);
  SortNumbers(all);
  all.erase(std::unique(all.begin(), all.end()), all.end());
  SetHidden(std::move(all));
}

void KpxWindow::OpenChosenFile(const QString& title, const QString& filter) {
  // If the user wants to save first and the save fails or is cancelled, MayLeave returns false and
  // the open stops before any file dialog.
  if (!MayLeave()) return;
  desktop::FileRequest r;
  r.title = title;
  r.filter = filter;
  r.mode = desktop::FileMode::kMustExist;
  if (!opened_.empty()) r.start_dir = QP(opened_.parent_path());
  const QStringList files = env_.prompter->ChooseFiles(r);
  // Only the first chosen file is opened; Open reports its own errors, so its result is not needed
  // here.
  if (!files.isEmpty()) Open(files.front().toStdString());
}

void KpxWindow::OpenControlFile() {
  OpenChosenFile(QStringLiteral("Steuerdatei öffnen"), QStringLiteral("Steuerdatei (*.EIN);;Alle Dateien (*.*)"));
}

void KpxWindow::OpenPlotFile() {
  OpenChosenFile(QStringLiteral("Netzbild lesen"), QStringLiteral("Netzbild (*.KPX);;Alle Dateien (*.*)"));
}

bool KpxWindow::SavePlot() {
  if (!HasPlot()) return false;
  desktop::FileRequest r;
  r.title = QStringLiteral("Netzbild speichern");
  r.filter = QStringLiteral("Netzbild (*.KPX);;Alle Dateien (*.*)");
  r.mode = desktop::FileMode::kCreate;
  r.default_suffix = QStringLiteral("KPX");
  if (!opened_.empty()) {
    // The opened file's name without its four-character extension.
    std::string name = opened_.filename().string();
    // Strips only a dot followed by three characters: "netz.EIN" becomes "netz" and "netz.KPX" is
    // proposed, while "netz.ab" keeps its name and becomes "netz.ab.KPX".
    if (name.size() > 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
    r.start_dir = QP(opened_.parent_path());
    r.proposed_file = QP(opened_.parent_path() / (name + ".KPX"));
  }
  const QStringList files = env_.prompter->ChooseFiles(r);
  if (files.isEmpty()) return false;
  std::string message;
  std::vector<std::string> warnings;
  // On failure one error message is shown and nothing else; warnings are shown only after a
  // successful write.
  if (!WritePlotFile(files.front().toStdString(), list_, message, warnings)) {
    Message(desktop::MessageKind::kError, Q(message));
    return false;
  }
  // The result tables are those of the opened file's directory again.
  if (result_view_ != nullptr && !opened_.empty()) result_view_->SetProjectDirectory(opened_.parent_path());
  for (const std::string& w : warnings) Message(desktop::MessageKind::kWarning, Q(w));
  return true;
}

bool KpxWindow::MayLeave() {
  if (!HasPlot()) return true;
  // Answering no lets the caller go on without saving; answering yes makes leaving depend on the
  // save, so cancelling its file dialog also keeps the window open.
  if (!env_.prompter->Question(QStringLiteral("Netzbild"), QStringLiteral("Netzbild speichern"))) return true;
  return SavePlot();
}

void KpxWindow::closeEvent(QCloseEvent* event) {
  if (MayLeave()) {
    // The small windows and the result view go with the plot.
    for (QDialog* d : findChildren<QDialog*>()) d->hide();
    if (result_view_ != nullptr) result_view_->hide();
    event->accept();
  } else {
    event->ignore();
  }
}

bool KpxWindow::eventFilter(QObject* watched, QEvent* event) {
  // The filter is installed only on the "Punkt anzeigen" button; a right release there zooms out
  // about the chosen point and is consumed, and all other events go to the base filter.
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    ZoomToChosenPoint(false);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

void KpxWindow::Rebuild() {
  // Without a plot a white image of the widget's size, at least 1×1, replaces the picture.
  if (!HasPlot()) {
    QImage blank(std::max(picture_->width(), 1), std::max(picture_->height(), 1), QImage::Format_RGB32);
    blank.fill(Qt::white);
    picture_->SetImage(std::move(blank));
    return;
  }
  picture_->SetImage(RenderImage(list_, settings_, PictureOptions()));
  // The print area frame is painted onto the freshly rendered image, so it has to follow every
  // render.
  DrawPrintArea();
}

RenderOptions KpxWindow::PictureOptions() const {
  RenderOptions o;
  // o.results points at the member results_, so the options are valid only while the window lives.
  o.results = &results_;
  o.KurzeNummern = short_numbers_;
  o.font = font_;
  return o;
}

void KpxWindow::PictureResized(QSize size) {
  // With a plot, WeltinBild recomputes the view for the new picture size before the redraw;
  // without one only the size is stored.
  list_.Weite = size.width();
  list_.Hoehe = size.height();
  if (HasPlot()) list_.WeltinBild();
  Rebuild();
}

void KpxWindow::ZoomIn() {
  if (!HasPlot()) return;
  // Zooms about the picture centre with zoom_step_; ZoomOut passes the reciprocal, so a step of 2
  // gives 2 here and 0.5 there.
  list_.ZoomAbout(list_.Weite / 2.0, list_.Hoehe / 2.0, zoom_step_);
  Rebuild();
}

void KpxWindow::ZoomOut() {
  if (!HasPlot()) return;
  list_.ZoomAbout(list_.Weite / 2.0, list_.Hoehe / 2.0, 1.0 / zoom_step_);
  Rebuild();
}

void KpxWindow::ShowAll() {
  if (!HasPlot()) return;
  list_.Alles();
  Rebuild();
}

void KpxWindow::MarkPoint(std::size_t point) {
  // Out-of-range indexes and points whose screen coordinates Drawable rejects are ignored.
  if (point >= list_.Points().size()) return;
  const Punkt& p = list_.Points()[point];
  if (!Drawable(p.XO) || !Drawable(p.YO)) return;
  // Paints on the displayed image, not into the plot data, so the two red circles of radius 50 and
  // 25 pixels vanish at the next Rebuild.
  QPainter painter(&picture_->Image());
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(ToQColor(0xFF0000));
  pen.setWidth(2);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const QPoint c(static_cast<int>(p.XO), static_cast<int>(p.YO));
  for (int r : {50, 25}) painter.drawEllipse(c, r, r);
  painter.end();
  picture_->update();
}

void KpxWindow::ZoomToChosenPoint(bool in) {
  if (!HasPlot()) return;
  // Nothing happens unless the combo box text names a point; the mark is drawn after Rebuild,
  // since the new render would otherwise paint over it.
  const auto p = list_.FindPunkt(points_->currentText().toStdString());
  if (!p) return;
  list_.ZoomOntoPoint(*p, zoom_step_, in);
  Rebuild();
  MarkPoint(*p);
}

void KpxWindow::ShowChosenPoint() {
  if (!HasPlot()) return;
  const std::string number = points_->currentText().toStdString();
  const auto p = list_.FindPunkt(number);
  if (!p) return;
  // A hidden point is made visible, removed from hidden_ and from the dialog's list before the
  // view is centred on it.
  if (!list_.Points()[*p].Visible) {
    list_.ShowPunkt(*p);
    std::erase(hidden_, number);
    hidden_dialog_->SetNumbers(hidden_);
  }
  list_.CentreOnPoint(*p);
  Rebuild();
  MarkPoint(*p);
  ShowResultsFor(p, std::nullopt);
}

// ---------------------------------------------------------------------------------------------

void KpxWindow::Press(QPoint at, Qt::MouseButton button) {
  if (!HasPlot()) return;
  // press_ is the drag start for Release; pressed_ also keeps a Release after a mode change, which
  // clears pressed_, from acting.
  press_ = at;
  pressed_ = true;
  const int f = settings_.Fang;
  // A left press within the Fang catch distance of a shown legend starts a legend drag and skips
  // the current mode entirely.
  if (button == Qt::LeftButton && list_.sw.ShowLegende && list_.MausLegende(X(at), Y(at), f)) {
    dragging_legend_ = true;
    return;
  }
  const bool left = button == Qt::LeftButton;
  const bool right = button == Qt::RightButton;
  switch (Mode()) {
    case MouseMode::kNone:
    case MouseMode::kPan:
      break;
    case MouseMode::kMovePoint:
      moving_point_ = list_.ClickPunkt(X(at), Y(at), f);
      break;
    case MouseMode::kMoveNumber:
      moving_text_ = list_.MausPktText(X(at), Y(at), f);
      break;
    case MouseMode::kEditLine:
      // Without NewLine a press picks an existing edge: right loads it into the dialog, left
      // applies the dialog's values to it. With NewLine two clicks on different points create a
      // new edge.
      if (!line_dialog_->NewLine()) {
        const auto e = list_.PickKante(X(at), Y(at), f);
        if (e && right) line_dialog_->SetValue(FillFromEdge(list_.Edges()[*e]));
        if (e && left) ApplyLineDialog(*e);
        line_dialog_->show();
      } else if (const auto p = list_.ClickPunkt(X(at), Y(at), f)) {
        const int nr = list_.Points()[*p].PNr;
        // The first click stores the point number, not its index; a second click on the same point
        // is ignored and the window keeps waiting.
        if (!first_point_) {
          first_point_ = nr;
          statusBar()->showMessage(QStringLiteral("Beobachtung einfügen P1 gesetzt P2 anklicken"));
        } else if (*first_point_ != nr) {
          // NewKante returns the new edge's index, which ApplyLineDialog then fills from the
          // dialog.
          const std::size_t e = list_.NewKante(*first_point_, nr);
          first_point_.reset();
          statusBar()->showMessage(QString());
          ApplyLineDialog(e);
        }
      }
      break;
    case MouseMode::kDeleteLine:
      if (const auto e = list_.PickKante(X(at), Y(at), f)) {
        list_.DeleteKante(*e);
        Rebuild();
      }
      break;
    case MouseMode::kDeletePoint:
      if (const auto p = list_.ClickPunkt(X(at), Y(at), f)) {
        // The number is read while the point still exists, so it can be removed afterwards from
        // numbers_, the combo box and hidden_.
        const std::string number = list_.GetPktText(list_.Points()[*p].PNr);
        list_.DeletePunkt(*p);
        std::erase(numbers_, number);
        // The exact, case-sensitive match removes only the entry of the deleted number.
        const int i = points_->findText(Q(number), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0) points_->removeItem(i);
        if (std::find(hidden_.begin(), hidden_.end(), number) != hidden_.end()) {
          std::erase(hidden_, number);
          hidden_dialog_->SetNumbers(hidden_);
        }
        selected_point_.reset();
        Rebuild();
      }
      break;
    case MouseMode::kEditPoint:
      // Only a right press opens the dialog; selected_point_ keeps the point number, which
      // ApplyPointDialog resolves again with SuchPkt.
      if (right) {
        if (const auto p = list_.ClickPunkt(X(at), Y(at), f)) {
          selected_point_ = list_.Points()[*p].PNr;
          point_dialog_->Fill(list_, *p, settings_);
          point_dialog_->show();
        }
      }
      break;
    case MouseMode::kZoom:
      if (left || right) {
        // Zooms about the pressed position: left by zoom_step_, right by its reciprocal.
        list_.ZoomAbout(at.x(), at.y(), left ? zoom_step_ : 1.0 / zoom_step_);
        Rebuild();
      }
      break;
    case MouseMode::kCentre:
      // A right press cancels a started pair. The first left click chooses the eccentric point,
      // stored by number; the second, on another point, chooses the centre.
      if (right) {
        first_point_.reset();
        statusBar()->showMessage(QString());
      } else if (const auto p = list_.ClickPunkt(X(at), Y(at), f)) {
        const int nr = list_.Points()[*p].PNr;
        if (!first_point_) {
          first_point_ = nr;
          statusBar()->showMessage(QStringLiteral("Exzentrum gewählt, bitte Zentrum wählen."));
        } else if (*first_point_ != nr) {
          if (const auto e = list_.SuchPkt(*first_point_)) list_.ZentrierPunkt(*e, *p);
          first_point_.reset();
          statusBar()->showMessage(QString());
          list_.WeltinBild();
          Rebuild();
        }
      }
      break;
    case MouseMode::kHideNumber:
      if (const auto t = list_.MausPktText(X(at), Y(at), f)) {
        // Toggles the visibility of the number text under the mouse.
        list_.TextAt(*t).Visible = !list_.Texts()[*t].Visible;
        Rebuild();
      }
      break;
    case MouseMode::kHidePoint:
      if (const auto p = list_.ClickPunkt(X(at), Y(at), f)) {
        const std::string number = list_.GetPktText(list_.Points()[*p].PNr);
        list_.HidePunkt(*p);
        // A point without number text is hidden without entering hidden_; AddHidden ignores a
        // number already listed.
        if (!number.empty()) AddHidden(number);
        Rebuild();
      }
      break;
    case MouseMode::kResults:
      // When both are within catch distance, a point takes precedence over an edge.
      if (right) {
        if (const auto p = list_.ClickPunkt(X(at), Y(at), f)) {
          ShowResultsFor(p, std::nullopt);
        } else if (const auto e = list_.PickKante(X(at), Y(at), f)) {
          ShowResultsFor(std::nullopt, e);
        }
      }
      break;
  }
}

void KpxWindow::Release(QPoint at, Qt::MouseButton) {
  if (!HasPlot() || !pressed_) return;
  pressed_ = false;
  // Any release outside the results mode hides an open result view.
  if (result_view_ != nullptr && Mode() != MouseMode::kResults) result_view_->hide();
  // dx and dy are the pixel offsets from press to release, e.g. press at (100,40) and release at
  // (130,25) give dx 30, dy -15.
  const std::int64_t dx = X(at) - X(press_), dy = Y(at) - Y(press_);
  if (dragging_legend_) {
    dragging_legend_ = false;
    // The legend ends at the release position; Move has already been updating it during the drag.
    list_.Legend.XO = X(at);
    list_.Legend.YO = Y(at);
    Rebuild();
    return;
  }
  switch (Mode()) {
    case MouseMode::kPan:
      if (dx != 0 || dy != 0) {
        // MoveMe gets the horizontal offset negated and the vertical one as it is: a drag of 10
        // right and 5 down passes (-10, 5).
        list_.MoveMe(static_cast<double>(-dx), static_cast<double>(dy));
        Rebuild();
      }
      break;
    case MouseMode::kMovePoint:
      if (moving_point_ && (dx != 0 || dy != 0)) {
        // The point and, for a number, its text offset move by the same pixel offsets; a click
        // without movement changes nothing.
        list_.MovePunkt(*moving_point_, dx, dy);
        Rebuild();
      }
      moving_point_.reset();
      break;
    case MouseMode::kMoveNumber:
      if (moving_text_ && (dx != 0 || dy != 0)) {
        PktText& t = list_.TextAt(*moving_text_);
        t.XBiO += dx;
        t.YBiO += dy;
        Rebuild();
      }
      moving_text_.reset();
      break;
    default:
      break;
  }
  DrawPrintArea();
}

void KpxWindow::Move(QPoint at) {
  // The position is stored even without a plot, so Wheel always zooms about the last known mouse
  // position.
  mouse_ = at;
  if (!HasPlot()) return;
  if (dragging_legend_) {
    list_.Legend.XO = X(at);
    list_.Legend.YO = Y(at);
    Rebuild();
  }
  // While the second point of a pair is awaited, the status bar keeps the prompt instead of
  // showing coordinates.
  if (first_point_ && Mode() == MouseMode::kEditLine) {
    statusBar()->showMessage(QStringLiteral("Beobachtung einfügen P1 gesetzt P2 anklicken"));
  } else if (first_point_ && Mode() == MouseMode::kCentre) {
    statusBar()->showMessage(QStringLiteral("Exzentrum gewählt, bitte Zentrum wählen."));
  } else {
    StatusAt(at);
  }
}

void KpxWindow::StatusAt(QPoint at) {
  // Shows the world coordinates with two decimals in 12-character fields and the scale as
  // Faktor×1000, so Faktor 2.5 reads "M=1: 2500".
  statusBar()->showMessage(QString::asprintf("%12.2f %12.2f M=1:%5.0f", list_.WorldX(at.x()), list_.WorldY(at.y()),
                                             list_.Faktor * 1000.0));
}

void KpxWindow::Wheel(int step) {
  if (!HasPlot()) return;
  // Turning the wheel towards the user zooms in about the mouse.
  list_.ZoomAbout(mouse_.x(), mouse_.y(), step < 0 ? zoom_step_ : 1.0 / zoom_step_);
  Rebuild();
}

void KpxWindow::ApplyLineDialog(std::size_t edge) {
  // Invalid indexes are ignored; the dialog's values are applied to the edge with the GPSCol
  // setting.
  if (edge >= list_.Edges().size()) return;
  ApplyToEdge(line_dialog_->Value(), settings_.GPSCol, list_.EdgeAt(edge));
  list_.WeltinBild();
  Rebuild();
}

void KpxWindow::ApplyPointDialog() {
  // An empty dialog value does nothing; the error results return before the point list and picture
  // are refreshed.
  const auto d = point_dialog_->Value();
  if (!d) return;
  std::optional<std::size_t> selected;
  if (selected_point_) selected = list_.SuchPkt(*selected_point_);
  // HasPlot is read before ApplyPunktart, since creating the first point changes its answer.
  const bool had_plot = HasPlot();
  switch (ApplyPunktart(list_, selected, *d, settings_)) {
    case PunktartResult::kCreated:
    case PunktartResult::kChanged:
      break;
    case PunktartResult::kNumberTaken:
      Message(desktop::MessageKind::kError,
              QStringLiteral("Punktnummer %1 ist bereits vergeben!").arg(Q(d->number).trimmed()));
      return;
    case PunktartResult::kNoNumber:
      Message(desktop::MessageKind::kError, QStringLiteral("Keine Punktnummer angegeben!"));
      return;
  }
  if (!had_plot) {
    // The first point of an empty plot: a frame around it.
    list_.FindWorldMinMax();
    list_.Alles();
  }
  FillPointList();
  Rebuild();
}

// ---------------------------------------------------------------------------------------------

std::optional<long long> KpxWindow::PrintScale() const {
  // The text of the scale field is parsed as it stands; an invalid text gives no value.
  return PrintScaleFromText(scale_->text().toStdString());
}

void KpxWindow::ScaleEdited() {
  // The trimmed text is checked first; an invalid scale is reported and neither stored nor drawn.
  const QString text = scale_->text().trimmed();
  if (!PrintScaleFromText(text.toStdString())) {
    Message(desktop::MessageKind::kError, Q(BadPrintScaleMessage(text.toStdString())));
    return;
  }
  // The store is written and synced only when the text differs from the stored value.
  if (env_.store != nullptr && env_.store->value(QStringLiteral("KPXPAR/Druckmasstab")).toString() != text) {
    env_.store->setValue(QStringLiteral("KPXPAR/Druckmasstab"), text);
    env_.store->sync();
  }
  // The picture depends on the scale only while the print area frame is switched on.
  if (HasPlot() && Switch(QStringLiteral("Ausgabebereich"))->isChecked()) Rebuild();
}

void KpxWindow::SaveBitmap() {
  if (!HasPlot()) return;
  desktop::FileRequest r;
  r.title = QStringLiteral("Grafik als Bitmap speichern");
  r.filter = QStringLiteral("Bitmap (*.bmp);;PNG-Grafik (*.png);;Alle Dateien (*.*)");
  r.mode = desktop::FileMode::kCreate;
  r.default_suffix = QStringLiteral("bmp");
  if (!opened_.empty()) r.start_dir = QP(opened_.parent_path());
  const QStringList files = env_.prompter->ChooseFiles(r);
  if (files.isEmpty()) return;
  // QImage::save takes the format from the file suffix; it saves the picture as displayed,
  // including a point mark or print frame painted on it.
  if (!picture_->Image().save(files.front())) {
    Message(desktop::MessageKind::kError, QStringLiteral("Kann Datei %1 nicht schreiben!").arg(files.front()));
  }
}

void KpxWindow::ExportCadFiles() {
  if (!HasPlot()) return;
  CadExportOptions o;
  o.scale = scale_->text().trimmed().toStdString();
  o.settings = settings_;
  o.picture = QSize(list_.Weite, list_.Hoehe);
  // With no opened file the parent path is empty and the CAD files go to the current directory.
  const fs::path dir = opened_.parent_path().empty() ? fs::path(".") : opened_.parent_path();
  std::string message;
  if (!ExportCad(list_, o, dir, message)) {
    Message(desktop::MessageKind::kError, Q(message));
    return;
  }
  Message(desktop::MessageKind::kInformation, QString::fromUtf8(CadExportDoneMessage()));
}

void KpxWindow::ShowHelp() {
  const fs::path document = env_.doc_dir / "docs" / "kpx.md";
  std::error_code ec;
  // Help needs doc_dir set and docs/kpx.md present; the error_code overload keeps exists from
  // throwing, and without a launcher nothing opens.
  if (env_.doc_dir.empty() || !fs::exists(document, ec)) {
    Message(desktop::MessageKind::kInformation, QStringLiteral("Die Dokumentation ist nicht installiert."));
    return;
  }
  if (env_.launcher != nullptr) env_.launcher->OpenUrl(QUrl::fromLocalFile(QP(document)));
}

void KpxWindow::ShowAbout() {
  env_.prompter->Message(desktop::MessageKind::kInformation, QStringLiteral("Programminfo"),
                         QStringLiteral("Netzbild Ver. %1").arg(QString::fromLatin1(kVersionText)));
}

void KpxWindow::SetZoomStep(double step, const QString& text) {
  // NaN, infinities, zero and negative steps are rejected, so the reciprocal used for zooming out
  // stays finite and positive.
  if (!std::isfinite(step) || step <= 0) return;
  zoom_step_ = step;
  zoom_text_ = text;
}

void KpxWindow::EditSettings() {
  // A new dialog is created on each call; on_zoom changes the zoom step at once, and on_close
  // copies the settings and stores them.
  auto* dialog = new SettingsDialog(settings_, zoom_text_, *env_.prompter, this);
  dialog->on_zoom = [this](double step, const QString& text) { SetZoomStep(step, text); };
  dialog->on_close = [this](const KpxSettings& s) {
    settings_ = s;
    if (env_.store != nullptr) {
      SaveSettings(*env_.store, s);
      env_.store->sync();
    }
  };
  dialog->show();
}

void KpxWindow::EditLegend() {
  if (!HasPlot()) return;
  // Fill loads the legend texts from the plot; after the modal exec, Apply writes them back
  // together with the current scale text.
  legend_dialog_->Fill(list_);
  legend_dialog_->exec();
  legend_dialog_->Apply(list_, scale_->text().trimmed().toStdString());
}

void KpxWindow::ChooseFont() {
  bool ok = false;
  // ok stays false when the dialog is cancelled, which keeps the old font.
  const QFont chosen = QFontDialog::getFont(&ok, font_, this, QStringLiteral("Zeichenfont wählen"));
  if (!ok) return;
  font_ = chosen;
  Rebuild();
}

void KpxWindow::PrinterSetup() {
  // The dialog edits printer_ in place; the redraw lets the print area frame follow the new page.
  QPageSetupDialog dialog(printer_.get(), this);
  dialog.exec();
  Rebuild();
}

void KpxWindow::Print() {
  if (!HasPlot()) return;
  const QString text = scale_->text().trimmed();
  // The scale is checked before the print dialog, so an invalid scale never opens it.
  const auto scale = PrintScaleFromText(text.toStdString());
  if (!scale) {
    Message(desktop::MessageKind::kError, Q(BadPrintScaleMessage(text.toStdString())));
    return;
  }
  if (!print_dialog || !print_dialog(*printer_)) return;
  std::string message;
  if (!PrintOnPrinter(*printer_, ScreenDpi(), list_, settings_, *scale, PictureOptions(), message)) {
    Message(desktop::MessageKind::kError, Q(message));
  }
  // The legend now names the printed scale.
  Rebuild();
}

void KpxWindow::DrawPrintArea() {
  // Draws only with a plot, the "Ausgabebereich" switch on and a valid scale; the frame comes from
  // the printer page, the scale and list_.Faktor.
  if (!HasPlot() || !Switch(QStringLiteral("Ausgabebereich"))->isChecked()) return;
  const auto scale = PrintScale();
  if (!scale) return;
  DrawPrintAreaFrame(picture_->Image(), PrintAreaFrameFor(*printer_, *scale, list_.Faktor), settings_);
  picture_->update();
}

ResultView* KpxWindow::Results() {
  // The result view is created on first use as a tool window owned by this window and takes the
  // opened file's directory.
  if (result_view_ == nullptr) {
    result_view_ = new ResultView(this);
    result_view_->setWindowFlag(Qt::Tool);
    result_view_->setWindowTitle(QStringLiteral("Ausgleichungsergebnisse"));
    result_view_->resize(900, 300);
    if (!opened_.empty()) result_view_->SetProjectDirectory(opened_.parent_path());
  }
  return result_view_;
}

void KpxWindow::ShowResultsFor(std::optional<std::size_t> point, std::optional<std::size_t> edge) {
  // A point takes precedence over an edge; out-of-range or absent indexes return without showing
  // anything, and once Results() has run result_view_ exists.
  if (point && *point < list_.Points().size()) {
    Results()->ShowPoint(Q(list_.GetPktText(list_.Points()[*point].PNr)));
  } else if (edge && *edge < list_.Edges().size()) {
    const Kante& k = list_.Edges()[*edge];
    Results()->ShowLine(Q(list_.GetPktText(k.ANr)), Q(list_.GetPktText(k.ENr)));
  } else {
    return;
  }
  result_view_->show();
  result_view_->raise();
}

}  // namespace lota::kpx
