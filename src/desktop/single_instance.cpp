#include "desktop/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QWidget>

#include <unistd.h>

namespace lota::desktop {

namespace {

constexpr int kConnectMs = 1000;
constexpr int kLockMs = 5000;
const QByteArray kRaise = QByteArrayLiteral("raise\n");

QString ServerNameFor(const QString& name) {
  const QString runtime_dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime_dir.isEmpty()) return QDir(runtime_dir).filePath(name);
  return QStringLiteral("%1-%2").arg(name).arg(::getuid());
}

// Where the lock file of the server goes: next to the socket file.
QString LockFileFor(const QString& server_name) {
  if (QDir::isAbsolutePath(server_name)) return server_name + QStringLiteral(".lock");
  return QDir(QDir::tempPath()).filePath(server_name + QStringLiteral(".lock"));
}

bool AskRunningInstanceToRaise(const QString& server_name) {
  QLocalSocket socket;
  socket.connectToServer(server_name);
  if (!socket.waitForConnected(kConnectMs)) return false;
  socket.write(kRaise);
  socket.waitForBytesWritten(kConnectMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectMs);
  return true;
}

}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), server_name_(ServerNameFor(name)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Start() {
  if (server_) return true;
  QLockFile lock(LockFileFor(server_name_));
  // Without the lock (a full disk, a foreign lock that never goes) the check is done all the same.
  const bool locked = lock.tryLock(kLockMs);

  if (AskRunningInstanceToRaise(server_name_)) return false;

  // A socket file without a listener is what a crashed instance leaves behind; listen() would fail
  // on it.
  QLocalServer::removeServer(server_name_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
  server_->listen(server_name_);
  if (locked) lock.unlock();
  return true;
}

void SingleInstance::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // One line per request; a start that vanished half-way leaves nothing to act on.
    const auto read = [this, socket] {
      while (socket->canReadLine()) {
        if (socket->readLine() == kRaise) emit RaiseRequested();
      }
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    read();
  }
}

void RaiseWindow(QWidget* window) {
  if (!window) return;
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace lota::desktop
