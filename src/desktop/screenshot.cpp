/*
 * Renders a widget into a PNG file. A hidden widget is briefly shown off screen so that it is laid
 * out with a real size, then grabbed and hidden again. The image is written through QSaveFile, so
 * a failed write leaves any earlier file at the path as it was.
 */
#include "desktop/screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QImageWriter>
#include <QLayout>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

namespace lota::desktop {

bool SaveScreenshot(QWidget* widget, const QString& path) {
  if (!widget || path.isEmpty()) return false;
  const QFileInfo target(path);
  // mkpath also succeeds when the folder exists; a failure returns before the widget is touched.
  if (!QDir().mkpath(target.absolutePath())) return false;

  const bool was_hidden = !widget->isVisible();
  // The caller's own setting is remembered so that it can be put back afterwards.
  const bool was_off_screen = widget->testAttribute(Qt::WA_DontShowOnScreen);
  if (was_hidden) {
    widget->setAttribute(Qt::WA_DontShowOnScreen, true);
    widget->show();
  }
  widget->ensurePolished();
  if (widget->layout()) widget->layout()->activate();
  // Layout requests and resizes queued by show() take effect before the picture is taken.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::sendPostedEvents();
  const QPixmap picture = widget->grab();
  if (was_hidden) {
    widget->hide();
    widget->setAttribute(Qt::WA_DontShowOnScreen, was_off_screen);
  }
  // Checked only after the widget is restored, so a failed grab does not leave it shown.
  if (picture.isNull()) return false;

  QSaveFile file(target.absoluteFilePath());
  if (!file.open(QIODevice::WriteOnly)) return false;
  QImageWriter writer(&file, "png");
  if (!writer.write(picture.toImage())) {
    // Drops the temporary file, so a partly written picture never replaces the target.
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace lota::desktop
