/*
 * Edits the shell settings held in env_.settings: Show copies a ShellSettings into the controls,
 * Values reads them back, and Store writes them with SaveShellSettings. The constructor loads the
 * stored values only when a settings object is present; without one, nothing is loaded or written.
 * Saving stores and accepts; cancelling reloads the stored values into the controls before
 * rejecting, yet a click in the surface group has already stored every control. Radio button ids
 * are their positions: LOTA 0, VIRN 1, Hoch 0, Quer 1.
 */
#include "settings_dialog.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lota::shell {
namespace {

// The object name lets a spin box be found by name, and the range makes the spin box clamp any
// value set into it.
QSpinBox* Spin(QWidget* parent, const char* name, int low, int high) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(QLatin1String(name));
  spin->setRange(low, high);
  return spin;
}

// Each button's id is its index in items and its object name is its text, which Show and Values
// rely on when they use ids 0 and 1.
QButtonGroup* Radios(QWidget* box, QLayout* layout, const QStringList& items) {
  auto* group = new QButtonGroup(box);
  for (int i = 0; i < items.size(); ++i) {
    auto* radio = new QRadioButton(items[i], box);
    radio->setObjectName(items[i]);
    group->addButton(radio, i);
    layout->addWidget(radio);
  }
  return group;
}

}  // namespace

SettingsDialog::SettingsDialog(const ShellEnvironment& environment, QWidget* parent)
    : QDialog(parent), env_(environment) {
  setObjectName(QStringLiteral("Programmeinstellungen"));
  setWindowTitle(QStringLiteral("Programmeinstellungen"));
  auto* layout = new QVBoxLayout(this);

  auto* editor_row = new QHBoxLayout;
  editor_ = new QLineEdit(this);
  editor_->setObjectName(QStringLiteral("editor"));
  editor_->setToolTip(QStringLiteral("Editorprogramm"));
  auto* browse = new QPushButton(QStringLiteral("···"), this);
  browse->setObjectName(QStringLiteral("browse"));
  editor_row->addWidget(editor_);
  editor_row->addWidget(browse);
  layout->addLayout(editor_row);

  auto* surface_box = new QGroupBox(QStringLiteral("Programmoberfläche"), this);
  auto* surface_layout = new QHBoxLayout(surface_box);
  surface_ = Radios(surface_box, surface_layout, {QStringLiteral("LOTA"), QStringLiteral("VIRN")});
  layout->addWidget(surface_box);

  auto* preview = new QGroupBox(QStringLiteral("Vorschaueinstellungen"), this);
  auto* preview_layout = new QVBoxLayout(preview);
  auto* page_box = new QGroupBox(QStringLiteral("Seitenformat"), preview);
  auto* page_layout = new QHBoxLayout(page_box);
  page_ = Radios(page_box, page_layout, {QStringLiteral("Hoch"), QStringLiteral("Quer")});
  preview_layout->addWidget(page_box);
  auto* margins = new QGroupBox(QStringLiteral("Seitenrand (mm)"), preview);
  auto* margin_form = new QFormLayout(margins);
  left_ = Spin(margins, "Links", kMarginMinimum, kMarginMaximum);
  right_ = Spin(margins, "Rechts", kMarginMinimum, kMarginMaximum);
  top_ = Spin(margins, "Oben", kMarginMinimum, kMarginMaximum);
  bottom_ = Spin(margins, "Unten", kMarginMinimum, kMarginMaximum);
  margin_form->addRow(QStringLiteral("Links"), left_);
  margin_form->addRow(QStringLiteral("Rechts"), right_);
  margin_form->addRow(QStringLiteral("Oben"), top_);
  margin_form->addRow(QStringLiteral("Unten"), bottom_);
  preview_layout->addWidget(margins);
  auto* line_form = new QFormLayout;
  line_ = Spin(preview, "Zeilenhoehe", kLineMinimum, kLineMaximum);
  line_form->addRow(QStringLiteral("Zeilenhöhe"), line_);
  preview_layout->addLayout(line_form);
  layout->addWidget(preview);

  auto* buttons = new QHBoxLayout;
  auto* save = new QPushButton(QStringLiteral("Speichern"), this);
  save->setObjectName(QStringLiteral("Speichern"));
  auto* cancel = new QPushButton(QStringLiteral("Abbruch"), this);
  cancel->setObjectName(QStringLiteral("Abbruch"));
  buttons->addStretch();
  buttons->addWidget(save);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  // Loading happens before the connections are made.
  if (env_.settings != nullptr) Show(LoadShellSettings(*env_.settings));

  connect(browse, &QPushButton::clicked, this, [this] {
    desktop::FileRequest request;
    request.title = QStringLiteral("Editorprogramm");
    request.filter = QStringLiteral("Alle (*)");
    request.mode = desktop::FileMode::kMustExist;
    // An empty list from a cancelled file dialog leaves the editor field unchanged.
    const QStringList chosen = env_.prompter->ChooseFiles(request);
    if (!chosen.isEmpty()) editor_->setText(chosen.front());
  });
  // A click in the surface group writes every setting at once, the margins included.
  connect(surface_, &QButtonGroup::idClicked, this, [this](int) { Store(); });
  connect(save, &QPushButton::clicked, this, [this] {
    Store();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (env_.settings != nullptr) Show(LoadShellSettings(*env_.settings));
    reject();
  });
}

void SettingsDialog::Show(const ShellSettings& values) {
  editor_->setText(values.editor);
  // virn_mode true checks VIRN (id 1); otherwise LOTA (id 0) is checked.
  surface_->button(values.virn_mode ? 1 : 0)->setChecked(true);
  // Any qr_page other than 0 is shown as Quer.
  page_->button(values.qr_page == 0 ? 0 : 1)->setChecked(true);
  left_->setValue(values.qr_left);
  right_->setValue(values.qr_right);
  top_->setValue(values.qr_top);
  bottom_->setValue(values.qr_bottom);
  line_->setValue(values.qr_line);
}

ShellSettings SettingsDialog::Values() const {
  ShellSettings values;
  // A blank or whitespace-only entry falls back to the default editor of ShellSettings, while any
  // other entry is kept untrimmed, so " vi " stays " vi ".
  values.editor = editor_->text().trimmed().isEmpty() ? ShellSettings().editor : editor_->text();
  values.virn_mode = surface_->checkedId() == 1;
  // lota_mode is always the opposite of virn_mode in the values this builds.
  values.lota_mode = !values.virn_mode;
  // A checkedId of -1 (no button checked) also gives 1, like Quer.
  values.qr_page = page_->checkedId() == 0 ? 0 : 1;
  values.qr_left = left_->value();
  values.qr_right = right_->value();
  values.qr_top = top_->value();
  values.qr_bottom = bottom_->value();
  values.qr_line = line_->value();
  return values;
}

void SettingsDialog::Store() {
  // Without a settings object, nothing is written and the edits are lost.
  if (env_.settings != nullptr) SaveShellSettings(*env_.settings, Values());
}

}  // namespace lota::shell
