// Pictures of widgets, for the documentation and for checks of a layout without a screen.
#pragma once

#include <QString>

class QWidget;

namespace lota::desktop {

// Saves a PNG picture of `widget` to `path`, creating its folder. A hidden widget is polished,
// laid out and shown without reaching the screen for the picture, and hidden again afterwards.
// The file is written completely or not at all. False when nothing could be saved.
bool SaveScreenshot(QWidget* widget, const QString& path);

}  // namespace lota::desktop
