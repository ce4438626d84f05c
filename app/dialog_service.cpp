#include "app/dialog_service.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "app/widgets/shell_open.h"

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

void QtDialogService::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, Title(), text, QMessageBox::Ok, parent);
  box.exec();
}

void QtDialogService::ShowException(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok, parent);
  box.exec();
}

void QtDialogService::ShowNotice(QWidget* parent, const QString& text, MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), Title(), text, QMessageBox::Ok, parent);
  box.exec();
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
  box.exec();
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

QString QtDialogService::GetOpenFileName(QWidget* parent, const QString& title,
                                         const QString& filter) {
  return QFileDialog::getOpenFileName(parent, title, QString(), filter);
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
