// The small windows of the plot.
#include "plot_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "kpx/renderer.h"
#include "records/control_record.h"

namespace lota::kpx {

// Shared error text for a field that does not parse, used by PunktartDialog and SettingsDialog.
QString NotANumberText(const QString& text) {
  return QStringLiteral("'%1' ist kein gültiger Gleitkommawert.").arg(text);
}

namespace {

// Each label gets one radio button, registered in `group` with its position as id, so checkedId()
// is the index of the chosen label and -1 when none is checked.
QGroupBox* RadioGroup(const QString& title, const QStringList& labels, QButtonGroup* group, QWidget* parent,
                      bool vertical = true) {
  auto* box = new QGroupBox(title, parent);
  QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(box))
                                : static_cast<QBoxLayout*>(new QHBoxLayout(box));
  for (int i = 0; i < labels.size(); ++i) {
    auto* b = new QRadioButton(labels[i], box);
    group->addButton(b, i);
    layout->addWidget(b);
  }
  return box;
}

// Checks button `id`, or none for -1.
void CheckButton(QButtonGroup* group, int id) {
  // An exclusive group does not let its checked button be unchecked directly, so exclusivity is
  // lifted while clearing. An id that is not in the group leaves the state unchanged.
  if (id < 0) {
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons()) b->setChecked(false);
    group->setExclusive(true);
  } else if (QAbstractButton* b = group->button(id)) {
    b->setChecked(true);
  }
}

