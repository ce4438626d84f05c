/*
 * Turns a pipeline's questions, notices and password prompts into DialogService calls and the
 * answers back into pipeline answers. The kButtons table maps in both directions. QuestionBox
 * builds the message box from a question, and Ask makes sure that only an answer the question
 * offered is returned. ShouldStop serves the event queue at a limited rate, calling the BeforePump
 * hook first, and then asks the stop callback.
 */
#include "app/dialog_face.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <utility>

namespace kwui {
namespace {

constexpr std::array<std::pair<kw::Answer, MessageAnswer>, 7> kButtons{{
    {kw::Answer::kOk, MessageAnswer::kOk},
    {kw::Answer::kYes, MessageAnswer::kYes},
    {kw::Answer::kNo, MessageAnswer::kNo},
    {kw::Answer::kCancel, MessageAnswer::kCancel},
    {kw::Answer::kRetry, MessageAnswer::kRetry},
    {kw::Answer::kIgnore, MessageAnswer::kIgnore},
    {kw::Answer::kAbort, MessageAnswer::kAbort},
}};

// Linear search of the seven pairs. An answer missing from the table is shown as cancel.
MessageAnswer ButtonFor(kw::Answer answer) {
  for (const auto& [offered, button] : kButtons) {
    if (offered == answer) return button;
  }
  return MessageAnswer::kCancel;
}

// The reverse lookup. A button missing from the table reads as cancel.
kw::Answer AnswerFor(MessageAnswer button) {
  for (const auto& [answer, shown] : kButtons) {
    if (shown == button) return answer;
  }
  return kw::Answer::kCancel;
}

// Information and any other kind get no icon.
MessageIcon IconFor(kw::NoticeKind kind) {
  switch (kind) {
    case kw::NoticeKind::kWarning: return MessageIcon::kWarning;
    case kw::NoticeKind::kError: return MessageIcon::kCritical;
    case kw::NoticeKind::kInformation: break;
  }
  return MessageIcon::kNone;
}

}  // namespace

MessageQuestion QuestionBox(const kw::Question& question) {
  MessageQuestion box;
  box.title = question.caption.empty() ? ApplicationTitle()
                                       : QString::fromStdString(question.caption);
  box.text = QString::fromStdString(question.text);
  box.icon = IconFor(question.kind);
  for (const kw::Answer answer : question.answers) {
    const MessageAnswer button = ButtonFor(answer);
    // A repeated answer is added once, at its first position. For example, answers {Yes, No, Yes}
    // give the buttons Yes and No.
    if (std::find(box.buttons.begin(), box.buttons.end(), button) == box.buttons.end()) {
      box.buttons.push_back(button);
    }
  }
  // A question that offers nothing is still shown, to be acknowledged.
  if (box.buttons.empty()) box.buttons.push_back(MessageAnswer::kOk);
  // The last button is the fallback escape. The loop below replaces it with the first of cancel,
  // abort, no or OK that is shown. For example, buttons Yes, Retry and No give escape No, while
  // Retry and Ignore give escape Ignore.
  box.escape = box.buttons.back();
  for (const MessageAnswer cancel : {MessageAnswer::kCancel, MessageAnswer::kAbort,
                                     MessageAnswer::kNo, MessageAnswer::kOk}) {
    if (std::find(box.buttons.begin(), box.buttons.end(), cancel) != box.buttons.end()) {
      box.escape = cancel;
      break;
    }
  }
  return box;
}

DialogFace::DialogFace(QWidget* window, std::function<bool()> stopRequested)
    : window_(window), stopRequested_(std::move(stopRequested)) {}

void DialogFace::Log(const std::string& line) { (void)line; }

void DialogFace::Progress(std::int64_t done, std::int64_t total) {
  (void)done;
  (void)total;
}

bool DialogFace::ShouldStop() {
  // An invalid timer makes the first poll pump at once. After that, with the default 30 ms
  // interval, polls in between only check the stop callback.
  if (!sincePump_.isValid() ||
      std::chrono::milliseconds(sincePump_.elapsed()) >= pumpInterval_) {
    BeforePump();
    QCoreApplication::processEvents();
    // Restarted after the pump, so time spent in event handlers does not count toward the next
    // interval.
    sincePump_.start();
  }
  // An empty callback means the work is never asked to stop.
  return stopRequested_ && stopRequested_();
}

kw::Answer DialogFace::Ask(const kw::Question& question) {
  const MessageQuestion box = QuestionBox(question);
  const MessageAnswer pressed = Dialogs().AskQuestion(window_, box);
  // Only an offered answer comes back, whatever a service returns.
  const kw::Answer answer = AnswerFor(pressed);
  const bool offered = std::find(question.answers.begin(), question.answers.end(), answer) !=
                       question.answers.end();
  // For example, a question offering Yes and No whose service returns OK maps to OK. OK is not
  // offered, so the escape's answer, No, is returned.
  return offered ? answer : AnswerFor(box.escape);
}

void DialogFace::Notify(const std::string& text, kw::NoticeKind kind) {
  Dialogs().ShowNotice(window_, QString::fromStdString(text), IconFor(kind));
}

std::optional<std::string> DialogFace::AskPassword(const std::string& prompt) {
  const std::optional<QString> typed =
      Dialogs().AskPassword(window_, QString::fromStdString(prompt));
  // An empty optional from the service means the user cancelled, and it is passed on as nullopt.
  if (!typed) return std::nullopt;
  return typed->toStdString();
}

}  // namespace kwui
