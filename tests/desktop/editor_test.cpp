// Finding the editor a setting names, and opening a document with it or else with the desktop's
// default application: the document is always the one argument, whatever characters the names
// hold, and a missing document opens nothing.
#include "desktop/editor.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace lota::desktop {
namespace {

using testing::EnvironmentScope;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;
using testing::WriteScript;

// Records each start and URL instead of launching anything. start_result decides what
// StartDetached reports; OpenUrl always succeeds.
class RecordingLauncher : public Launcher {
 public:
  struct Start {
    QString program;
    QStringList args;
    QString working_dir;
  };
  bool StartDetached(const QString& program, const QStringList& args, const QString& working_dir) override {
    starts.push_back({program, args, working_dir});
    return start_result;
  }
  bool OpenUrl(const QUrl& url) override {
    urls.push_back(url);
    return true;
  }
  bool start_result = true;
  std::vector<Start> starts;
  std::vector<QUrl> urls;
};

class Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    ASSERT_TRUE(QDir().mkpath(programs_));
    ASSERT_TRUE(QDir().mkpath(project_));
    // The document exists with some content, so it counts as found and readable.
    ASSERT_TRUE(WriteFile(document_, "$NT 2 0 0 1 1 0\r\n"));
  }

  ScratchDir scratch_;
  // Blanks, quotes and shell syntax in every name: nothing may pass through a shell or be split.
  const QString programs_ = scratch_ / QStringLiteral("prog 'x' \"y\" $(x);");
  const QString project_ = scratch_ / QStringLiteral("mein projekt $(x);");
  // The document lies inside the project directory, so a bare file name resolves against project_.
  const QString document_ = project_ + QStringLiteral("/LOTA \"1\" 'a' $(x);.EIN");
};

TEST_F(Editor, FindsTheProgramTheSettingNames) {
  // Only the scratch directory is searched for programs by name.
  EnvironmentScope path({{"PATH", (scratch_ / "bin").toLocal8Bit()}});
  // The bin directory and its kpxedit make a same-named program exist both on PATH and in the
  // program directory.
  ASSERT_TRUE(QDir().mkpath(scratch_ / "bin"));
  ASSERT_TRUE(WriteScript(programs_ + "/LOTAEdit.EXE", "exit 0\n"));
  ASSERT_TRUE(WriteScript(programs_ + "/kpxedit", "exit 0\n"));
  ASSERT_TRUE(WriteScript(scratch_ / "bin/kpxedit", "exit 0\n"));
  // A file without execute permission, which must not be taken for an editor.
  ASSERT_TRUE(WriteFile(programs_ + "/notes", "not a program"));
  const QString weird = programs_ + QStringLiteral("/ed \"it\" 'x' $(x);");
  ASSERT_TRUE(WriteScript(weird, "exit 0\n"));

  struct Case {
    QString setting;
    QString found;
  };
  const Case cases[] = {
      {weird, weird},                                          // a path, as it is
      {QStringLiteral("lotaedit"), programs_ + "/LOTAEdit.EXE"},  // case and ".exe" do not matter
      {QStringLiteral("LOTAEDIT.exe"), programs_ + "/LOTAEdit.EXE"},
      {QStringLiteral("kpxedit"), scratch_ / "bin/kpxedit"},   // PATH before the program directory
      {QStringLiteral("notes"), QString()},                   // not executable
      {programs_ + "/missing", QString()},
      {QStringLiteral("  "), QString()},
      {QString(), QString()},
  };
  for (const Case& c : cases) {
    // The setting is streamed, so a failing case can be told apart.
    EXPECT_EQ(FindEditor(c.setting, programs_), c.found) << c.setting.toStdString();
  }
}

TEST_F(Editor, StartsTheEditorWithTheDocumentAsItsOnlyArgument) {
  const QString editor = programs_ + QStringLiteral("/ed \"it\" 'x' $(x);");
  ASSERT_TRUE(WriteScript(editor, "exit 0\n"));
  RecordingLauncher launcher;
  // Started through the launcher, not through a shell.
  EXPECT_EQ(OpenInEditor(launcher, editor, programs_, document_, project_), kOpened);
  ASSERT_EQ(launcher.starts.size(), 1u);
  EXPECT_EQ(launcher.starts[0].program, editor);
  // One argument, the document path unchanged, blanks and quotes included.
  EXPECT_EQ(launcher.starts[0].args, QStringList{document_});
  EXPECT_EQ(launcher.starts[0].working_dir, project_);
  EXPECT_TRUE(launcher.urls.empty());

  // Without a document the editor starts on its own.
  EXPECT_EQ(OpenInEditor(launcher, editor, programs_, QString()), kOpened);
  ASSERT_EQ(launcher.starts.size(), 2u);
  EXPECT_TRUE(launcher.starts[1].args.isEmpty());
}

