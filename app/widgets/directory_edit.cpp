/*
 * A folder field made of a line edit and a "..." button. Changed is emitted whenever the text
 * changes, by typing, by setText or by a folder picked in the chooser. Two optional callbacks
 * shape the text: convert_ turns a host path into the field's text, both after browsing and after
 * a typed path starting with '/', and resolveStart_ picks the chooser's starting folder from the
 * field's text.
 */
#include "app/widgets/directory_edit.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace kwui {

DirectoryEdit::DirectoryEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), browse_(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  browse_->setText(QStringLiteral("..."));
  layout->addWidget(edit_, 1);
  layout->addWidget(browse_);
  connect(browse_, &QToolButton::clicked, this, &DirectoryEdit::Browse);
  // textEdited fires only for the user's typing, so setText emits Changed itself to cover changes
  // made in code.
  connect(edit_, &QLineEdit::textEdited, this, &DirectoryEdit::Changed);
  // A folder typed as the computer names it ("/media/pendrive") becomes its Windows text.
  connect(edit_, &QLineEdit::editingFinished, this, [this] {
    const QString typed = edit_->text().trimmed();
    // Only a typed path starting with '/' is converted, and only once a converter is set; if the
    // converter returns an empty string, the typed text stays as it was.
    if (!typed.startsWith(QLatin1Char('/')) || !convert_) return;
    const QString windows = convert_(typed);
    if (!windows.isEmpty()) setText(windows);
  });
}

QString DirectoryEdit::text() const { return edit_->text(); }

void DirectoryEdit::setText(const QString& text) {
  edit_->setText(text);
  emit Changed(text);
}

void DirectoryEdit::SetHostPathConverter(std::function<QString(const QString&)> convert) {
  convert_ = std::move(convert);
}

void DirectoryEdit::SetStartFolderResolver(std::function<QString(const QString&)> resolve) {
  resolveStart_ = std::move(resolve);
}

void DirectoryEdit::Browse() {
  // With no resolver, or a resolver that returns "", the chooser opens at its default folder.
  const QString start = resolveStart_ ? resolveStart_(edit_->text()) : QString();
  // Qt's own chooser: the same on every desktop, and a typed path is taken as it is.
  const QString chosen = QFileDialog::getExistingDirectory(
      this, dialogText_, start, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  // An empty result means the chooser was cancelled; the field and Changed stay untouched.
  if (chosen.isEmpty()) return;
  setText(convert_ ? convert_(chosen) : chosen);
}

}  // namespace kwui
