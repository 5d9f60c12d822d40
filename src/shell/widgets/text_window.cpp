/*
 * Shows a given text read-only, in the system's fixed-width font and without line wrapping, under
 * a caption, with one "Abbruch" button at the right. Pressing the button empties the text and then
 * rejects the dialog. So Text() returns the text passed in while the window is open, and an empty
 * string after a cancel.
 */
#include "text_window.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lota::shell {

TextWindow::TextWindow(const QString& caption, const QString& text, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("TextWindow"));
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("text"));
  text_->setReadOnly(true);
  // No wrapping plus the fixed font keeps the columns of a listing aligned; long lines scroll
  // horizontally instead.
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text_->setPlainText(text);
  layout->addWidget(text_);
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(QStringLiteral("Abbruch"), this);
  cancel->setObjectName(QStringLiteral("Abbruch"));
  buttons->addStretch();
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, [this] {
    text_->clear();
    reject();
  });
  resize(760, 520);
}

QString TextWindow::Text() const { return text_->toPlainText(); }

}  // namespace lota::shell
