#pragma once
// What a pipeline (build, search, restore, verify) needs from whoever drives it: the dialog
// in a window, the terminal on the command line, a recording face in the tests. Pipelines
// report through this and nothing else; they never show a window or write to a terminal.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kw {

// The answers a question may offer; each question lists the ones it offers, in button order.
enum class Answer { kOk, kYes, kNo, kCancel, kRetry, kIgnore, kAbort };

enum class NoticeKind { kInformation, kWarning, kError };

// How a run of any pipeline ended, whatever its result says in detail: every pipeline is
// `XResult RunX(model, settings, face)` and its result's End() gives this.
enum class RunEnd {
  kDone,     // the work was done (it may still report files it could not handle)
  kStopped,  // the face asked to stop
  kFailed,   // refused or went wrong; the face was told why
};

// A question with fixed answers (a message box with buttons; on the command line an answer
// given by a flag, or a refusal).
struct Question {
  std::string caption;           // "Uwaga"; empty for the application's title
  std::string text;              // the message; "\n" separates lines
  std::vector<Answer> answers;   // offered, in button order; the first is the default
  NoticeKind kind = NoticeKind::kInformation;
};

class PipelineFace {
 public:
  virtual ~PipelineFace() = default;

  // One line of the log (the dialog's memo; standard output).
  virtual void Log(const std::string& line) = 0;
  // Items done of all (the first bar). `total` 0 means not known yet.
  virtual void Progress(std::int64_t done, std::int64_t total) = 0;
  // Percent done within the current item (the second bar), 0 to 100.
  virtual void ItemProgress(int percent) { (void)percent; }
  // What is being done now, when a label shows it (the folder being searched, "Kopiowanie").
  virtual void Status(const std::string& text) { (void)text; }
  // Asked between steps and inside long steps; a window pumps its event queue here (on a
  // time basis, not at every call). True when the user asked to stop.
  virtual bool ShouldStop() = 0;
  // A question; returns one of question.answers.
  virtual Answer Ask(const Question& question) = 0;
  // A message the user must see (a message box; one line on standard error).
  virtual void Notify(const std::string& text, NoticeKind kind) = 0;
  // A password, in UTF-8; nullopt when the user declines to give one.
  virtual std::optional<std::string> AskPassword(const std::string& prompt) {
    (void)prompt;
    return std::nullopt;
  }
};

}  // namespace kw