// The text is trimmed before parsing. Text that is not a number, and infinity or NaN, all give
// nullopt.
std::optional<double> Real(const QLineEdit* edit) {
  double v = 0;
  if (!ParseReal(edit->text().trimmed().toStdString(), v) || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The button background shows the colour as its "#rrggbb" name.
void SetSwatch(QPushButton* b, Colour c) {
  b->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;").arg(ToQColor(c).name()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

BeobTypDialog::BeobTypDialog(desktop::Prompter& prompter, QWidget* parent) : QDialog(parent), prompter_(prompter) {
  setWindowTitle(QStringLiteral("Beobachtungstyp"));
  auto* layout = new QVBoxLayout(this);
  strecke_ = new QCheckBox(QStringLiteral("Streckenmessung"), this);
  gps_ = new QCheckBox(QStringLiteral("GPS-Messung"), this);
  indirekt_ = new QCheckBox(QStringLiteral("Indirekt"), this);
  neu_ = new QCheckBox(QStringLiteral("Neue Beobachtung"), this);
  hoehe_ = new QButtonGroup(this);
  richtung_ = new QButtonGroup(this);
  // Ids 0, 1 and 2 stand for Keine, Einseitig and Zweiseitig; Value() and SetValue() rely on this
  // order.
  layout->addWidget(RadioGroup(QStringLiteral("Richtungsmessung"),
                               {QStringLiteral("Keine"), QStringLiteral("Einseitig"), QStringLiteral("Zweiseitig")},
                               richtung_, this));
  layout->addWidget(strecke_);
  layout->addWidget(gps_);
  layout->addWidget(RadioGroup(QStringLiteral("Höhenunterschied"),
                               {QStringLiteral("Kein"), QStringLiteral("Einseitig"), QStringLiteral("Zweiseitig")},
                               hoehe_, this));
  layout->addWidget(indirekt_);
  layout->addWidget(neu_);
  auto* close = new QPushButton(QStringLiteral("Schließen"), this);
  layout->addWidget(close);
  connect(close, &QPushButton::clicked, this, &QDialog::hide);
  // Both groups start on their first button: no height difference and no direction.
  CheckButton(hoehe_, 0);
  CheckButton(richtung_, 0);
  // Turning Indirekt on while GPS is checked warns and unchecks it again. The resulting
  // toggled(false) passes through this handler without effect.
  connect(indirekt_, &QCheckBox::toggled, this, [this](bool on) {
    if (on && gps_->isChecked()) {
      prompter_.Message(desktop::MessageKind::kWarning, QStringLiteral("Beobachtungstyp"),
                        QStringLiteral("GPS indirekt nicht möglich!"));
      indirekt_->setChecked(false);
    }
  });
  // Checking GPS silently clears Indirekt, so the dialog never holds both at once.
  connect(gps_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) indirekt_->setChecked(false);
  });
}

// Height falls back to kKein for id 0 and for no checked button. Direction keeps the two apart: id
// 0 is kKeine, while no checked button (as SetValue leaves it for kNone) is kNone.
BeobTyp BeobTypDialog::Value() const {
  BeobTyp d;
  d.strecke = strecke_->isChecked();
  d.gps = gps_->isChecked();
  d.indirekt = indirekt_->isChecked();
  switch (hoehe_->checkedId()) {
    case 1: d.hoehe = Hoehe::kEinseitig; break;
    case 2: d.hoehe = Hoehe::kZweiseitig; break;
    default: d.hoehe = Hoehe::kKein; break;
  }
  switch (richtung_->checkedId()) {
    case 0: d.richtung = Richtung::kKeine; break;
    case 1: d.richtung = Richtung::kEinseitig; break;
    case 2: d.richtung = Richtung::kZweiseitig; break;
    default: d.richtung = Richtung::kNone; break;
  }
  return d;
}

void BeobTypDialog::SetValue(const BeobTyp& d) {
  // Filled from a line, which never holds an indirect GPS vector: no warning while filling.
  const QSignalBlocker b1(indirekt_), b2(gps_);
  strecke_->setChecked(d.strecke);
  gps_->setChecked(d.gps);
  indirekt_->setChecked(d.indirekt);
  CheckButton(hoehe_, d.hoehe == Hoehe::kEinseitig ? 1 : d.hoehe == Hoehe::kZweiseitig ? 2 : 0);
  // kNone unchecks every direction button, which Value() reads back as kNone.
  int r = -1;
  switch (d.richtung) {
    case Richtung::kKeine: r = 0; break;
    case Richtung::kEinseitig: r = 1; break;
    case Richtung::kZweiseitig: r = 2; break;
    case Richtung::kNone: r = -1; break;
  }
  CheckButton(richtung_, r);
}

bool BeobTypDialog::NewLine() const { return neu_->isChecked(); }
void BeobTypDialog::SetNewLine(bool on) { neu_->setChecked(on); }

// Returns the first child check box whose label equals `text`, or null.
QCheckBox* BeobTypDialog::Check(const QString& text) const {
  for (QCheckBox* c : findChildren<QCheckBox*>()) {
    if (c->text() == text) return c;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------

PunktartDialog::PunktartDialog(desktop::Prompter& prompter, QWidget* parent) : QDialog(parent), prompter_(prompter) {
  setWindowTitle(QStringLiteral("Punktart"));
  auto* layout = new QGridLayout(this);
  neu_ = new QCheckBox(QStringLiteral("Neupunkt"), this);
  number_ = new QLineEdit(this);
  easting_ = new QLineEdit(this);
  northing_ = new QLineEdit(this);
  // These object names are what Field() looks up.
  number_->setObjectName(QStringLiteral("PktNummer"));
  easting_->setObjectName(QStringLiteral("PktY"));
  northing_->setObjectName(QStringLiteral("PktX"));
  number_->setMaxLength(static_cast<int>(kMaxNumberLength));
  art_ = new QButtonGroup(this);
  symbol_ = new QButtonGroup(this);
  layout->addWidget(neu_, 0, 0, 1, 2);
  layout->addWidget(new QLabel(QStringLiteral("Punktnummer"), this), 1, 0);
  layout->addWidget(number_, 1, 1);
  layout->addWidget(new QLabel(QStringLiteral("Rechtswert (Y)"), this), 2, 0);
  layout->addWidget(easting_, 2, 1);
  layout->addWidget(new QLabel(QStringLiteral("Hochwert (X)"), this), 3, 0);
  layout->addWidget(northing_, 3, 1);
  layout->addWidget(RadioGroup(QStringLiteral("Punktart"),
                               {QStringLiteral("FP"), QStringLiteral("FL"), QStringLiteral("FH"), QStringLiteral("NP")},
                               art_, this),
                    4, 0);
  layout->addWidget(RadioGroup(QStringLiteral("Punktsymbol"),
                               {QStringLiteral("Punkt"), QStringLiteral("Kreis"), QStringLiteral("Kreuz"),
                                QStringLiteral("Quadrat"), QStringLiteral("Raute"), QStringLiteral("Dreieck")},
                               symbol_, this),
                    4, 1);
  auto* draw = new QPushButton(QStringLiteral("Zeichnen"), this);
  auto* close = new QPushButton(QStringLiteral("Schließen"), this);
  layout->addWidget(draw, 5, 0);
  layout->addWidget(close, 5, 1);
  CheckButton(art_, 0);
  CheckButton(symbol_, 0);
  // Zeichnen only runs the on_draw callback, when one is set; reading the fields is left to the
  // callback, for example through Value().
  connect(draw, &QPushButton::clicked, this, [this] {
    if (on_draw) on_draw();
  });
  // Closing only hides the dialog, so it is kept with its contents for the next use.
  connect(close, &QPushButton::clicked, this, &QDialog::hide);
}

// An index past the end of the point list is ignored and the fields keep their contents. XWPu goes
// into the easting field and YWPu into the northing field.
void PunktartDialog::Fill(const Liste& list, std::size_t point, const KpxSettings& s) {
  if (point >= list.Points().size()) return;
  const Punkt& p = list.Points()[point];
  Punktart d;
  d.number = list.GetPktText(p.PNr);
  d.easting = p.XWPu;
  d.northing = p.YWPu;
  d.symbol = p.PktTyp;
  d.art = PunktArt::NP;
  // Only points with attribute Fu take their kind from their colour. The colour is compared with
  // the FP, FL, FH and NP colours in that order, so the first equal setting wins and an unknown
  // colour counts as FP. Every other point is NP.
  if (p.PktAttr == PunktAttr::Fu) {
    if (p.Farbe == s.FPCol) d.art = PunktArt::FP;
    else if (p.Farbe == s.FLCol) d.art = PunktArt::FL;
    else if (p.Farbe == s.FHCol) d.art = PunktArt::FH;
    else if (p.Farbe == s.NPCol) d.art = PunktArt::NP;
    else d.art = PunktArt::FP;
  }
  // The Neupunkt box is not touched; it keeps its previous state.
  SetValue(d);
}

void PunktartDialog::SetValue(const Punktart& d) {
  number_->setText(QString::fromStdString(d.number));
  // Three decimals padded to width 12, for example 1234.5 gives "    1234.500"; Real() trims the
  // padding when reading back.
  easting_->setText(QString::asprintf("%12.3f", d.easting));
  northing_->setText(QString::asprintf("%12.3f", d.northing));
  // The enum value is used as the button id, so the PunktArt order must match FP, FL, FH, NP and
  // PunktTyp must match Punkt to Dreieck.
  CheckButton(art_, static_cast<int>(d.art));
  CheckButton(symbol_, static_cast<int>(d.symbol));
}

// Both coordinate fields are checked before anything is read. The first bad one gets an error
// showing its text and the result is nullopt. The number text is taken unchecked.
std::optional<Punktart> PunktartDialog::Value() {
  Punktart d;
  d.neupunkt = neu_->isChecked();
  d.number = number_->text().toStdString();
  for (QLineEdit* e : {easting_, northing_}) {
    if (!Real(e)) {
      prompter_.Message(desktop::MessageKind::kError, QStringLiteral("Punktart"), NotANumberText(e->text()));
      return std::nullopt;
    }
  }
  // Parsed again from the same text that passed the check above, so the value is present.
  d.easting = *Real(easting_);
  d.northing = *Real(northing_);
  // With no button checked (-1), the first kind and the first symbol are used.
  d.art = static_cast<PunktArt>(std::max(art_->checkedId(), 0));
  d.symbol = static_cast<PunktTyp>(std::max(symbol_->checkedId(), 0));
  return d;
}

QLineEdit* PunktartDialog::Field(const QString& name) const { return findChild<QLineEdit*>(name); }

// ---------------------------------------------------------------------------------------------

SettingsDialog::SettingsDialog(const KpxSettings& settings, const QString& zoom_text, desktop::Prompter& prompter,
                               QWidget* parent)
    : QDialog(parent), settings_(settings), prompter_(prompter) {
  setWindowTitle(QStringLiteral("Netzbildeinstellungen"));
  // The dialog deletes itself once closed, so a pointer to it must not be kept past that.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* outer = new QHBoxLayout(this);
  auto* colours = new QGridLayout;
  colours->addWidget(new QLabel(QStringLiteral("<b>Grafikelement</b>"), this), 0, 0);
  colours->addWidget(new QLabel(QStringLiteral("<b>Farbe</b>"), this), 0, 1);
  // Each row pairs a label with a pointer to the colour member it edits. The label also becomes
  // the object name of its swatch button.
  const std::vector<std::pair<const char*, Colour KpxSettings::*>> rows = {
      {"Punktnummer", &KpxSettings::TXCol},      {"Festpunkt", &KpxSettings::FPCol},
      {"Lagefestpunkt", &KpxSettings::FLCol},    {"Höhenfestpunkt", &KpxSettings::FHCol},
      {"Neupunkt", &KpxSettings::NPCol},         {"Richtung", &KpxSettings::RICol},
      {"Richtungswinkel", &KpxSettings::AZCol},  {"GPS-Vektor", &KpxSettings::GPSCol},
      {"TK25 Einteilung", &KpxSettings::TKCol},  {"Druckausschnitt", &KpxSettings::PPCol},
      {"Lageresiduen", &KpxSettings::LGRCol},    {"Fehlerellipsen", &KpxSettings::LGGCol},
      {"Höhenresiduen", &KpxSettings::HRCol},    {"Höhengenauigkeit", &KpxSettings::HGCol},
      {"Grober Fehler", &KpxSettings::GFCol},
  };
  int row = 1;
  for (const auto& [label, member] : rows) {
    colours->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
    auto* swatch = new QPushButton(this);
    swatch->setObjectName(QString::fromUtf8(label));
    swatch->setFixedSize(48, 18);
    SetSwatch(swatch, settings_.*member);
    colours->addWidget(swatch, row, 1);
    // The member pointer is copied into the lambda with an init-capture, because a structured
    // binding cannot be captured plainly before C++20.
    connect(swatch, &QPushButton::clicked, this, [this, swatch, member = member] {
      const QColor chosen = QColorDialog::getColor(ToQColor(settings_.*member), this);
      // A cancelled colour dialog returns an invalid colour, which leaves the setting as it was.
      if (!chosen.isValid()) return;
      // Red goes into the low byte, green into the next and blue into the third: red 255, green
      // 128, blue 0 gives 0x0080FF.
      settings_.*member = static_cast<Colour>(chosen.red()) | (static_cast<Colour>(chosen.green()) << 8) |
                          (static_cast<Colour>(chosen.blue()) << 16);
      SetSwatch(swatch, settings_.*member);
    });
    ++row;
  }
  outer->addLayout(colours);

  auto* right = new QVBoxLayout;
  // Each spin box writes every change straight into the dialog's own copy of the settings. The
  // caller only gets that copy through on_close.
  const auto spin = [&](int KpxSettings::*member, int lo, int hi, const char* name) {
    auto* s = new QSpinBox(this);
    s->setObjectName(QString::fromUtf8(name));
    s->setRange(lo, hi);
    s->setValue(settings_.*member);
    connect(s, &QSpinBox::valueChanged, this, [this, member](int v) { settings_.*member = v; });
    return s;
  };
  auto* symbols = new QGroupBox(QStringLiteral("Punktsignaturradius"), this);
  auto* sl = new QGridLayout(symbols);
  sl->addWidget(new QLabel(QStringLiteral("Niv > 0"), symbols), 0, 0);
  sl->addWidget(spin(&KpxSettings::PTSize, kMinSymbolSize, kMaxSymbolSize, "Niv > 0"), 0, 1);
  sl->addWidget(new QLabel(QStringLiteral("Niv = 0"), symbols), 1, 0);
  sl->addWidget(spin(&KpxSettings::HPSize, kMinSymbolSize, kMaxSymbolSize, "Niv = 0"), 1, 1);
  right->addWidget(symbols);
  auto* pick = new QHBoxLayout;
  pick->addWidget(new QLabel(QStringLiteral("Fangradius"), this));
  // The pick radius uses the same range as the symbol radii.
  pick->addWidget(spin(&KpxSettings::Fang, kMinSymbolSize, kMaxSymbolSize, "Fangradius"));
  right->addLayout(pick);
  auto* zoom = new QHBoxLayout;
  zoom->addWidget(new QLabel(QStringLiteral("Zoomfaktor"), this));
  zoom_ = new QLineEdit(zoom_text, this);
  zoom->addWidget(zoom_);
  right->addLayout(zoom);
  auto* offsets = new QGroupBox(QStringLiteral("Punktnummerabstand"), this);
  auto* ol = new QGridLayout(offsets);
  ol->addWidget(new QLabel(QStringLiteral("Rechts"), offsets), 0, 0);
  ol->addWidget(spin(&KpxSettings::PXOff, kMinOffset, kMaxOffset, "Rechts"), 0, 1);
  ol->addWidget(new QLabel(QStringLiteral("Hoch"), offsets), 1, 0);
  ol->addWidget(spin(&KpxSettings::PYOff, kMinOffset, kMaxOffset, "Hoch"), 1, 1);
  right->addWidget(offsets);
  auto* residual = new QHBoxLayout;
  residual->addWidget(new QLabel(QStringLiteral("Residuenmaßstab"), this));
  // Seventeen significant digits let the double come back unchanged when the text is parsed.
  residual_ = new QLineEdit(QString::number(settings_.ResMF, 'g', 17), this);
  residual->addWidget(residual_);
  residual->addWidget(new QLabel(QStringLiteral(":1"), this));
  right->addLayout(residual);
  right->addStretch();
  auto* close = new QPushButton(QStringLiteral("Schließen"), this);
  right->addWidget(close);
  outer->addLayout(right);
  // Zoom factor and residual scale are taken on editingFinished, that is on Enter or when the
  // field loses focus, and not per keystroke.
  connect(zoom_, &QLineEdit::editingFinished, this, &SettingsDialog::TakeZoom);
  connect(residual_, &QLineEdit::editingFinished, this, &SettingsDialog::TakeResidualScale);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

QString SettingsDialog::ZoomText() const { return zoom_->text(); }

// Invalid text gets an error and is left as typed, and on_zoom is not called. A valid step goes to
// on_zoom at once, together with the text as typed, without waiting for the dialog to close.
void SettingsDialog::TakeZoom() {
  const auto step = ZoomStepFromText(zoom_->text());
  if (!step) {
    prompter_.Message(desktop::MessageKind::kError, windowTitle(), NotANumberText(zoom_->text()));
    return;
  }
  if (on_zoom) on_zoom(*step, zoom_->text());
}

void SettingsDialog::TakeResidualScale() {
  const auto v = ResidualScaleFromText(residual_->text());
  // Invalid text gets an error and the field is set back to the last accepted scale, so the field
  // and settings_.ResMF stay in step.
  if (!v) {
    prompter_.Message(desktop::MessageKind::kError, windowTitle(), NotANumberText(residual_->text()));
    residual_->setText(QString::number(settings_.ResMF, 'g', 17));
    return;
  }
  settings_.ResMF = *v;
}

// The closed_ flag makes on_close run only once, with the edited copy, even when done() is reached
// more than once. The callback runs before the dialog actually closes.
void SettingsDialog::done(int result) {
  if (!closed_) {
    closed_ = true;
    if (on_close) on_close(settings_);
  }
  QDialog::done(result);
}

// ---------------------------------------------------------------------------------------------

LegendDialog::LegendDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Legendentext"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Projektbezeichnung"), this));
  bez1_ = new QLineEdit(this);
  bez2_ = new QLineEdit(this);
  draw_ = new QCheckBox(QStringLiteral("Legende zeichnen"), this);
  layout->addWidget(bez1_);
  layout->addWidget(bez2_);
  layout->addWidget(draw_);
  auto* close = new QPushButton(QStringLiteral("Schließen"), this);
  layout->addWidget(close);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  resize(360, sizeHint().height());
}

