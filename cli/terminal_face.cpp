#include "cli/terminal_face.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/terminal.h"

namespace kwcli {
namespace {

// Characters as a terminal counts them: UTF-8 lead bytes.
std::size_t Columns(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The first `columns` characters of a UTF-8 text.
std::string Head(const std::string& text, std::size_t columns) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == columns) {
      return text.substr(0, i);
    }
  }
  return text;
}

}  // namespace

TerminalFace::TerminalFace(std::ostream& out, std::ostream& err, bool progressBar)
    : out_(out), err_(err), bar_(progressBar) {}

TerminalFace::~TerminalFace() { EndProgress(); }

void TerminalFace::Log(const std::string& line) {
  Clear();
  out_ << line << '\n' << std::flush;
  if (done_ < total_) Draw();  // a finished bar is not drawn again under the last lines
}

void TerminalFace::Progress(std::int64_t done, std::int64_t total) {
  done_ = done;
  total_ = total;
  item_ = 0;
  Draw();
}

void TerminalFace::ItemProgress(int percent) {
  item_ = std::clamp(percent, 0, 100);
  Draw();
}

void TerminalFace::Status(const std::string& text) {
  status_ = text;
  Draw();
}

bool TerminalFace::ShouldStop() { return platform::Interrupted(); }

kw::Answer TerminalFace::Ask(const kw::Question& question) {
  const kw::Answer answer = answerer_ ? answerer_(question)
                            : question.answers.empty() ? kw::Answer::kCancel
                                                       : question.answers.back();
  return answer;
}

void TerminalFace::Notify(const std::string& text, kw::NoticeKind kind) {
  // A message box's paragraphs (set apart by an empty line) become lines of their own on
  // standard output; its other line breaks become spaces. The one failure line joins the
  // paragraphs, a sentence that ends without a stop getting one.
  std::vector<std::string> paragraphs(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string& paragraph = paragraphs.back();
    if (text[i] != '\n') {
      paragraph += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '\n') {
      while (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // A paragraph that ends in a colon introduces the next one: they share the line.
      if (!paragraph.empty() && paragraph.back() == ':') {
        paragraph += ' ';
      } else if (!paragraph.empty()) {
        paragraphs.emplace_back();
      }
    } else if (!paragraph.empty() && paragraph.back() != ' ') {
      paragraph += ' ';
    }
  }
  if (paragraphs.back().empty()) paragraphs.pop_back();
  if (kind == kw::NoticeKind::kInformation) {
    for (const std::string& paragraph : paragraphs) Log(paragraph);
    return;
  }
  std::string line;
  for (const std::string& paragraph : paragraphs) {
    if (!line.empty()) line += std::string_view(".:!?").find(line.back()) == std::string_view::npos ? ". " : " ";
    line += paragraph;
  }
  warnings_.push_back(line);  // the command says what failed in its last line
}

std::optional<std::string> TerminalFace::AskPassword(const std::string& prompt) {
  Clear();
  std::optional<std::string> password = passwords_ ? passwords_(prompt) : std::nullopt;
  Draw();
  return password;
}

int TerminalFace::Percent() const {
  if (total_ <= 0) return 0;
  const double part = (static_cast<double>(std::min(done_, total_)) +
                       (done_ < total_ ? std::min(item_, 99) / 100.0 : 0.0)) /
                      static_cast<double>(total_);
  return std::clamp(static_cast<int>(part * 100.0), 0, 100);
}

void TerminalFace::Draw() {
  if (total_ <= 0) return;
  const int percent = Percent();
  if (!bar_) {
    // Plain lines for a log file or a pipe: one per tenth of the work.
    const int tenth = percent / 10;
    if (tenth > lastPlain_) {
      lastPlain_ = tenth;
      err_ << "postęp: " << tenth * 10 << "% (" << std::min(done_, total_) << "/" << total_
           << ")\n"
           << std::flush;
    }
    return;
  }
  const std::size_t width = static_cast<std::size_t>(std::max(platform::TerminalColumns(), 40));
  constexpr std::size_t kBar = 24;
  const std::size_t filled = kBar * static_cast<std::size_t>(percent) / 100;
  std::string text = "[" + std::string(filled, '#') + std::string(kBar - filled, '.') + "] " +
                     std::to_string(percent) + "% " + std::to_string(std::min(done_, total_)) +
                     "/" + std::to_string(total_);
  if (!status_.empty()) text += " " + status_;
  text = Head(text, width - 1);
  if (text == drawn_) return;
  const std::size_t old = Columns(drawn_);
  const std::size_t now = Columns(text);
  err_ << '\r' << text << std::string(old > now ? old - now : 0, ' ') << std::flush;
  drawn_ = text;
}

void TerminalFace::Clear() {
  if (!bar_ || drawn_.empty()) return;
  err_ << '\r' << std::string(Columns(drawn_), ' ') << '\r' << std::flush;
  drawn_.clear();
}

void TerminalFace::EndProgress() {
  Clear();
  total_ = 0;
  lastPlain_ = -1;
}

}  // namespace kwcli
