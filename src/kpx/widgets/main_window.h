// The main window of the network plot: toolbar, print scale, point list, display switches,
// the picture with its mouse modes, the status bar and the small windows.
//
// Everything the window asks or tells goes through the Prompter, and the print dialog through a
// replaceable function, so that the window runs headless in tests.
#pragma once

#include <QFont>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QPrinter>
#include <QStyle>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/editor.h"
#include "desktop/prompter.h"
#include "kpx/loading.h"
#include "kpx/picture_export.h"
#include "kpx/model.h"
#include "kpx/settings.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSettings;
class QToolBar;

namespace lota::kpx {

class BeobTypDialog;
class CentringPanel;
class LegendDialog;
class PictureWidget;
class PointListDialog;
class PunktartDialog;
class ResultView;

struct KpxEnvironment {
  desktop::Prompter* prompter = nullptr;
  desktop::Launcher* launcher = nullptr;
  QSettings* store = nullptr;          // the user settings (group KPXPAR)
  std::filesystem::path doc_dir;       // the bundled documentation (README.md, docs/)
};

// The mouse modes of the toolbar; at most one is active.
enum class MouseMode {
  kNone, kPan, kMovePoint, kMoveNumber, kEditLine, kDeleteLine, kDeletePoint, kEditPoint, kZoom,
  kCentre, kHideNumber, kHidePoint, kResults
};

class KpxWindow : public QMainWindow {
 public:
  explicit KpxWindow(const KpxEnvironment& env, QWidget* parent = nullptr);
  ~KpxWindow() override;

  // Opens a control file or (extension ".KPX") a plot file without asking; false with a message
  // shown when it cannot be read (the current plot then stays).
  bool Open(const std::filesystem::path& path);
  bool HasPlot() const { return list_.MaxPkte() > 0; }
  const std::filesystem::path& OpenedFile() const { return opened_; }

  // Toolbar actions.
  void OpenControlFile();
  void OpenPlotFile();
  bool SavePlot();  // false when cancelled or failed
  void ZoomIn();
  void ZoomOut();
  void ShowAll();
  void SaveBitmap();
  void ExportCadFiles();
  void ShowHelp();
  void ShowAbout();
  // "Punkt anzeigen": zooms in (or out) onto the point chosen in the point list.
  void ZoomToChosenPoint(bool in);
  // Choosing an entry of the point list: pans the point to the centre and marks it.
  void ShowChosenPoint();
  // Asks "Netzbild speichern" when a plot is loaded; false when the user stays (the save was
  // cancelled or failed).
  bool MayLeave();

  // The picture size changed: the picture follows it.
  void PictureResized(QSize size);
  // The toolbar action with this hint text (the visible name), or null.
  QAction* Action(const QString& hint) const;
  MouseMode Mode() const;
  QCheckBox* Switch(const QString& label) const;
  QLineEdit* ScaleField() const { return scale_; }
  QComboBox* PointList() const { return points_; }
  PictureWidget* Picture() const { return picture_; }
  BeobTypDialog* LineDialog() const { return line_dialog_; }
  PunktartDialog* PointDialog() const { return point_dialog_; }
  PointListDialog* HideDialog() const { return hide_dialog_; }
  PointListDialog* HiddenDialog() const { return hidden_dialog_; }
  CentringPanel* Centring() const { return centring_; }
  LegendDialog* Legend() const { return legend_dialog_; }
  Liste& List() { return list_; }
  const KpxSettings& Settings() const { return settings_; }
  double ZoomStep() const { return zoom_step_; }
  // The factor of one zoom-in step and its text in the settings dialog ("1.5" for 2/3).
  void SetZoomStep(double step, const QString& text);
  // The print scale of the field, when it holds a valid one (a whole number from 1 to 10^7).
  std::optional<long long> PrintScale() const;
  // "Netzbild drucken": the print dialog (print_dialog), then the picture at the field's scale.
  void Print();
  QPrinter& Printer() { return *printer_; }
  // The result view of a point or line (created on first use).
  ResultView* Results();
  // Rebuilds the picture from the list.
  void Rebuild();
  // The print dialog: true when the user confirmed it. Tests replace it.
  std::function<bool(QPrinter&)> print_dialog;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolbar();
  void BuildSidePanel();
  QAction* AddAction(QToolBar* bar, const QString& hint, QStyle::StandardPixmap icon, const QString& text);
  QAction* AddMode(QToolBar* bar, const QString& hint, MouseMode mode, const QString& text);
  void ModeChanged();
  void AfterLoad(OpenedPlot plot, const std::filesystem::path& path, bool plot_file);
  void FillPointList();
  void SyncSwitches();
  void SetHidden(std::vector<std::string> numbers);
  void AddHidden(const std::string& number);
  void MarkPoint(std::size_t point);
  void Press(QPoint at, Qt::MouseButton button);
  void Release(QPoint at, Qt::MouseButton button);
  void Move(QPoint at);
  void Wheel(int step);
  void StatusAt(QPoint at);
  void ScaleEdited();
  void EditSettings();
  void EditLegend();
  void ChooseFont();
  void PrinterSetup();
  void ShowResultsFor(std::optional<std::size_t> point, std::optional<std::size_t> edge);
  void DrawPrintArea();
  void ApplyPointDialog();
  void ApplyLineDialog(std::size_t edge);
  void Message(desktop::MessageKind kind, const QString& text);
  // Asks to save the plot, then for a file to open with the title and filter given.
  void OpenChosenFile(const QString& title, const QString& filter);
  // What the picture on the screen is drawn with: the results, short numbers and the font.
  RenderOptions PictureOptions() const;

  KpxEnvironment env_;
  KpxSettings settings_;
  Liste list_;
  PointResults results_;
  std::filesystem::path opened_;
  std::vector<std::string> numbers_;  // every point number, sorted
  std::vector<std::string> hidden_;   // the numbers of "Versteckte Punkte", sorted, each once
  double zoom_step_ = 2.0 / 3.0;
  QString zoom_text_ = QStringLiteral("1.5");
  bool short_numbers_ = false;
  QFont font_;
  std::unique_ptr<QPrinter> printer_;

  PictureWidget* picture_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QActionGroup* modes_ = nullptr;
  std::map<QAction*, MouseMode> mode_of_;
  QLineEdit* scale_ = nullptr;
  QComboBox* points_ = nullptr;
  std::map<QString, QCheckBox*> switches_;
  BeobTypDialog* line_dialog_ = nullptr;
  PunktartDialog* point_dialog_ = nullptr;
  PointListDialog* hide_dialog_ = nullptr;
  PointListDialog* hidden_dialog_ = nullptr;
  CentringPanel* centring_ = nullptr;
  LegendDialog* legend_dialog_ = nullptr;
  ResultView* result_view_ = nullptr;

  // Mouse state.
  QPoint mouse_;
  QPoint press_;
  bool pressed_ = false;
  bool dragging_legend_ = false;
  std::optional<std::size_t> moving_point_;
  std::optional<std::size_t> moving_text_;
  std::optional<std::size_t> selected_point_;
  std::optional<int> first_point_;  // P1 of a two-click operation, by index
};

}  // namespace lota::kpx
