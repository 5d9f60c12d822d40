// Renders the windows of the network plot offscreen into PNG files (docs/screenshots/ in the
// source tree): kpx_screenshots <directory>. Shows the demo project; the settings are kept in a
// throw-away file, nothing of the user's is read or written.
#include <QApplication>
#include <QCheckBox>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "desktop/prompter.h"
#include "desktop/screenshot.h"
#include "kpx/dialogs.h"
#include "main_window.h"
#include "plot_dialogs.h"

int main(int argc, char** argv) {
  // Exactly one argument, the output directory, is accepted; anything else prints the usage and
  // exits with 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: kpx_screenshots DIRECTORY\n");
    return 2;
  }
  // This is set before the application object exists because Qt picks its platform plugin during
  // construction; the offscreen plugin needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  // The temporary directory and the INI file in it are removed when `scratch` goes out of scope at
  // the end of `main`.
  QTemporaryDir scratch;
  QSettings store(scratch.filePath(QStringLiteral("KPXINI.ini")), QSettings::IniFormat);
  lota::desktop::ScriptedPrompter prompter;
  lota::kpx::KpxEnvironment env;
  env.prompter = &prompter;
  env.store = &store;

  bool ok = true;
  // `SaveScreenshot` is evaluated before `&& ok`, so every shot is still attempted after one
  // fails, while `ok` stays false from then on and makes the exit code 1.
  const auto save = [&](QWidget* widget, const char* name) {
    ok = lota::desktop::SaveScreenshot(widget, out + QLatin1Char('/') + QLatin1String(name)) && ok;
  };
  lota::kpx::KpxWindow window(env);
  window.resize(1500, 900);
  window.show();
  // Pending show and layout events are processed before the project is opened and the window is
  // captured.
  QApplication::processEvents();
  // If the demo project cannot be opened, the program exits with 1 before writing any file.
  if (!window.Open(std::filesystem::path(LOTA_DEMO_DIR) / "LOTA.EIN")) return 1;
  window.Switch(QStringLiteral("FL"))->setChecked(true);
  window.Switch(QStringLiteral("Lagegenauigkeit"))->setChecked(true);
  save(&window, "kpx_window.png");

  lota::kpx::Liste& list = window.List();
  {
    lota::kpx::BeobTypDialog* d = window.LineDialog();
    // The line dialog is preset from the last edge only when there is one; otherwise it is
    // captured as constructed.
    if (!list.Edges().empty()) d->SetValue(lota::kpx::FillFromEdge(list.Edges().back()));
    save(d, "kpx_beobachtungstyp.png");
  }
  {
    lota::kpx::PunktartDialog* d = window.PointDialog();
    if (!list.Points().empty()) d->Fill(list, list.Points().size() - 1, window.Settings());
    save(d, "kpx_punktart.png");
  }
  {
    lota::kpx::SettingsDialog d(window.Settings(), QStringLiteral("1.5"), prompter);
    // `d` lives on the stack, so delete-on-close is switched off to keep a close from deleting it;
    // it is destroyed at the end of the block.
    d.setAttribute(Qt::WA_DeleteOnClose, false);
    save(&d, "kpx_einstellungen.png");
  }
  {
    window.Legend()->Fill(list);
    save(window.Legend(), "kpx_legendentext.png");
  }
  {
    lota::kpx::PointListDialog* hide = window.HideDialog();
    std::vector<std::string> numbers;
    // The numbers are the `Aus` field of every text, sorted; the same list also fills the centring
    // panel below.
    for (const auto& t : list.Texts()) numbers.push_back(t.Aus);
    lota::kpx::SortNumbers(numbers);
    hide->SetNumbers(numbers);
    save(hide, "kpx_punkte_verstecken.png");
    // After the hide dialog is captured, the first two numbers are selected and passed to
    // `on_action` through `Act()`, so the list of hidden numbers read next can hold entries; with
    // fewer than two numbers this step is skipped.
    if (numbers.size() >= 2) {
      hide->Select({numbers[0], numbers[1]});
      hide->Act();
    }
    window.HiddenDialog()->SetNumbers(list.HiddenNumbers());
    save(window.HiddenDialog(), "kpx_versteckte_punkte.png");
    lota::kpx::CentringPanel* c = window.Centring();
    c->SetNumbers(numbers);
    save(c, "kpx_punktzentrierung.png");
  }
  return ok ? 0 : 1;
}
