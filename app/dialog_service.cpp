#include "app/dialog_service.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "app/widgets/shell_open.h"
#include "app/widgets/text_viewer.h"
#include "pipeline/failure_text.h"

namespace kwui {

namespace {

DialogService* g_replacement = nullptr;

QString& TitleText() {
  static QString title = QStringLiteral("Archiwum KW");
  return title;
}

QString Title() { return TitleText(); }

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kWarning: return QMessageBox::Warning;
    case MessageIcon::kCritical: return QMessageBox::Critical;
    case MessageIcon::kNone: break;
  }
  return QMessageBox::NoIcon;
}

// The message box's button for an answer and its text as the Polish system shows it.
std::pair<QMessageBox::StandardButton, QString> ButtonOf(MessageAnswer answer) {
  switch (answer) {
    case MessageAnswer::kYes: return {QMessageBox::Yes, QStringLiteral("&Tak")};
    case MessageAnswer::kNo: return {QMessageBox::No, QStringLiteral("&Nie")};
    case MessageAnswer::kOk: return {QMessageBox::Ok, QStringLiteral("OK")};
    case MessageAnswer::kRetry: return {QMessageBox::Retry, QStringLiteral("&Ponów próbę")};
    case MessageAnswer::kIgnore: return {QMessageBox::Ignore, QStringLiteral("&Ignoruj")};
    case MessageAnswer::kAbort: return {QMessageBox::Abort, QStringLiteral("P&rzerwij")};
    case MessageAnswer::kCancel: break;
  }
  return {QMessageBox::Cancel, QStringLiteral("Anuluj")};
}

}  // namespace

namespace {

// "Label (*.kw)" as "Label (*.kw *.kW *.Kw *.KW)": Windows matches extensions in any letter
// case, Linux's file dialog only as written.
QString AnyCaseFilter(const QString& filter) {
  const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
  if (open < 0 || !filter.endsWith(QLatin1Char(')'))) return filter;
  QStringList patterns;
  for (const QString& pattern :
       filter.mid(open + 1, filter.size() - open - 2).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    QStringList variants{QString()};
    for (const QChar c : pattern) {
      QStringList next;
      for (const QString& v : variants) {
        next.append(v + c.toLower());
        if (c.toUpper() != c.toLower()) next.append(v + c.toUpper());
      }
      variants = next;
      if (variants.size() > 64) return filter;  // long patterns stay as written
    }
    for (const QString& v : variants) {
      if (!patterns.contains(v)) patterns.append(v);
    }
  }
  return filter.left(open + 1) + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// Every message can be selected and copied: a path in it is for the user to use. The
// technical detail of a failure waits behind the box's "details" button.
void RunBox(QMessageBox& box) {
  const auto [text, detail] = kw::SplitDetail(box.text().toStdString());
  if (!detail.empty()) {
    box.setText(QString::fromStdString(text));
    box.setDetailedText(QString::fromStdString(detail));
  }
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.exec();
}

}  // namespace

void QtDialogService::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, Title(), text, QMessageBox::Ok, parent);
  RunBox(box);
}

void QtDialogService::ShowException(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok, parent);
  RunBox(box);
}

void QtDialogService::ShowNotice(QWidget* parent, const QString& text, MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), Title(), text, QMessageBox::Ok, parent);
  RunBox(box);
}

MessageAnswer QtDialogService::AskYesNoCancel(QWidget* parent, const QString& title,
                                              const QString& text) {
  // As the design's message box: no icon.
  return AskQuestion(parent, {title, text, MessageIcon::kNone,
                              {MessageAnswer::kYes, MessageAnswer::kNo, MessageAnswer::kCancel},
                              MessageAnswer::kCancel});
}

MessageAnswer QtDialogService::AskQuestion(QWidget* parent, const MessageQuestion& question) {
  QMessageBox box(BoxIcon(question.icon), question.title, question.text, QMessageBox::NoButton,
                  parent);
  std::vector<std::pair<QPushButton*, MessageAnswer>> shown;
  for (const MessageAnswer answer : question.buttons) {
    const auto [standard, text] = ButtonOf(answer);
    if (box.button(standard)) continue;  // each button once
    QPushButton* button = box.addButton(standard);
    // The system's message box speaks the user's language.
    button->setText(text);
    shown.emplace_back(button, answer);
  }
  if (shown.empty()) return question.escape;
  box.setDefaultButton(shown.front().first);
  for (const auto& [button, answer] : shown) {
    if (answer == question.escape) box.setEscapeButton(button);
  }
  RunBox(box);
  for (const auto& [button, answer] : shown) {
    if (button == box.clickedButton()) return answer;
  }
  return question.escape;
}

TaskDialogResult QtDialogService::ExecuteTaskDialog(QWidget* parent,
                                                    const TaskDialogContent& content) {
  TaskDialog dialog(content, parent);
  return dialog.Execute();
}

bool QtDialogService::Open(const QString& target) { return ShellOpen(target); }

void QtDialogService::ShowText(QWidget* parent, const QString& title, const QString& text) {
  TextViewer viewer(title, text, parent);
  viewer.exec();
}

QString QtDialogService::GetOpenFileName(QWidget* parent, const QString& title,
                                         const QString& filter, const QString& folder) {
  // Qt's own dialog: the same on every desktop, and a typed path is taken as it is.
  QFileDialog dialog(parent, title, folder, AnyCaseFilter(filter));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The list shows the filter as written; the dialog picks filters by their position, so
  // the patterns of every letter case stay in force behind the label.
  if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
    if (types->count() == 1) types->setItemText(0, filter);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtDialogService::AskPassword(QWidget* parent, const QString& prompt) {
  QInputDialog dialog(parent);
  dialog.setWindowTitle(Title());
  dialog.setLabelText(prompt);
  dialog.setTextEchoMode(QLineEdit::Password);
  dialog.setOkButtonText(QStringLiteral("OK"));
  dialog.setCancelButtonText(QStringLiteral("Anuluj"));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

QString ApplicationTitle() { return TitleText(); }

void SetApplicationTitle(const QString& title) { TitleText() = title; }

DialogService& Dialogs() {
  static QtDialogService qt;
  return g_replacement ? *g_replacement : qt;
}

void SetDialogs(DialogService* service) { g_replacement = service; }

}  // namespace kwui
