// The shell's main window: the menu of the suite on one of its two surfaces (VIRN, LOTA), the
// current project, and the handlers that run a menu entry.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QSettings>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "chainrun/chain.h"
#include "desktop/background_run.h"
#include "desktop/editor.h"
#include "desktop/prompter.h"
#include "shell/menu.h"
#include "shell/settings.h"

class QMenu;
class QAction;

namespace lota::shell {

namespace fs = std::filesystem;

// Where the shell finds its programs, tables and settings, and how it asks and starts things.
struct ShellEnvironment {
  fs::path program_dir;  // the suite's programs, the templates, shipped data
  fs::path data_dir;     // the project tables, EDM.KST (created when missing)
  fs::path doc_dir;      // the bundled documentation (README.md, docs/)
  desktop::Prompter* prompter = nullptr;
  desktop::Launcher* launcher = nullptr;
  QSettings* settings = nullptr;
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(const ShellEnvironment& environment, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The checks that run whenever the window becomes active: the project tables (created from
  // their templates when missing; the program ends when that fails), menus and caption for the
  // surface and the project. False when the window closes because the tables cannot be made.
  bool Refresh();

  int ProjectNumber() const { return project_number_; }
  const fs::path& ProjectDirectory() const { return project_dir_; }
  // The number and directory change together (the project dialog confirms both).
  void SetProject(int number, const fs::path& dir);
  Surface CurrentSurface() const;
  const ShellSettings& Settings() const { return settings_; }

  // Runs the menu entry `id` as a click would.
  void Trigger(const std::string& id);
  QAction* Action(const std::string& id) const;
  QMenu* TopMenu(const std::string& caption) const;

  // The processing chain for the current project on a worker thread, with progress; the window is
  // disabled meanwhile. Failures are shown (the listing first where the chain says so). Returns
  // the result; nothing runs while another run is active.
  chainrun::ChainResult RunChain();
  // One outside program, started and waited for on the same worker thread, with progress.
  chainrun::StartResult RunProgram(const QString& caption, const fs::path& program,
                                   const std::vector<std::string>& args,
                                   const fs::path& working_dir);
  bool Busy() const;

  // How a listing is shown in the text window (replaceable in tests).
  std::function<void(const QString& caption, const QString& text)> show_text;
  // How the dialogs are shown (replaceable in tests): project dialog, project list, settings.
  std::function<void()> open_project_dialog;
  std::function<void()> open_project_list;
  std::function<void()> open_settings;
  std::function<void()> open_parameter_dialog;

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void Run(const MenuEntry& entry);
  void RunPickAndEdit(const MenuEntry& entry);
  void RunWait(const MenuEntry& entry);
  void RunDetached(const MenuEntry& entry);
  void RunTivex(const MenuEntry& entry);
  void RunSetMeans(const MenuEntry& entry);
  void RunTapeMeasures(const MenuEntry& entry);
  // The exchange files made from a coordinate list: QZVERM, ALK, EDBS.
  void RunExport(const MenuEntry& entry);
  void RunNewBeb(const MenuEntry& entry);
  void RunBebReferences(const MenuEntry& entry);
  QStringList Pick(const MenuEntry& entry);
  void Edit(const fs::path& document);
  void EditFixed(const MenuEntry& entry);
  void OpenDocumentation(const char* name);
  void ShowProjectDialog();
  void ShowProjectList();
  void ShowSettings();
  void ShowParameterDialog();
  void ShowPrinterSetup();
  void ShowAbout();
  void Error(const QString& text);
  void Information(const QString& text);

  ShellEnvironment env_;
  ShellSettings settings_;
  int project_number_ = 0;
  fs::path project_dir_;
  std::map<std::string, QAction*> actions_;
  std::map<std::string, QMenu*> menus_;
  QLabel* logo_ = nullptr;
  QLabel* footer_ = nullptr;
  desktop::BackgroundRun* background_ = nullptr;
  bool closing_for_good_ = false;
};

}  // namespace lota::shell
