// The picture area: copies its image and reports mouse and size changes.
#include "picture_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

namespace lota::kpx {

// Mouse tracking makes move events arrive with no button held, so Moved also fires while the mouse
// only hovers.
PictureWidget::PictureWidget(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);  // the status bar follows the mouse without a button down
  // paintEvent covers every pixel of the dirty rectangle (white, then the image), so Qt does not
  // need to erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
  setMinimumSize(200, 150);
}

void PictureWidget::SetImage(QImage image) {
  image_ = std::move(image);
  update();
}

void PictureWidget::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect r = event->rect();
  // White goes first because the image can be smaller than the widget, for example after a resize
  // before the next build, or null; whatever it does not cover stays white.
  p.fillRect(r, Qt::white);
  p.drawImage(r.topLeft(), image_, r);
}

void PictureWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only sizes with both sides above zero are reported, so the window is never asked to build an
  // empty picture.
  if (event->size().width() > 0 && event->size().height() > 0) emit Resized(event->size());
}

void PictureWidget::mousePressEvent(QMouseEvent* event) {
  emit Pressed(event->position().toPoint(), event->button());
}

void PictureWidget::mouseReleaseEvent(QMouseEvent* event) {
  emit Released(event->position().toPoint(), event->button());
}

void PictureWidget::mouseMoveEvent(QMouseEvent* event) { emit Moved(event->position().toPoint()); }

void PictureWidget::wheelEvent(QWheelEvent* event) {
  const int dy = event->angleDelta().y();
  // Only the direction counts: any positive delta gives one step up and any negative one step
  // down, whatever its size. The event is accepted so it does not reach the parent.
  if (dy != 0) emit Wheel(dy > 0 ? 1 : -1);
  event->accept();
}

}  // namespace lota::kpx
