#pragma once
// Everything the windows show or start outside themselves: message boxes, the task dialog,
// the shell's "open" verb. The program uses the Qt implementation; tests put in their own
// to read what would be shown and to answer it, without blocking.
#include <QString>
#include <optional>
#include <vector>

#include "app/widgets/task_dialog.h"

class QWidget;

namespace kwui {

enum class MessageAnswer { kYes, kNo, kCancel, kOk, kRetry, kIgnore, kAbort };

enum class MessageIcon { kNone, kWarning, kCritical };

// A message box that asks: its buttons in order, the first the default; Escape and the
// window's close button give `escape`, one of the buttons.
struct MessageQuestion {
  QString title;
  QString text;
  MessageIcon icon = MessageIcon::kNone;
  std::vector<MessageAnswer> buttons;
  MessageAnswer escape = MessageAnswer::kCancel;
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // A plain message with an OK button, titled with the application's title.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // A message with an OK button and an icon; without one it is the plain message.
  virtual void ShowNotice(QWidget* parent, const QString& text, MessageIcon icon) {
    (void)icon;
    ShowMessage(parent, text);
  }
  // The standard error box for an exception that reached the event loop.
  virtual void ShowException(QWidget* parent, const QString& text) = 0;
  // A question with the buttons yes, no and cancel.
  virtual MessageAnswer AskYesNoCancel(QWidget* parent, const QString& title,
                                       const QString& text) = 0;
  // A question with exactly the buttons it lists; returns the one pressed.
  virtual MessageAnswer AskQuestion(QWidget* parent, const MessageQuestion& question) = 0;
  virtual TaskDialogResult ExecuteTaskDialog(QWidget* parent,
                                             const TaskDialogContent& content) = 0;
  // The shell's "open" verb on an address, file or folder; false when the desktop has no
  // launcher for it.
  virtual bool Open(const QString& target) = 0;
  // A text in the program's own viewer (with "Zapisz jako...").
  virtual void ShowText(QWidget* parent, const QString& title, const QString& text) {
    (void)title;
    ShowMessage(parent, text);
  }
  // The file-open dialog, opened in `folder` (a host path): the chosen file's host path;
  // empty when the user cancels (and in a service that cannot ask).
  virtual QString GetOpenFileName(QWidget* parent, const QString& title, const QString& filter,
                                  const QString& folder) {
    (void)parent;
    (void)title;
    (void)filter;
    (void)folder;
    return {};
  }
  // A password typed into a masked field; nullopt when the user cancels (and in a service
  // that cannot ask).
  virtual std::optional<QString> AskPassword(QWidget* parent, const QString& prompt) {
    (void)parent;
    (void)prompt;
    return std::nullopt;
  }
};

class QtDialogService : public DialogService {
 public:
  void ShowMessage(QWidget* parent, const QString& text) override;
  void ShowNotice(QWidget* parent, const QString& text, MessageIcon icon) override;
  void ShowException(QWidget* parent, const QString& text) override;
  MessageAnswer AskYesNoCancel(QWidget* parent, const QString& title,
                               const QString& text) override;
  MessageAnswer AskQuestion(QWidget* parent, const MessageQuestion& question) override;
  TaskDialogResult ExecuteTaskDialog(QWidget* parent, const TaskDialogContent& content) override;
  bool Open(const QString& target) override;
  void ShowText(QWidget* parent, const QString& title, const QString& text) override;
  QString GetOpenFileName(QWidget* parent, const QString& title, const QString& filter,
                          const QString& folder) override;
  std::optional<QString> AskPassword(QWidget* parent, const QString& prompt) override;
};

// The application title: the title of message boxes and the task dialog.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// The one the program uses unless a test replaced it.
DialogService& Dialogs();
void SetDialogs(DialogService* service);  // nullptr restores the Qt one

}  // namespace kwui
