#include "app/update/update_reply.h"

#include "platform/utf8.h"

namespace kw::update {

namespace {

constexpr std::string_view kOk = "OK:";
constexpr std::string_view kSignatureLabel = "PODP:";

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string CheckAddress(std::string_view serviceAddress, std::string_view programVersion) {
  while (!serviceAddress.empty() && serviceAddress.back() == '/') serviceAddress.remove_suffix(1);
  std::string address(serviceAddress);
  address += "/akt.php?akc=check&id=";
  address += kProductCode;
  address += "&ver=";
  address += programVersion;
  return address;
}

std::vector<std::string> ReplyLines(std::string_view body) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\r' && body[i] != '\n') continue;
    lines.emplace_back(body.substr(start, i - start));
    if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < body.size()) lines.emplace_back(body.substr(start));
  return lines;
}

std::string Characters(std::string_view text, std::size_t first, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t skipped = 1; skipped < first && i < text.size(); ++skipped) {
    i += platform::utf8::SequenceLength(text, i);
  }
  const std::size_t begin = i;
  for (std::size_t taken = 0; taken < count && i < text.size(); ++taken) {
    i += platform::utf8::SequenceLength(text, i);
  }
  return std::string(text.substr(begin, i - begin));
}

std::optional<UpdateOffer> ParseReply(std::string_view body, std::string_view programVersion) {
  const std::vector<std::string> lines = ReplyLines(body);
  if (lines.size() < 2) return std::nullopt;
  const std::string& first = lines[0];
  if (platform::utf8::CountCodePoints(first) <= kOk.size() || !first.starts_with(kOk)) {
    return std::nullopt;
  }
  UpdateOffer offer;
  offer.version = Characters(first, 4, 100);
  if (offer.version == programVersion) return std::nullopt;
  offer.downloadUrl = Characters(lines[1], 6, 100);
  if (lines.size() >= 3 && lines[2].starts_with(kSignatureLabel)) {
    offer.signature = TrimSpaces(std::string_view(lines[2]).substr(kSignatureLabel.size()));
  }
  return offer;
}

}  // namespace kw::update
