// Scratch directories and environment settings for the desktop tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <ostream>
#include <utility>
#include <vector>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace lota::desktop::testing {

// A fresh directory whose path contains a blank, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir() : dir_(QDir::tempPath() + QStringLiteral("/desktop test.XXXXXX")) {}
  bool ok() const { return dir_.isValid(); }
  QString path() const { return dir_.path(); }
  QString operator/(const QString& name) const { return QDir(dir_.path()).filePath(name); }

 private:
  QTemporaryDir dir_;
};

// Sets (a value) or unsets (nullopt) environment variables for its lifetime and restores them.
class EnvironmentScope {
 public:
  explicit EnvironmentScope(const std::vector<std::pair<const char*, std::optional<QByteArray>>>& values) {
    for (const auto& [name, value] : values) {
      saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                                : std::nullopt);
      Apply(name, value);
    }
  }
  ~EnvironmentScope() {
    for (const auto& [name, value] : saved_) Apply(name, value);
  }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

 private:
  static void Apply(const char* name, const std::optional<QByteArray>& value) {
    if (value) qputenv(name, *value);
    else qunsetenv(name);
  }
  std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A shell script `path` with `body` after the #! line, executable.
inline bool WriteScript(const QString& path, const QByteArray& body) {
  if (!WriteFile(path, "#!/bin/sh\n" + body)) return false;
  return QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                         QFileDevice::ExeOther);
}

}  // namespace lota::desktop::testing
