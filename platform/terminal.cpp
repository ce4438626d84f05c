/*
 * Console helpers over POSIX calls: each StdStream maps to its standard descriptor for isatty, the
 * width comes from TIOCGWINSZ on standard error, and a secret line is read through std::cin while
 * an EchoOff object clears ECHO. CatchInterrupts installs one handler for SIGINT and SIGTERM that
 * sets a shared atomic flag, which Interrupted reads; a second signal restores the default action
 * and raises the signal again, so the process ends.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>

namespace platform {
namespace {

std::atomic<bool> g_interrupted{false};

// exchange returns the old value, so only a signal that finds the flag already set takes the
// default action.
extern "C" void OnInterrupt(int signal) {
  if (g_interrupted.exchange(true)) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
}

int Descriptor(StdStream stream) {
  switch (stream) {
    case StdStream::kIn:
      return STDIN_FILENO;
    case StdStream::kOut:
      return STDOUT_FILENO;
    case StdStream::kErr:
      return STDERR_FILENO;
  }
  return -1;
}

// Echo off for the life of the object when standard input is a terminal.
class EchoOff {
 public:
  EchoOff() {
    // When standard input is not a terminal, tcgetattr fails and active_ stays false, so the
    // destructor restores nothing.
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

bool IsTerminal(StdStream stream) { return isatty(Descriptor(stream)) == 1; }

int TerminalColumns() {
  winsize size{};
  // A size of zero columns, as a pseudo-terminal with no size set reports, also falls back to 80.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::optional<std::string> ReadSecretLine(const std::string& prompt) {
  std::string line;
  if (IsTerminal(StdStream::kIn)) {
    std::cerr << prompt << std::flush;
    bool ok = false;
    {
      // The inner scope turns echo back on before the newline is written, which stands in for the
      // Enter the user typed unechoed.
      EchoOff quiet;
      ok = static_cast<bool>(std::getline(std::cin, line));
    }
    std::cerr << '\n';
    if (!ok) return std::nullopt;
  } else if (!std::getline(std::cin, line)) {
    return std::nullopt;
  }
  // A CR left from a CR LF line end is dropped.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void CatchInterrupts() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}

bool Interrupted() { return g_interrupted.load(); }

}  // namespace platform
