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
  // From the lines after the second, by their labels: the release manifest ("MANI:", base64
  // of its text) and the maker's signature of it ("PODP:", base64). Empty when missing.
  std::string manifest;
  std::string signature;
};

enum class ReplyKind {
  kNothingNewer,  // "BRAK", or "OK:" with the program's own version or an older one
  kOffer,         // "OK:" with a higher version and a second line
  kMalformed,     // anything else: the service could not be understood
};

struct Reply {
  ReplyKind kind = ReplyKind::kMalformed;
  UpdateOffer offer;  // for kOffer
};

// What the reply says. Line 1 is "OK:" (exactly, case-sensitive) followed by a version of
// numbers and dots, or "BRAK"; an offer needs a second line. Only a version strictly higher
// than the program's own is an offer: a service cannot take the program back to an older
// release (a withdrawn release is replaced by a new, higher one).
Reply ReadReply(std::string_view body, std::string_view programVersion);

}  // namespace kw::update
