// One running instance of a desktop program per user: a later start asks the running one to raise
// its window and ends.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QWidget;

namespace lota::desktop {

// Start() connects to the local server `name`, placed under $XDG_RUNTIME_DIR when that is set,
// else named "<name>-<uid>" in Qt's default place for local sockets. When another instance
// answers, it sends "raise" and returns false: the caller exits with 0. Otherwise it removes a
// stale server left by an instance that ended without cleaning up (QLocalServer::removeServer),
// listens and returns true; a "raise" from a later start emits RaiseRequested. The check and the
// listening are done under a lock file next to the server, so that two starts at the same moment
// do not both become the running instance. When listening fails, Start() still returns true: the
// program then runs without the guard rather than not at all.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(const QString& name, QObject* parent = nullptr);
  ~SingleInstance() override;

  bool Start();

  // The server name Start() uses (a path when $XDG_RUNTIME_DIR is set).
  QString ServerName() const { return server_name_; }

 signals:
  void RaiseRequested();

 private:
  void Accept();

  QString server_name_;
  QLocalServer* server_ = nullptr;
};

// Brings `window` to the front: a minimised window is restored to its earlier state (a maximised
// one stays maximised), shown, raised and activated.
void RaiseWindow(QWidget* window);

}  // namespace lota::desktop
