// Renders the viewer offscreen on a table file into a PNG picture for the documentation:
//   lotatabl_screenshots <table file> <picture.png>
// docs/screenshots/lotatabl-kootable.png shows the KooTABLE.DB of the demo project.
#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <cstdio>

#include "desktop/prompter.h"
#include "desktop/screenshot.h"
#include "viewer_window.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lotatabl_screenshots TABLE_FILE PICTURE.png\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  lota::desktop::ScriptedPrompter prompter;
  lota::tabl::ViewerWindow window(prompter);
  window.resize(1000, 460);
  if (!window.Open(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "%s\n", window.StatusText().toLocal8Bit().constData());
    return 1;
  }
  window.View()->selectRow(2);
  if (!lota::desktop::SaveScreenshot(&window, QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "lotatabl_screenshots: %s cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
