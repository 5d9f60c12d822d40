// A listing to read: a read-only text and an "Abbruch" button that clears it and closes.
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace lota::shell {

class TextWindow : public QDialog {
  Q_OBJECT
 public:
  TextWindow(const QString& caption, const QString& text, QWidget* parent = nullptr);
  QString Text() const;

 private:
  QPlainTextEdit* text_ = nullptr;
};

}  // namespace lota::shell
