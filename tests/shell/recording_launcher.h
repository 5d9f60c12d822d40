// A launcher for the window tests that records what would have been started or opened.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

#include "desktop/editor.h"

namespace lota::shell::testing {

class RecordingLauncher : public desktop::Launcher {
 public:
  struct Start {
    QString program;
    QStringList args;
    QString working_dir;
  };
  bool StartDetached(const QString& program, const QStringList& args,
                     const QString& working_dir) override {
    starts.push_back({program, args, working_dir});
    return true;
  }
  bool OpenUrl(const QUrl& url) override {
    urls.push_back(url);
    return true;
  }
  std::vector<Start> starts;
  std::vector<QUrl> urls;
};

}  // namespace lota::shell::testing