void LegendDialog::Fill(const Liste& list) {
  // The box is only ever checked here: when ShowLegende is off, it keeps its previous state.
  if (list.sw.ShowLegende) draw_->setChecked(true);
  bez1_->setText(QString::fromStdString(list.Legend.Bez1));
  bez2_->setText(QString::fromStdString(list.Legend.Bez2));
}

// The two texts, the check box and the print scale text are handed to ApplyLegendDialog, which
// writes them into the list.
void LegendDialog::Apply(Liste& list, const std::string& print_scale) const {
  ApplyLegendDialog(list, bez1_->text().toStdString(), bez2_->text().toStdString(), draw_->isChecked(),
                    print_scale);
}

// ---------------------------------------------------------------------------------------------

PointListDialog::PointListDialog(bool hide, QWidget* parent) : QDialog(parent), hide_(hide) {
  // `hide` chooses the role: picking shown points to hide, or picking hidden points to show again.
  setWindowTitle(hide ? QStringLiteral("Punkte verstecken") : QStringLiteral("Versteckte Punkte"));
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName(hide ? QStringLiteral("ListBoxPkt") : QStringLiteral("ListBox1"));
  // Extended selection lets several points be picked at once with Shift or Ctrl.
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(list_);
  auto* buttons = new QHBoxLayout;
  auto* act = new QPushButton(hide ? QStringLiteral("Verstecken") : QStringLiteral("Anzeigen"), this);
  auto* close = new QPushButton(QStringLiteral("Schließen"), this);
  buttons->addWidget(act);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(act, &QPushButton::clicked, this, &PointListDialog::Act);
  connect(close, &QPushButton::clicked, this, &QDialog::hide);
  resize(220, 360);
}

