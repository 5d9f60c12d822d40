// The small windows of the plot: "Beobachtungstyp", "Punktart", "Netzbildeinstellungen",
// "Legendentext", "Punkte verstecken", "Versteckte Punkte" and the centring panel
// "Punktzentrierung". They hold the widgets only; what a button does to the figure list is the
// logic of kpx/dialogs.h and kpx/settings.h, called by the main window through the callbacks.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/prompter.h"
#include "kpx/dialogs.h"
#include "kpx/model.h"
#include "kpx/settings.h"

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace lota::kpx {

// The message for a text that is not a number.
QString NotANumberText(const QString& text);

class BeobTypDialog : public QDialog {
 public:
  BeobTypDialog(desktop::Prompter& prompter, QWidget* parent = nullptr);

  BeobTyp Value() const;
  void SetValue(const BeobTyp& value);
  // "Neue Beobachtung": the next two point clicks create a line.
  bool NewLine() const;
  void SetNewLine(bool on);
  QCheckBox* Check(const QString& text) const;  // by its label

 private:
  desktop::Prompter& prompter_;
  QCheckBox* strecke_;
  QCheckBox* gps_;
  QCheckBox* indirekt_;
  QCheckBox* neu_;
  QButtonGroup* hoehe_;
  QButtonGroup* richtung_;
};

class PunktartDialog : public QDialog {
 public:
  PunktartDialog(desktop::Prompter& prompter, QWidget* parent = nullptr);

  // Fills the fields from point `point` of `list`: coordinates with three decimals, the kind from
  // the colour of a filled point (an empty point is a new point).
  void Fill(const Liste& list, std::size_t point, const KpxSettings& settings);
  // The fields; none with a message shown when a coordinate is not a number.
  std::optional<Punktart> Value();
  void SetValue(const Punktart& value);
  // Called by "Zeichnen".
  std::function<void()> on_draw;
  QLineEdit* Field(const QString& name) const;  // "PktNummer", "PktY", "PktX"
  QCheckBox* NewPoint() const { return neu_; }

 private:
  desktop::Prompter& prompter_;
  QCheckBox* neu_;
  QLineEdit* number_;
  QLineEdit* easting_;
  QLineEdit* northing_;
  QButtonGroup* art_;
  QButtonGroup* symbol_;
};

// "Netzbildeinstellungen": every change is taken at once; closing saves through `on_close`.
class SettingsDialog : public QDialog {
 public:
  SettingsDialog(const KpxSettings& settings, const QString& zoom_text, desktop::Prompter& prompter,
                 QWidget* parent = nullptr);

  const KpxSettings& Value() const { return settings_; }
  QString ZoomText() const;
  // The zoom step typed (the factor of one zoom-in step), when it was valid.
  std::function<void(double step, const QString& text)> on_zoom;
  std::function<void(const KpxSettings&)> on_close;
  QLineEdit* ZoomField() const { return zoom_; }
  QLineEdit* ResidualField() const { return residual_; }

 protected:
  void done(int result) override;

 private:
  void TakeZoom();
  void TakeResidualScale();

  KpxSettings settings_;
  desktop::Prompter& prompter_;
  QLineEdit* zoom_;
  QLineEdit* residual_;
  bool closed_ = false;
};

// "Legendentext": the titles and the switch of the legend.
class LegendDialog : public QDialog {
 public:
  explicit LegendDialog(QWidget* parent = nullptr);
  // Fills the edits; checks the box when the legend is on (never clears it).
  void Fill(const Liste& list);
  // Takes the edits and the box over, and the scale text of the print scale.
  void Apply(Liste& list, const std::string& print_scale) const;
  QLineEdit* Title(int n) const { return n == 1 ? bez1_ : bez2_; }
  QCheckBox* Draw() const { return draw_; }

 private:
  QLineEdit* bez1_;
  QLineEdit* bez2_;
  QCheckBox* draw_;
};

// "Punkte verstecken" (with `hide`) and "Versteckte Punkte": a multi-selection list of numbers
// and one action button ("Verstecken" / "Anzeigen") that hands the selected numbers, in list
// order, to `on_action`.
class PointListDialog : public QDialog {
 public:
  PointListDialog(bool hide, QWidget* parent = nullptr);
  void SetNumbers(const std::vector<std::string>& numbers);
  std::vector<std::string> Numbers() const;
  // Selects the entries with these numbers (for tests and scripted use).
  void Select(const std::vector<std::string>& numbers);
  // Presses the action button.
  void Act();
  std::function<void(const std::vector<std::string>&)> on_action;
  QListWidget* List() const { return list_; }

 private:
  bool hide_;
  QListWidget* list_;
};

// "Punktzentrierung": eccentric stations (multi-select) and their centre (single select).
class CentringPanel : public QDialog {
 public:
  explicit CentringPanel(QWidget* parent = nullptr);
  void SetNumbers(const std::vector<std::string>& numbers);
  void Select(const std::vector<std::string>& eccentric, const std::string& centre);
  // "Zentrieren": hands the selected eccentric stations and the centre to `on_centre`, removes
  // them from the eccentric list and refills the centre list from it.
  void Centre();
  std::function<void(const std::vector<std::string>& eccentric, const std::string& centre)> on_centre;
  std::function<void()> on_finish;  // "Beenden"
  QListWidget* Eccentric() const { return eccentric_; }
  QListWidget* CentreList() const { return centre_; }

 protected:
  void done(int result) override;

 private:
  QListWidget* eccentric_;
  QListWidget* centre_;
};

}  // namespace lota::kpx
