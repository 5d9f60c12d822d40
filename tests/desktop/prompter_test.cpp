// The scripted prompter's queues and records, and the file dialog of the widget prompter: its
// mode per request, filters that ignore case, "*.*" for every file, and a create picker that
// neither asks before an existing file nor touches it.
#include "desktop/prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include "test_support.h"

namespace lota::desktop {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// The scripted prompter takes each answer from the queue for its kind. Once that queue is empty it
// gives the default: No, an empty list or an empty string. It then adds "Kind: text" to
// unexpected. Every call is recorded, answered or not.
TEST(ScriptedPrompter, AnswersFromItsQueuesInOrderAndRecordsWhatWasAskedBeyondThem) {
  ScriptedPrompter p;
  p.AnswerQuestions({true, false});
  p.AnswerFiles({QStringLiteral("/p/a.RLF"), QStringLiteral("/p/b.RLF")});
  // An empty list is a queued answer in its own right. The second ChooseFiles takes it as a
  // cancel, so that call is not listed as unexpected.
  p.AnswerFiles({});
  p.AnswerDirectory(QStringLiteral("/p"));

  EXPECT_TRUE(p.Question(QStringLiteral("LOTAWIN"), QStringLiteral("Erste?")));
  EXPECT_FALSE(p.Question(QStringLiteral("LOTAWIN"), QStringLiteral("Zweite?")));
  // The question's text, not its title, is what both questions and unexpected record.
  EXPECT_FALSE(p.Question(QStringLiteral("LOTAWIN"), QStringLiteral("Dritte?")));  // nothing queued: No
  EXPECT_EQ(p.questions, (QStringList{"Erste?", "Zweite?", "Dritte?"}));

  FileRequest request;
  request.title = QStringLiteral("Meßdaten");
  request.filter = QStringLiteral("Orvo Meßdaten (*.RLF)");
  request.mode = FileMode::kOpenMulti;
  EXPECT_EQ(p.ChooseFiles(request), (QStringList{"/p/a.RLF", "/p/b.RLF"}));
  EXPECT_TRUE(p.ChooseFiles(request).isEmpty());  // queued cancel
  // This third call finds the file queue empty and is recorded by the request's title, "Meßdaten".
  EXPECT_TRUE(p.ChooseFiles(request).isEmpty());  // nothing queued
  // All three requests are kept, including the one that got the queued cancel and the one that
  // found nothing queued.
  ASSERT_EQ(p.file_requests.size(), 3u);
  EXPECT_EQ(p.file_requests[0].filter, request.filter);
  EXPECT_EQ(p.file_requests[0].mode, FileMode::kOpenMulti);

  EXPECT_EQ(p.ChooseDirectory(QStringLiteral("Projekt"), QStringLiteral("/start")), QStringLiteral("/p"));
  // Only one directory was queued, so this call returns an empty string and is logged as
  // unexpected.
  EXPECT_EQ(p.ChooseDirectory(QStringLiteral("Projekt"), QString()), QString());
  ASSERT_EQ(p.directory_requests.size(), 2u);
  EXPECT_EQ(p.directory_requests[0].start_dir, QStringLiteral("/start"));

  // Messages are only recorded. No queue is consulted, and none of them ever appears in
  // unexpected.
  p.Message(MessageKind::kError, QStringLiteral("LOTAWIN"), QStringLiteral("Fehler 2 in Modul LOTASORT"));
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].kind, MessageKind::kError);
  EXPECT_EQ(p.messages[0].text, QStringLiteral("Fehler 2 in Modul LOTASORT"));

  // Entries of different kinds appear in unexpected in the order the calls were made.
  EXPECT_EQ(p.unexpected,
            (QStringList{"Question: Dritte?", "ChooseFiles: Meßdaten", "ChooseDirectory: Projekt"}));
}