TEST_F(Editor, FallsBackToTheDefaultApplicationWhenThereIsNoEditor) {
  const QString editor = programs_ + "/lotaedit";
  ASSERT_TRUE(WriteScript(editor, "exit 0\n"));
  const QUrl url = QUrl::fromLocalFile(document_);

  struct Case {
    const char* why;
    QString setting;
    bool start_result;
    size_t starts;
  };
  const Case cases[] = {
      {"empty setting", QString(), true, 0},
      {"editor not found", QStringLiteral("/no/such/editor"), true, 0},
      {"editor does not start", editor, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RecordingLauncher launcher;
    launcher.start_result = c.start_result;
    // Every case still ends kOpened, because the document is then opened through its file URL.
    EXPECT_EQ(OpenInEditor(launcher, c.setting, programs_, document_), kOpened);
    // An editor that fails to start is tried exactly once before the fallback.
    EXPECT_EQ(launcher.starts.size(), c.starts);
    EXPECT_EQ(launcher.urls, std::vector<QUrl>{url});
  }

  // A relative document is the working directory's.
  RecordingLauncher launcher;
  // A bare file name with project_ as working directory gives the same URL as the full path.
  EXPECT_EQ(OpenInEditor(launcher, QString(), programs_, QFileInfo(document_).fileName(), project_), kOpened);
  EXPECT_EQ(launcher.urls, std::vector<QUrl>{url});
}

TEST_F(Editor, MissingDocumentOrNoWayToOpenItOpensNothing) {
  const QString editor = programs_ + "/lotaedit";
  ASSERT_TRUE(WriteScript(editor, "exit 0\n"));
  RecordingLauncher launcher;
  // A document that does not exist, or a directory, gives kNotFound without starting anything.
  EXPECT_EQ(OpenInEditor(launcher, editor, programs_, project_ + "/LOTA.NDA"), kNotFound);
  EXPECT_EQ(OpenInEditor(launcher, editor, programs_, project_), kNotFound);  // a directory
  // No editor and no document also gives kNotFound.
  EXPECT_EQ(OpenInEditor(launcher, QString(), programs_, QString()), kNotFound);
  EXPECT_TRUE(launcher.starts.empty());
  EXPECT_TRUE(launcher.urls.empty());
}

TEST_F(Editor, UnreadableDocumentIsNoAccess) {
  // Skipped for root, which can read the file despite the permissions.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  // Owner write only: the document exists but cannot be read, so the result is kNoAccess, not
  // kNotFound.
  ASSERT_TRUE(QFile::setPermissions(document_, QFileDevice::WriteOwner));
  RecordingLauncher launcher;
  EXPECT_EQ(OpenInEditor(launcher, QString(), programs_, document_), kNoAccess);
  EXPECT_TRUE(launcher.urls.empty());
}

// The real launcher hands the arguments over as they are.
TEST_F(Editor, SystemLauncherPassesTheDocumentUnchanged) {
  const QString editor = programs_ + QStringLiteral("/ed \"it\" 'x' $(x);");
  // The script writes the argument count, the first argument and the working directory to a
  // temporary file, then renames it, so ARGS only appears once complete.
  ASSERT_TRUE(WriteScript(editor, "printf '%s|%s|%s' \"$#\" \"$1\" \"$(pwd)\" > ARGS.tmp && mv ARGS.tmp ARGS\n"));
  SystemLauncher launcher;
  ASSERT_EQ(OpenInEditor(launcher, editor, programs_, document_, project_), kOpened);
  const QString record = project_ + "/ARGS";
  // The editor runs detached, so the test polls for up to 10 s for its record.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, 10000));
  // Exactly one argument, the document unchanged, and project_ as the working directory.
  EXPECT_EQ(QString::fromLocal8Bit(ReadFile(record)), QStringLiteral("1|") + document_ + "|" + project_);
}

}  // namespace
}  // namespace lota::desktop