void PointListDialog::SetNumbers(const std::vector<std::string>& numbers) {
  list_->clear();
  for (const std::string& n : numbers) list_->addItem(QString::fromStdString(n));
}

std::vector<std::string> PointListDialog::Numbers() const {
  std::vector<std::string> out;
  for (int i = 0; i < list_->count(); ++i) out.push_back(list_->item(i)->text().toStdString());
  return out;
}

// Exactly the entries named in `numbers` end up selected and all others are deselected. Names that
// are not in the list are ignored.
void PointListDialog::Select(const std::vector<std::string>& numbers) {
  for (int i = 0; i < list_->count(); ++i) {
    const std::string n = list_->item(i)->text().toStdString();
    list_->item(i)->setSelected(std::find(numbers.begin(), numbers.end(), n) != numbers.end());
  }
}

// Selected entries are collected in list order, and with nothing selected no callback runs. In the
// hidden-points role the shown entries are removed first. This runs backwards so that takeItem
// does not shift entries still to be visited. The hide role leaves its list as it is.
void PointListDialog::Act() {
  std::vector<std::string> chosen;
  for (int i = 0; i < list_->count(); ++i) {
    if (list_->item(i)->isSelected()) chosen.push_back(list_->item(i)->text().toStdString());
  }
  if (chosen.empty()) return;
  if (!hide_) {
    // The shown entries leave the list of hidden points.
    for (int i = list_->count(); i-- > 0;) {
      if (list_->item(i)->isSelected()) delete list_->takeItem(i);
    }
  }
  if (on_action) on_action(chosen);
}

