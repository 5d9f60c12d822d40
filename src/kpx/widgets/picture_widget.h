// The picture area of the plot window. It holds the picture as a persistent QImage that the
// window builds with the renderer; painting only copies it. Mouse and size changes are handed to
// the window as signals, which applies them to the figure list and hands back a new image.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

namespace lota::kpx {

class PictureWidget : public QWidget {
  Q_OBJECT

 public:
  explicit PictureWidget(QWidget* parent = nullptr);

  void SetImage(QImage image);
  // The picture as shown; drawing into it (followed by update()) adds to what is on screen
  // until the next build.
  QImage& Image() { return image_; }
  const QImage& Image() const { return image_; }

 signals:
  void Resized(QSize size);
  void Pressed(QPoint position, Qt::MouseButton button);
  void Released(QPoint position, Qt::MouseButton button);
  void Moved(QPoint position);
  // A positive step when the wheel turns away from the user (up), negative towards (down).
  void Wheel(int step);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QImage image_;
};

}  // namespace lota::kpx
