#pragma once
// The terminal face of the pipelines: the log on standard output, a progress bar on
// standard error when it is a terminal (plain lines otherwise), Ctrl+C as the stop request,
// questions answered as the command decided, passwords from the command's source.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pipeline/face.h"

namespace kwcli {

class TerminalFace : public kw::PipelineFace {
 public:
  using PasswordSource = std::function<std::optional<std::string>(const std::string& prompt)>;
  using Answerer = std::function<kw::Answer(const kw::Question&)>;

  TerminalFace(std::ostream& out, std::ostream& err, bool progressBar);
  ~TerminalFace() override;
  TerminalFace(const TerminalFace&) = delete;
  TerminalFace& operator=(const TerminalFace&) = delete;

  void SetPasswordSource(PasswordSource source) { passwords_ = std::move(source); }
  // Without an answerer a question gets its last offered answer (the cautious one).
  void SetAnswerer(Answerer answerer) { answerer_ = std::move(answerer); }

  void Log(const std::string& line) override;
  void Progress(std::int64_t done, std::int64_t total) override;
  void ItemProgress(int percent) override;
  void Status(const std::string& text) override;
  bool ShouldStop() override;
  kw::Answer Ask(const kw::Question& question) override;
  void Notify(const std::string& text, kw::NoticeKind kind) override;
  std::optional<std::string> AskPassword(const std::string& prompt) override;

  // Removes the bar from the terminal (before the command's last words).
  void EndProgress();

  // Warnings and errors the pipeline raised (message boxes in a window), one line each.
  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  int Percent() const;
  void Draw();
  void Clear();

  std::ostream& out_;
  std::ostream& err_;
  bool bar_;
  PasswordSource passwords_;
  Answerer answerer_;
  std::int64_t done_ = 0;
  std::int64_t total_ = 0;
  int item_ = 0;
  std::string status_;
  std::string drawn_;     // what the bar shows now
  int lastPlain_ = -1;    // the last tenth of the work reported as a plain line
  std::vector<std::string> warnings_;
};

}  // namespace kwcli
