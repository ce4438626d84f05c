#pragma once
// A window as a pipeline's face: the one event pump, questions shown with exactly the
// answers they offer, notices and the password through kwui::DialogService. A dialog
// derives from it (or owns one) and overrides only what it shows: progress, log, status.
#include <QElapsedTimer>
#include <chrono>
#include <functional>

#include "app/dialog_service.h"
#include "pipeline/face.h"

class QWidget;

namespace kwui {

// The message box a question becomes: the offered answers as buttons in their order, the
// first the default, the application's title when the question has no caption, the icon by
// its kind (none for information). Escape gives the answer a cancel means: cancel, abort
// or no, whichever is offered first in that order; else OK, else the last answer offered.
MessageQuestion QuestionBox(const kw::Question& question);

class DialogFace : public kw::PipelineFace {
 public:
  // `window` owns the message boxes; `stopRequested` tells whether the user asked to stop
  // (none: the work runs to its end).
  explicit DialogFace(QWidget* window, std::function<bool()> stopRequested = {});

  void Log(const std::string& line) override;
  void Progress(std::int64_t done, std::int64_t total) override;
  // Serves the event queue at most once per pump interval, so that a walk through a
  // million entries is not slowed down by the window.
  bool ShouldStop() final;
  kw::Answer Ask(const kw::Question& question) final;
  void Notify(const std::string& text, kw::NoticeKind kind) final;
  std::optional<std::string> AskPassword(const std::string& prompt) final;

  // How often ShouldStop serves the event queue (tests: at every poll).
  void SetPumpInterval(std::chrono::milliseconds interval) { pumpInterval_ = interval; }

 protected:
  // Called before each pump: a window shows here what it keeps back between pumps.
  virtual void BeforePump() {}

 private:
  QWidget* window_;
  std::function<bool()> stopRequested_;
  std::chrono::milliseconds pumpInterval_{30};
  QElapsedTimer sincePump_;  // invalid until the first pump, which comes at the first poll
};

}  // namespace kwui