// Only kMustExist asks for an existing single file. kOpen takes any name, as kCreate does, but
// opens rather than saves. Every mode uses Qt's own widget dialog rather than the native one.
TEST(FileDialog, EachModeGetsItsDialogKind) {
  struct Case {
    FileMode mode;
    QFileDialog::FileMode file_mode;
    QFileDialog::AcceptMode accept_mode;
  };
  const Case cases[] = {
      {FileMode::kOpen, QFileDialog::AnyFile, QFileDialog::AcceptOpen},
      {FileMode::kOpenMulti, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen},
      {FileMode::kCreate, QFileDialog::AnyFile, QFileDialog::AcceptSave},
      {FileMode::kMustExist, QFileDialog::ExistingFile, QFileDialog::AcceptOpen},
  };
  for (const Case& c : cases) {
    FileRequest request;
    request.title = QStringLiteral("Datei");
    request.mode = c.mode;
    request.default_suffix = QStringLiteral("RLF");
    // A null parent is allowed here.
    const auto dialog = MakeFileDialog(nullptr, request);
    // Failures are labelled with the mode's numeric value, since the loop runs all four cases in
    // one test.
    SCOPED_TRACE(static_cast<int>(c.mode));
    EXPECT_EQ(dialog->fileMode(), c.file_mode);
    EXPECT_EQ(dialog->acceptMode(), c.accept_mode);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("RLF"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Datei"));
  }
}

// The names the dialog lists in `dir`, sorted.
QStringList ListedNames(QFileDialog& dialog, const QString& dir) {
  // Lists through the dialog's internal file system model. If no such model is found, the empty
  // list makes the caller's comparison fail.
  auto* model = dialog.findChild<QFileSystemModel*>();
  if (!model) return {};
  // The row count under this index stays 0 until the model has read the directory in the
  // background, hence the waiting helper below.
  const QModelIndex parent = model->index(dir);
  QStringList names;
  for (int row = 0; row < model->rowCount(parent); ++row) names << model->index(row, 0, parent).data().toString();
  // QString sorts case-sensitively, capitals first: "README" < "Y.Rlf" < "x.rlf" < "z.txt". The
  // expected lists in the tests are written in that order.
  names.sort();
  return names;
}

// The file system model reads the directory and applies a new filter in the background: waits
// (a few seconds at most) until the dialog lists `expected`.
QStringList ListedNamesOnceSettled(QFileDialog& dialog, const QString& dir, const QStringList& expected) {
  // The wait's result is discarded. On a timeout the last listing is still returned, so the
  // caller's EXPECT_EQ shows what was actually listed.
  static_cast<void>(QTest::qWaitFor([&] { return ListedNames(dialog, dir) == expected; }, 5000));
  return ListedNames(dialog, dir);
}

TEST(FileDialog, FiltersMatchWithoutRegardToCaseAndAllFilesMeansEveryFile) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  // Two names differ from the filter's "*.RLF" only in case. "README" has no dot at all.
  for (const char* name : {"x.rlf", "Y.Rlf", "z.txt", "README"}) ASSERT_TRUE(WriteFile(dir / name, "1"));

  FileRequest request;
  request.start_dir = dir.path();
  request.filter = QStringLiteral("Orvo Meßdaten (*.RLF);;Alle Dateien (*.*)");
  const auto dialog = MakeFileDialog(nullptr, request);
  // ";;" separates the two filters of the request string.
  ASSERT_EQ(dialog->nameFilters().size(), 2);
  const QStringList rlf{"Y.Rlf", "x.rlf"};
  // The first filter is active from the start. It lists both .rlf names whatever their case, and
  // nothing else.
  EXPECT_EQ(ListedNamesOnceSettled(*dialog, dir.path(), rlf), rlf);

  // "*.*" must also list "README", which has no extension.
  dialog->selectNameFilter(dialog->nameFilters()[1]);
  const QStringList all{"README", "Y.Rlf", "x.rlf", "z.txt"};
  EXPECT_EQ(ListedNamesOnceSettled(*dialog, dir.path(), all), all);
}

// Accepts the file dialog that is about to run with `name` typed in; a message box that the
// dialog opens (an overwrite question) is recorded and closed.
void AcceptFileDialogWith(const QString& name, QStringList* boxes) {
  // A zero timer fires only once an event loop runs. Here that is the modal loop that ChooseFiles
  // starts afterwards, so this helper must be called before ChooseFiles.
  QTimer::singleShot(0, [name, boxes] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      ADD_FAILURE() << "no file dialog";
      // Closing whatever other modal window is open ends its loop, so a failing test does not
      // hang.
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
      return;
    }
    // The name is typed without a suffix. The request's default suffix is appended to it.
    dialog->selectFile(name);
    // This timer runs inside the loop of any message box that accept opens. With the dialog as
    // context, it is dropped if the dialog is gone first.
    QTimer::singleShot(0, dialog, [boxes] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        *boxes << box->text();
        // Rejecting answers an overwrite question with no, so the accept would not go through.
        box->reject();
      }
    });
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, which checks the name
  });
}

TEST(WidgetPrompter, CreatePickerTakesAnExistingFileWithoutQuestionAndLeavesItAlone) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(WriteFile(dir / "alt.RLF", "Inhalt"));
  WidgetPrompter prompter(nullptr);
  FileRequest request;
  request.title = QStringLiteral("Meßdaten anlegen");
  request.start_dir = dir.path();
  request.filter = QStringLiteral("Orvo Meßdaten (*.RLF)");
  request.mode = FileMode::kCreate;
  request.default_suffix = QStringLiteral("RLF");

  QStringList boxes;
  // "alt" plus the default suffix RLF names the file that already exists.
  AcceptFileDialogWith(QStringLiteral("alt"), &boxes);
  EXPECT_EQ(prompter.ChooseFiles(request), QStringList{dir / "alt.RLF"});
  // No box may have appeared, not even one that was rejected.
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
  EXPECT_EQ(ReadFile(dir / "alt.RLF"), QByteArray("Inhalt"));

  // The same box list is reused. It is still empty after the first round.
  AcceptFileDialogWith(QStringLiteral("neu"), &boxes);
  EXPECT_EQ(prompter.ChooseFiles(request), QStringList{dir / "neu.RLF"});
  // The create picker returns only a name and does not create the file.
  EXPECT_FALSE(QFile::exists(dir / "neu.RLF"));
}

TEST(WidgetPrompter, QuestionIsTrueForYesOnly) {
  WidgetPrompter prompter(nullptr);
  // Each round queues a timer that clicks one button in the modal box that Question opens.
  for (const auto button : {QMessageBox::Yes, QMessageBox::No}) {
    QTimer::singleShot(0, [button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // A missing box or button counts as a failure, and the open modal is closed so Question
      // returns.
      if (!box || !box->button(button)) {
        ADD_FAILURE() << "no message box with the button";
        if (QWidget* other = QApplication::activeModalWidget()) other->close();
        return;
      }
      box->button(button)->click();
    });
    EXPECT_EQ(prompter.Question(QStringLiteral("LOTAWIN"), QStringLiteral("Projekt speichern?")),
              button == QMessageBox::Yes);
  }
}

}  // namespace
}  // namespace lota::desktop
