// The main of GoogleTest suites that need a QApplication (widgets, event loops, local sockets).
// Without QT_QPA_PLATFORM in the environment the offscreen platform is used, so the suites run
// without a display, also when their tests are listed at build time.
#include <QApplication>
#include <QByteArray>

#include <clocale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  QApplication app(argc, argv);
  // QApplication takes over the user's locale; numbers printed by the code under test must keep
  // the decimal point.
  std::setlocale(LC_NUMERIC, "C");
  return RUN_ALL_TESTS();
}
