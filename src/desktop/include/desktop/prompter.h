// Everything modal the desktop programs ask or tell the user goes through a Prompter, so that the
// same code runs with real dialogs (WidgetPrompter) and headless, answered from a script
// (ScriptedPrompter).
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <initializer_list>
#include <memory>
#include <vector>

class QFileDialog;
class QWidget;

namespace lota::desktop {

enum class MessageKind { kInformation, kWarning, kError };

// kOpen: an open dialog; a name that does not exist may be typed in.
// kOpenMulti: an open dialog for one or more existing files.
// kCreate: a save-style dialog that neither asks "overwrite?" nor touches any file; the caller
//          creates a missing file.
// kMustExist: an open dialog for one existing file.
enum class FileMode { kOpen, kOpenMulti, kCreate, kMustExist };

struct FileRequest {
  QString title;
  QString start_dir;        // empty: the dialog's default
  QString filter;           // Qt form: "Orvo Meßdaten (*.RLF);;Alle Dateien (*.*)"
  FileMode mode = FileMode::kOpen;
  QString default_suffix;   // set on the dialog (create pickers), without dot
  QString proposed_file;    // a file the dialog starts with selected (full path), or empty
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual void Message(MessageKind kind, const QString& caption, const QString& text) = 0;
  virtual bool Question(const QString& caption, const QString& text) = 0;  // Yes = true
  virtual QStringList ChooseFiles(const FileRequest& request) = 0;  // empty = cancelled
  virtual QString ChooseDirectory(const QString& title, const QString& start_dir) = 0;  // "" = cancelled
};

// Message boxes (OK for messages, Yes/No for questions) and Qt's own, non-native file dialog.
// The dialog's name filters match without regard to case ("*.RLF" shows x.rlf), and the pattern
// "*.*" matches every file, also one without a dot in its name.
class WidgetPrompter : public Prompter {
 public:
  explicit WidgetPrompter(QWidget* parent);
  void Message(MessageKind kind, const QString& caption, const QString& text) override;
  bool Question(const QString& caption, const QString& text) override;
  QStringList ChooseFiles(const FileRequest& request) override;
  QString ChooseDirectory(const QString& title, const QString& start_dir) override;

 private:
  QWidget* parent_;
};

// The file dialog ChooseFiles shows for `request`, set up but not yet shown (ChooseFiles runs it
// with exec()). Separate so that its settings can be checked without a user.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const FileRequest& request);

// For tests and scripted runs: answers from queues and records everything that was asked.
class ScriptedPrompter : public Prompter {
 public:
  struct Shown {
    MessageKind kind;
    QString caption;
    QString text;
  };
  struct DirectoryRequest {
    QString title;
    QString start_dir;
  };

  // Answers to the next questions, in order. A question without a queued answer is recorded
  // (also in `unexpected`) and answered No.
  void AnswerQuestions(std::initializer_list<bool> answers);
  // Queues the answer to one ChooseFiles call (an empty list: cancelled). Without a queued answer
  // ChooseFiles records the request in `unexpected` and returns an empty list.
  void AnswerFiles(QStringList files);
  // Queues the answer to one ChooseDirectory call; without one it returns "" (cancelled) and
  // records the request in `unexpected`.
  void AnswerDirectory(QString dir);

  void Message(MessageKind kind, const QString& caption, const QString& text) override;
  bool Question(const QString& caption, const QString& text) override;
  QStringList ChooseFiles(const FileRequest& request) override;
  QString ChooseDirectory(const QString& title, const QString& start_dir) override;

  std::vector<Shown> messages;                       // every Message
  QStringList questions;                             // every Question text asked
  std::vector<FileRequest> file_requests;            // every ChooseFiles request
  std::vector<DirectoryRequest> directory_requests;  // every ChooseDirectory request
  // What was asked without an answer queued: "Question: <text>", "ChooseFiles: <title>",
  // "ChooseDirectory: <title>".
  QStringList unexpected;

 private:
  std::deque<bool> question_answers_;
  std::deque<QStringList> file_answers_;
  std::deque<QString> directory_answers_;
};

}  // namespace lota::desktop
