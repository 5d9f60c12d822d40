// The window of the coordinate tools: the files of a job on the sheet "Dateien", the protocol with
// its red lines on "Protokoll", the plan lines on "Hilfe". The computing is the logic library's
// job (RunJob, WriteOutputs); the window only gathers the files and shows the results.
#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <filesystem>
#include <optional>

#include "lotapost/job.h"
#include "lotapost/settings.h"

class QButtonGroup;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QPlainTextEdit;
class QAction;
class QPushButton;

namespace lota::desktop {
class Prompter;
class Launcher;
}  // namespace lota::desktop

namespace lota::lotapost {

struct WindowEnvironment {
  desktop::Prompter* prompter = nullptr;
  desktop::Launcher* launcher = nullptr;
  std::filesystem::path settings_file;  // LOTAPOST.PAR in the user's config directory
  std::filesystem::path program_dir;    // the seed settings file, lotatabl, an editor
  QString version;                      // "1.0.0.0"
};

class LotaPostWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Reads the settings once, before the window is first shown.
  explicit LotaPostWindow(const WindowEnvironment& env, QWidget* parent = nullptr);

  // The toolbar's and the sheet's commands.
  void Compute();            // "Rechnen"
  void Generate();           // "Erzeugen"
  void ShowResultTable();    // "Ergebnistabelle aufrufen"
  void BrowsePlan();
  void BrowseControlPoints();
  void OpenProtocolFile();   // double-click on the protocol
  // Writes the settings (also done when the window closes); false when they could not be saved.
  bool SaveSettings();

  // For tests and pictures.
  QLineEdit* PlanField() const { return plan_edit_; }
  QLineEdit* ControlPointsField() const { return control_edit_; }
  QLineEdit* OutputField() const { return output_edit_; }
  QLineEdit* DescriptionField() const { return description_edit_; }
  QSpinBox* ClassField() const { return lgs_spin_; }
  QButtonGroup* InputTypes() const { return input_types_; }
  QButtonGroup* OutputTypes() const { return output_types_; }
  QPlainTextEdit* Protocol() const { return protocol_; }
  QTabWidget* Sheets() const { return sheets_; }
  QAction* ComputeAction() const { return compute_action_; }
  QPushButton* GenerateButton() const { return generate_button_; }
  const std::filesystem::path& WorkingDirectory() const { return work_dir_; }
  const Settings& CurrentSettings();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* MakeFilesSheet();
  QWidget* MakeHelpSheet();
  void ApplySettings();
  void ShowProtocol(const std::vector<ProtocolLine>& lines);
  void UpdateOutputField();
  void Tell(const QString& text);
  void OpenInEditor(const QString& file);

  WindowEnvironment env_;
  IniFile ini_;
  Settings settings_;
  // The one working directory: the control-point file's directory when it is chosen or read, the
  // plan's directory at the end of a run. Every relative name is taken against it.
  std::filesystem::path work_dir_;
  std::optional<RunResult> last_run_;

  QTabWidget* sheets_ = nullptr;
  QLineEdit* plan_edit_ = nullptr;
  QLineEdit* control_edit_ = nullptr;
  QLineEdit* output_edit_ = nullptr;
  QLineEdit* description_edit_ = nullptr;
  QSpinBox* lgs_spin_ = nullptr;
  QButtonGroup* input_types_ = nullptr;
  QButtonGroup* output_types_ = nullptr;
  QPlainTextEdit* protocol_ = nullptr;
  QAction* compute_action_ = nullptr;
  QPushButton* generate_button_ = nullptr;
};

}  // namespace lota::lotapost
