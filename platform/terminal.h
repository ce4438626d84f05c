#pragma once
// The console of a command-line program: whether a standard stream is a terminal, its
// width, reading a secret line without echo, and Ctrl+C turned into a stop request.
#include <optional>
#include <string>

namespace platform {

enum class StdStream { kIn, kOut, kErr };

bool IsTerminal(StdStream stream);
// Columns of the terminal on standard error; 80 when it cannot be told.
int TerminalColumns();

// One line from standard input without its line end; nullopt at the end of input. When
// standard input is a terminal, `prompt` is written to standard error and the typed text
// is not echoed.
std::optional<std::string> ReadSecretLine(const std::string& prompt);

// From now on an interrupt (Ctrl+C) or a termination request only sets a flag, so that the
// work in hand can stop cleanly; a second interrupt ends the process at once.
void CatchInterrupts();
bool Interrupted();

}  // namespace platform
