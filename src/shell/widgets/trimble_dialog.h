// "Trimble -> LOTA": the parameters of the outside Trimble converter, started without waiting in
// the project directory.
#pragma once

#include <QDialog>

#include "conversions/measurement_files.h"
#include "main_window.h"

class QLineEdit;
class QRadioButton;

namespace lota::shell {

class TrimbleDialog : public QDialog {
  Q_OBJECT
 public:
  TrimbleDialog(const ShellEnvironment& environment, const fs::path& project_dir,
                QWidget* parent = nullptr);

  conv::TrimbleOptions Options() const;
  void SetOptions(const conv::TrimbleOptions& options);
  QLineEdit* PathField() const { return path_; }

  // The OK button: starts the converter with the argument vector of the fields and closes the
  // dialog; when it cannot be started, "Fehler bei der Datenumsetzung" and the dialog stays.
  bool Start();

 private:
  ShellEnvironment env_;
  fs::path project_dir_;
  QLineEdit* path_ = nullptr;
  QLineEdit* mask_ = nullptr;
  QRadioButton* optimal_ = nullptr;
  QRadioButton* all_ = nullptr;
  QLineEdit* vectors_ = nullptr;
  QLineEdit* coordinates_ = nullptr;
  QLineEdit* numbers_ = nullptr;
};

}  // namespace lota::shell
