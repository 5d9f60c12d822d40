/*
 * Collects the parameters of an outside Trimble conversion program in a form and starts that
 * program detached, in the project directory. The fields map onto conv::TrimbleOptions: SetOptions
 * fills them, Options reads them back, and Start turns Options() into an argument list with
 * conv::TrimbleArguments. Start then finds the program under env_.program_dir and hands both to
 * env_.launcher. The help button opens a local document through the same launcher. Failures are
 * reported through env_.prompter when one is set, and the dialog closes only after a successful
 * start.
 */
#include "trimble_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/editor.h"
#include "desktop/prompter.h"

namespace lota::shell {

namespace {

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TrimbleDialog::TrimbleDialog(const ShellEnvironment& environment, const fs::path& project_dir,
                             QWidget* parent)
    : QDialog(parent), env_(environment), project_dir_(project_dir) {
  setWindowTitle(QStringLiteral("Trimble -> LOTA"));
  auto* form = new QFormLayout;
  path_ = new QLineEdit(this);
  path_->setToolTip(QStringLiteral("Pfad zu den SSF-Dateien"));
  // Leaving the field completes the directory with its trailing separator.
  connect(path_, &QLineEdit::editingFinished, this, [this] {
    path_->setText(Q(conv::WithTrailingSlash(path_->text().toStdString())));
  });
  mask_ = new QLineEdit(this);
  vectors_ = new QLineEdit(this);
  coordinates_ = new QLineEdit(this);
  numbers_ = new QLineEdit(this);
  path_->setMinimumWidth(280);
  form->addRow(QStringLiteral("Pfad zu den SSF Dateien"), path_);
  form->addRow(QStringLiteral("SSF-Dateien"), mask_);
  auto* solutions = new QGroupBox(QStringLiteral("Lösungen"), this);
  optimal_ = new QRadioButton(QStringLiteral("Optimale"), solutions);
  all_ = new QRadioButton(QStringLiteral("Alle"), solutions);
  auto* radios = new QHBoxLayout(solutions);
  radios->addWidget(optimal_);
  radios->addWidget(all_);
  form->addRow(solutions);
  form->addRow(QStringLiteral("LOTA GPS-Vektoren"), vectors_);
  form->addRow(QStringLiteral("WGS84 Koordinaten"), coordinates_);
  form->addRow(QStringLiteral("Vegleichendes Punktverzeichnis"), numbers_);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setToolTip(QStringLiteral("SSF-Files umsetzen"));
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  QPushButton* help = buttons->addButton(QStringLiteral("Hilfe"), QDialogButtonBox::HelpRole);
  // OK is wired to Start() instead of to the box's accepted() signal, which stays unconnected. The
  // dialog therefore closes only when Start() itself calls accept().
  connect(ok, &QPushButton::clicked, this, [this] { Start(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] {
    const fs::path document = env_.doc_dir / "docs" / "lotaconv.md";
    std::error_code ec;
    // Each failure leads to the same message: no doc_dir, no document (a filesystem error counts
    // as absent through ec), no launcher, or OpenUrl returning false. The || chain stops at the
    // first failure, so OpenUrl is never called for a missing file.
    if (env_.doc_dir.empty() || !fs::exists(document, ec) || env_.launcher == nullptr ||
        !env_.launcher->OpenUrl(QUrl::fromLocalFile(Q(document.string())))) {
      if (env_.prompter != nullptr) {
        env_.prompter->Message(desktop::MessageKind::kInformation, windowTitle(),
                               QStringLiteral("Die Dokumentation ist nicht installiert."));
      }
    }
  });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  // Default options give every field and exactly one radio button a defined state; without this
  // call neither radio button would start checked.
  SetOptions(conv::TrimbleOptions{});
}

conv::TrimbleOptions TrimbleDialog::Options() const {
  conv::TrimbleOptions o;
  o.path = path_->text().toStdString();
  o.mask = mask_->text().toStdString();
  // The two radio buttons are exclusive within their group box, so all_ alone decides the flag.
  o.all_solutions = all_->isChecked();
  o.vectors = vectors_->text().toStdString();
  o.coordinates = coordinates_->text().toStdString();
  o.numbers = numbers_->text().toStdString();
  return o;
}

void TrimbleDialog::SetOptions(const conv::TrimbleOptions& o) {
  path_->setText(Q(o.path));
  mask_->setText(Q(o.mask));
  (o.all_solutions ? all_ : optimal_)->setChecked(true);
  vectors_->setText(Q(o.vectors));
  coordinates_->setText(Q(o.coordinates));
  numbers_->setText(Q(o.numbers));
}

bool TrimbleDialog::Start() {
  // The result is checked with is_regular_file below, so a missing path or a directory counts as
  // not started rather than being passed to the launcher.
  const fs::path program = FindOutsideProgram(env_.program_dir, conv::kTrimbleProgram);
  QStringList args;
  for (const std::string& arg : conv::TrimbleArguments(Options())) args << Q(arg);
  std::error_code ec;
  // Short-circuits, so without a regular file or a launcher StartDetached is never called. A true
  // result only means the converter was launched, not that it converted anything.
  const bool started = fs::is_regular_file(program, ec) && env_.launcher != nullptr &&
                       env_.launcher->StartDetached(Q(program.string()), args,
                                                    Q(project_dir_.string()));
  if (!started) {
    if (env_.prompter != nullptr) {
      env_.prompter->Message(desktop::MessageKind::kError, windowTitle(),
                             QStringLiteral("Fehler bei der Datenumsetzung"));
    }
    return false;
  }
  // Reached only on a successful start; on failure the dialog stays open with its fields unchanged
  // for another try.
  accept();
  return true;
}

}  // namespace lota::shell
