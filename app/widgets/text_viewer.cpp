/*
 * A read-only dialog that shows a plain text without wrapping. A save button asks for a host path
 * and writes the text there as UTF-8, and a default close button accepts the dialog. SaveAs opens
 * the chooser in the documents folder, or home when there is none, and proposes the title as the
 * file name. A failed write is reported in a warning box naming the chosen path.
 */
#include "app/widgets/text_viewer.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace kwui {

TextViewer::TextViewer(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent), view_(new QPlainTextEdit(this)), title_(title) {
  setObjectName(QStringLiteral("TextViewer"));
  setWindowTitle(title);
  // Unlike MakeFixedDialog, this adds a close button to the title bar.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  view_->setObjectName(QStringLiteral("TextViewerText"));
  view_->setReadOnly(true);
  view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  view_->setPlainText(text);
  auto* save = new QPushButton(QStringLiteral("Zapisz jako..."), this);
  save->setObjectName(QStringLiteral("TextViewerZapisz"));
  // With auto-default off, Enter goes to the default close button, not to save.
  save->setAutoDefault(false);
  auto* close = new QPushButton(QStringLiteral("Zamknij"), this);
  close->setObjectName(QStringLiteral("TextViewerZamknij"));
  close->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(save);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  layout->addLayout(buttons);
  connect(save, &QPushButton::clicked, this, &TextViewer::SaveAs);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  const QFontMetrics metrics(view_->font());
  // The start size is about 90 'x' widths by 28 lines of the view's font, and the user can still
  // resize it.
  resize(metrics.horizontalAdvance(QLatin1Char('x')) * 90, metrics.lineSpacing() * 28);
}

QString TextViewer::Text() const { return view_->toPlainText(); }

bool TextViewer::SaveTo(const QString& hostPath) const {
  // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed save
  // leaves any existing file as it was.
  QSaveFile file(hostPath);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(view_->toPlainText().toUtf8());
  // Commit reports failure if an earlier write failed, so a short write returns false too.
  return file.commit();
}

void TextViewer::SaveAs() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  const QString chosen = QFileDialog::getSaveFileName(
      this, QStringLiteral("Zapisz jako"), QDir(folder).filePath(title_),
      QStringLiteral("Pliki tekstowe (*.txt);;Wszystkie pliki (*)"));
  // An empty result means the chooser was cancelled: nothing is written and no message is shown.
  if (chosen.isEmpty()) return;
  if (!SaveTo(chosen)) {
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("Nie można zapisać pliku:\n\n%1\n\nWybierz inny folder "
                                        "albo sprawdź, czy jest miejsce na dysku.")
                             .arg(QDir::toNativeSeparators(chosen)));
  }
}

}  // namespace kwui
