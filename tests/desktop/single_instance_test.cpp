// One instance per user: a second start hands over to the first, with and without a runtime
// directory; a socket left by an instance that died is no obstacle; raising a minimised window.
#include "desktop/single_instance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUuid>
#include <QWidget>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "test_support.h"

namespace lota::desktop {
namespace {

using testing::EnvironmentScope;
using testing::ScratchDir;

// Eight characters of a random UUID keep the socket names of separate runs and tests apart.
QString UniqueName() {
  return QStringLiteral("lota-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

TEST(SingleInstance, LaterStartAsksTheFirstToRaiseAndEnds) {
  ScratchDir runtime;
  ASSERT_TRUE(runtime.ok());
  for (const bool with_runtime_dir : {true, false}) {
    SCOPED_TRACE(with_runtime_dir ? "XDG_RUNTIME_DIR set" : "XDG_RUNTIME_DIR unset");
    // The scope ends with each iteration, which restores the variable. nullopt unsets it for the
    // second round.
    EnvironmentScope env({{"XDG_RUNTIME_DIR", with_runtime_dir ? std::optional<QByteArray>(runtime.path().toLocal8Bit())
                                                                : std::nullopt}});
    const QString name = UniqueName();
    // Both instances are built before either starts. ServerName is already known at construction.
    SingleInstance first(name);
    SingleInstance second(name);
    if (with_runtime_dir) {
      EXPECT_EQ(first.ServerName(), runtime / name);
    } else {
      // Without a runtime directory, the server name must at least contain the user's numeric id.
      EXPECT_TRUE(first.ServerName().contains(QString::number(::getuid()))) << first.ServerName().toStdString();
    }
    QSignalSpy raised(&first, &SingleInstance::RaiseRequested);
    // The first Start listens and returns true. With a runtime directory, this creates the socket
    // file there.
    ASSERT_TRUE(first.Start());
    if (with_runtime_dir) {
      EXPECT_TRUE(QFileInfo::exists(runtime / name));
    }
    // The second Start returns false. The first instance's signal arrives through the event loop,
    // hence the wait of up to 5 s, and it must fire exactly once.
    EXPECT_FALSE(second.Start());
    EXPECT_TRUE(raised.wait(5000));
    EXPECT_EQ(raised.count(), 1);
  }
}

TEST(SingleInstance, SocketLeftByADeadInstanceIsReplaced) {
  ScratchDir runtime;
  ASSERT_TRUE(runtime.ok());
  EnvironmentScope env({{"XDG_RUNTIME_DIR", runtime.path().toLocal8Bit()}});
  const QString name = UniqueName();

  // A socket file nobody listens on any more.
  const QByteArray path = (runtime / name).toLocal8Bit();
  // Binding a Unix socket creates its file. Closing it without unlinking leaves a file that no one
  // listens on.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path plus its terminating zero must fit. The zero-initialised address supplies that zero.
  ASSERT_LT(static_cast<size_t>(path.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(QFileInfo::exists(runtime / name));

  SingleInstance first(name);
  QSignalSpy raised(&first, &SingleInstance::RaiseRequested);
  // Start succeeds despite the leftover file, and the second instance still reaches the first.
  ASSERT_TRUE(first.Start());
  SingleInstance second(name);
  EXPECT_FALSE(second.Start());
  EXPECT_TRUE(raised.wait(5000));
}

TEST(RaiseWindow, RestoresAMinimisedWindowToItsEarlierState) {
  QWidget window;
  // Maximised before minimised, so that restoring must bring back the maximised state, not a
  // normal one.
  window.showMaximized();
  window.showMinimized();
  ASSERT_TRUE(window.isMinimized());
  RaiseWindow(&window);
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isMaximized());
  EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace lota::desktop
