// A picture of a widget that was never shown: the file appears in a folder made for it, holds what
// the widget draws at its size, and the widget is hidden again.
#include "desktop/screenshot.h"

#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "test_support.h"

namespace lota::desktop {
namespace {

using testing::ScratchDir;

TEST(Screenshot, HiddenWidgetIsLaidOutAndSavedAsPng) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  QWidget widget;
  widget.setAutoFillBackground(true);
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, Qt::red);
  widget.setPalette(palette);
  auto* layout = new QVBoxLayout(&widget);
  layout->addWidget(new QLabel(QStringLiteral("Netzausgleichung"), &widget));
  layout->addWidget(new QLabel(QStringLiteral("Durchgang 1: LOTAEIN"), &widget));

  const QString path = dir / "bilder/neuer ordner/fenster.png";
  ASSERT_TRUE(SaveScreenshot(&widget, path));
  EXPECT_FALSE(widget.isVisible());

  const QImage image(path, "PNG");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), widget.size() * widget.devicePixelRatio());
  // Laid out: at least as large as the labels need.
  EXPECT_GE(image.width(), widget.sizeHint().width());
  EXPECT_GE(image.height(), widget.sizeHint().height());
  EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::red));

  EXPECT_FALSE(SaveScreenshot(nullptr, dir / "leer.png"));
}

}  // namespace
}  // namespace lota::desktop
