#pragma once
// The update service's exchange: the check's address and what its reply offers. The reply is
// read as the hidden memo of the main window held it, line by line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw::update {

// The product code the service knows the program by.
inline constexpr std::string_view kProductCode = "QZ";

// The service's address followed by the check's path and query, with the version unchanged.
std::string CheckAddress(std::string_view serviceAddress, std::string_view programVersion);

// The lines of a text as a memo holds them: a line ends at CR LF, LF or CR, and a break at
// the very end does not start another line.
std::vector<std::string> ReplyLines(std::string_view body);

// The text of `count` characters (UTF-8 code points) from character `first` (1-based) on;
// fewer when the text is shorter.
std::string Characters(std::string_view text, std::size_t first, std::size_t count);

struct UpdateOffer {
  std::string version;      // characters 4 to 103 of line 1
  std::string downloadUrl;  // characters 6 to 105 of line 2
  // The detached signature of the download, base64, from a third line "PODP:<signature>";
  // empty when the reply has none (older services send two lines only).
  std::string signature;
};

// What the reply offers: nothing unless it has two lines at least, line 1 is "OK:" (exactly,
// case-sensitive) followed by at least one character, and the offered version differs from
// the program's own (any difference, older versions included).
std::optional<UpdateOffer> ParseReply(std::string_view body, std::string_view programVersion);

}  // namespace kw::update