// ---------------------------------------------------------------------------------------------

CentringPanel::CentringPanel(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Punktzentrierung"));
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Exzentrum"), this), 0, 0);
  layout->addWidget(new QLabel(QStringLiteral("Zentrum"), this), 0, 1);
  eccentric_ = new QListWidget(this);
  eccentric_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  centre_ = new QListWidget(this);
  centre_->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(eccentric_, 1, 0);
  layout->addWidget(centre_, 1, 1);
  auto* centre = new QPushButton(QStringLiteral("Zentrieren"), this);
  auto* finish = new QPushButton(QStringLiteral("Beenden"), this);
  layout->addWidget(centre, 2, 0);
  layout->addWidget(finish, 2, 1);
  connect(centre, &QPushButton::clicked, this, &CentringPanel::Centre);
  connect(finish, &QPushButton::clicked, this, &QDialog::accept);
  resize(320, 360);
}

// Both lists receive the same numbers in the same order.
void CentringPanel::SetNumbers(const std::vector<std::string>& numbers) {
  eccentric_->clear();
  centre_->clear();
  for (const std::string& n : numbers) {
    eccentric_->addItem(QString::fromStdString(n));
    centre_->addItem(QString::fromStdString(n));
  }
}

void CentringPanel::Select(const std::vector<std::string>& eccentric, const std::string& centre) {
  for (int i = 0; i < eccentric_->count(); ++i) {
    const std::string n = eccentric_->item(i)->text().toStdString();
    eccentric_->item(i)->setSelected(std::find(eccentric.begin(), eccentric.end(), n) != eccentric.end());
  }
  for (int i = 0; i < centre_->count(); ++i) {
    centre_->item(i)->setSelected(centre_->item(i)->text().toStdString() == centre);
  }
}

