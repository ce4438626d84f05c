#pragma once
// A face for pipeline tests: records every log line, progress step, status, question and
// notice in order, and answers questions and password requests from scripts given in advance.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/face.h"

namespace kw::test {

class RecordingFace : public kw::PipelineFace {
 public:
  void Log(const std::string& line) override { log.push_back(line); }
  void Progress(std::int64_t done, std::int64_t total) override {
    progress.emplace_back(done, total);
  }
  void ItemProgress(int percent) override { itemProgress.push_back(percent); }
  void Status(const std::string& text) override { statuses.push_back(text); }
  bool ShouldStop() override {
    ++stopPolls;
    return stopWhen && stopWhen();
  }
  kw::Answer Ask(const kw::Question& question) override {
    questions.push_back(question);
    if (answers.empty()) return question.answers.empty() ? kw::Answer::kCancel : question.answers.back();
    const kw::Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void Notify(const std::string& text, kw::NoticeKind kind) override {
    notices.emplace_back(text, kind);
  }
  std::optional<std::string> AskPassword(const std::string& prompt) override {
    passwordPrompts.push_back(prompt);
    if (passwords.empty()) return std::nullopt;
    std::optional<std::string> next = passwords.front();
    passwords.pop_front();
    return next;
  }

  // Scripts: answers to questions, in order (when empty, the last offered answer), and
  // passwords (when empty, the user declines).
  std::deque<kw::Answer> answers;
  std::deque<std::optional<std::string>> passwords;
  std::function<bool()> stopWhen;  // polled by ShouldStop

  std::vector<std::string> log;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  std::vector<int> itemProgress;
  std::vector<std::string> statuses;
  std::vector<kw::Question> questions;
  std::vector<std::pair<std::string, kw::NoticeKind>> notices;
  std::vector<std::string> passwordPrompts;
  int stopPolls = 0;
};

}  // namespace kw::test
