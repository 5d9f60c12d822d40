/*
 * WidgetPrompter turns each request into a modal Qt dialog on the stored parent widget, and
 * ChooseFiles builds its dialog through MakeFileDialog so that the dialog's settings can be
 * checked without showing it. ScriptedPrompter records every call in its public lists and answers
 * from one FIFO queue per kind of call, filled by the Answer calls. The queues are independent: a
 * queued question answer never serves a file or directory request. A call whose queue is empty is
 * added to `unexpected` and gets the cancel or No answer.
 */
#include "desktop/prompter.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

namespace lota::desktop {

namespace {

// "*.*" means every file to a user of the suite; on Linux it would leave out names without a dot.
QStringList NameFilters(const QString& filter) {
  // Empty parts are dropped, so "A (*.a);;;;B (*.b)" gives two filters.
  QStringList filters = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
  // Matches "*.*" only as a whole pattern: at the start, or after whitespace or '(', and followed
  // by whitespace, ')' or the end. The preceding character is kept through \1, so "Alle Dateien
  // (*.*)" becomes "Alle Dateien (*)", while "*.RLF" and "x*.*" stay as they are.
  static const QRegularExpression kAllFiles(QStringLiteral(R"((^|[\s(])\*\.\*(?=[\s)]|$))"));
  for (QString& f : filters) f.replace(kAllFiles, QStringLiteral("\\1*"));
  return filters;
}

}  // namespace

WidgetPrompter::WidgetPrompter(QWidget* parent) : parent_(parent) {}

void WidgetPrompter::Message(MessageKind kind, const QString& caption, const QString& text) {
  switch (kind) {
    case MessageKind::kInformation: QMessageBox::information(parent_, caption, text); break;
    case MessageKind::kWarning: QMessageBox::warning(parent_, caption, text); break;
    case MessageKind::kError: QMessageBox::critical(parent_, caption, text); break;
  }
}

bool WidgetPrompter::Question(const QString& caption, const QString& text) {
  // Yes is the default button, and every answer other than Yes gives false.
  return QMessageBox::question(parent_, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
         QMessageBox::Yes;
}

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const FileRequest& request) {
  auto dialog = std::make_unique<QFileDialog>(parent, request.title);
  // Qt's own dialog uses Qt's file system model, so the case setting and the rewritten name
  // filters below take effect.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  // The file system model matches name filters case-sensitively only when asked to.
  dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
  switch (request.mode) {
    case FileMode::kOpen:
      dialog->setAcceptMode(QFileDialog::AcceptOpen);
      dialog->setFileMode(QFileDialog::AnyFile);
      break;
    case FileMode::kOpenMulti:
      dialog->setAcceptMode(QFileDialog::AcceptOpen);
      dialog->setFileMode(QFileDialog::ExistingFiles);
      break;
    case FileMode::kCreate:
      dialog->setAcceptMode(QFileDialog::AcceptSave);
      dialog->setFileMode(QFileDialog::AnyFile);
      dialog->setOption(QFileDialog::DontConfirmOverwrite);
      break;
    case FileMode::kMustExist:
      dialog->setAcceptMode(QFileDialog::AcceptOpen);
      dialog->setFileMode(QFileDialog::ExistingFile);
      break;
  }
  // An empty field leaves the dialog's default for that setting.
  if (!request.start_dir.isEmpty()) dialog->setDirectory(request.start_dir);
  // The directory is set first, so a full path given here can still select its file.
  if (!request.proposed_file.isEmpty()) dialog->selectFile(request.proposed_file);
  if (!request.filter.isEmpty()) dialog->setNameFilters(NameFilters(request.filter));
  if (!request.default_suffix.isEmpty()) dialog->setDefaultSuffix(request.default_suffix);
  return dialog;
}

QStringList WidgetPrompter::ChooseFiles(const FileRequest& request) {
  const auto dialog = MakeFileDialog(parent_, request);
  // A rejected or closed dialog returns the empty list that means cancelled; the dialog is freed
  // on every return.
  if (dialog->exec() != QDialog::Accepted) return {};
  return dialog->selectedFiles();
}

QString WidgetPrompter::ChooseDirectory(const QString& title, const QString& start_dir) {
  // Qt's call returns an empty string when cancelled, which matches the interface's "" for
  // cancelled.
  return QFileDialog::getExistingDirectory(parent_, title, start_dir,
                                           QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

void ScriptedPrompter::AnswerQuestions(std::initializer_list<bool> answers) {
  // Appends to the answers already queued, so several calls are used up in the order they were
  // made.
  question_answers_.insert(question_answers_.end(), answers.begin(), answers.end());
}

void ScriptedPrompter::AnswerFiles(QStringList files) { file_answers_.push_back(std::move(files)); }

void ScriptedPrompter::AnswerDirectory(QString dir) { directory_answers_.push_back(std::move(dir)); }

void ScriptedPrompter::Message(MessageKind kind, const QString& caption, const QString& text) {
  messages.push_back({kind, caption, text});
}

bool ScriptedPrompter::Question(const QString& caption, const QString& text) {
  (void)caption;
  // The text is recorded before the queue is checked, so `questions` also holds questions that had
  // no answer; the caption is not kept.
  questions.push_back(text);
  if (question_answers_.empty()) {
    unexpected.push_back(QStringLiteral("Question: ") + text);
    return false;
  }
  const bool answer = question_answers_.front();
  question_answers_.pop_front();
  return answer;
}

QStringList ScriptedPrompter::ChooseFiles(const FileRequest& request) {
  file_requests.push_back(request);
  if (file_answers_.empty()) {
    unexpected.push_back(QStringLiteral("ChooseFiles: ") + request.title);
    return {};
  }
  // The answer is moved out of the front before pop_front destroys that element.
  QStringList answer = std::move(file_answers_.front());
  file_answers_.pop_front();
  return answer;
}

QString ScriptedPrompter::ChooseDirectory(const QString& title, const QString& start_dir) {
  directory_requests.push_back({title, start_dir});
  if (directory_answers_.empty()) {
    unexpected.push_back(QStringLiteral("ChooseDirectory: ") + title);
    return {};
  }
  QString answer = std::move(directory_answers_.front());
  directory_answers_.pop_front();
  return answer;
}

}  // namespace lota::desktop