// Nothing happens until a centre is selected. Selected eccentric points, except the centre itself,
// are removed walking backwards; inserting at the front keeps `chosen` in list order.
void CentringPanel::Centre() {
  const QList<QListWidgetItem*> centres = centre_->selectedItems();
  if (centres.isEmpty()) return;
  const std::string centre = centres.front()->text().toStdString();
  std::vector<std::string> chosen;
  for (int i = eccentric_->count(); i-- > 0;) {
    if (!eccentric_->item(i)->isSelected()) continue;
    const std::string n = eccentric_->item(i)->text().toStdString();
    if (n == centre) continue;  // a point is not centred on itself
    chosen.insert(chosen.begin(), n);
    delete eccentric_->takeItem(i);
  }
  // The centre list is rebuilt from the eccentric points that remain, so centred points can no
  // longer be picked as a centre, and the centre selection is cleared.
  centre_->clear();
  for (int i = 0; i < eccentric_->count(); ++i) centre_->addItem(eccentric_->item(i)->text());
  // The callback gets the removed numbers and the centre, and only when at least one point was
  // removed.
  if (on_centre && !chosen.empty()) on_centre(chosen, centre);
}

// on_finish runs after the dialog has closed, on every call of done().
void CentringPanel::done(int result) {
  QDialog::done(result);
  if (on_finish) on_finish();
}

}  // namespace lota::kpx
