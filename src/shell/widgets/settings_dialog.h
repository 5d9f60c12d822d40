// "Programmeinstellungen": the editor, the surface and the print-preview settings.
#pragma once

#include <QDialog>

#include "main_window.h"

class QButtonGroup;
class QLineEdit;
class QSpinBox;

namespace lota::shell {

class SettingsDialog : public QDialog {
  Q_OBJECT
 public:
  SettingsDialog(const ShellEnvironment& environment, QWidget* parent = nullptr);

  // The values the controls show.
  ShellSettings Values() const;

 private:
  void Show(const ShellSettings& values);
  void Store();

  ShellEnvironment env_;
  QLineEdit* editor_ = nullptr;
  QButtonGroup* surface_ = nullptr;  // 0 "LOTA", 1 "VIRN"
  QButtonGroup* page_ = nullptr;     // 0 "Hoch", 1 "Quer"
  QSpinBox* left_ = nullptr;
  QSpinBox* right_ = nullptr;
  QSpinBox* top_ = nullptr;
  QSpinBox* bottom_ = nullptr;
  QSpinBox* line_ = nullptr;
};

}  // namespace lota::shell
