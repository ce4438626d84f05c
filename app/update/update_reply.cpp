/*
 * Builds the update check's address and reads the service's plain-text reply. ReplyLines splits
 * the body into lines, Characters cuts fixed character ranges out of them, and ReadReply uses both
 * to classify the reply. For an offer, ReadReply also pulls out the version, the download address,
 * the base64-decoded manifest and the signature text, which CheckManifest verifies later.
 */
#include "app/update/update_reply.h"

#include "app/update/update_manifest.h"
#include "app/update/update_signature.h"
#include "platform/utf8.h"

namespace kw::update {

namespace {

constexpr std::string_view kOk = "OK:";
constexpr std::string_view kSignatureLabel = "PODP:";
constexpr std::string_view kManifestLabel = "MANI:";
constexpr std::string_view kNothing = "BRAK";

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
    // CR LF counts as one break, so "a", CR LF, "b", LF gives ["a","b"]. Two LFs in a row keep an
    // empty line between them.
    if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < body.size()) lines.emplace_back(body.substr(start));
  return lines;
}

std::string Characters(std::string_view text, std::size_t first, std::size_t count) {
  std::size_t i = 0;
  // first is 1-based, so first - 1 characters are skipped; a first of 0 or 1 starts at the
  // beginning.
  for (std::size_t skipped = 1; skipped < first && i < text.size(); ++skipped) {
    i += platform::utf8::SequenceLength(text, i);
  }
  const std::size_t begin = i;
  for (std::size_t taken = 0; taken < count && i < text.size(); ++taken) {
    i += platform::utf8::SequenceLength(text, i);
  }
  return std::string(text.substr(begin, i - begin));
}

Reply ReadReply(std::string_view body, std::string_view programVersion) {
  Reply reply;
  const std::vector<std::string> lines = ReplyLines(body);
  if (lines.empty()) return reply;
  const std::string& first = lines[0];
  if (TrimSpaces(first) == kNothing) {
    reply.kind = ReplyKind::kNothingNewer;
    return reply;
  }
  if (!first.starts_with(kOk)) return reply;
  const std::string version = Characters(first, 4, 100);
  const std::optional<std::strong_ordering> order = CompareVersions(version, programVersion);
  // A version that is not dotted numbers leaves the reply kMalformed.
  if (!order) return reply;
  if (*order != std::strong_ordering::greater) {
    reply.kind = ReplyKind::kNothingNewer;
    return reply;
  }
  // A higher version with no second line is malformed, not "nothing newer".
  if (lines.size() < 2) return reply;
  reply.kind = ReplyKind::kOffer;
  reply.offer.version = version;
  reply.offer.downloadUrl = Characters(lines[1], 6, 100);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // Only the first MANI line that decodes to a non-empty manifest within the size limit is kept.
    // A bad one leaves manifest empty, so a later MANI line can still fill it. The signature is
    // kept as text here, and VerifySignature decodes it.
    if (line.starts_with(kManifestLabel) && reply.offer.manifest.empty()) {
      const auto decoded = DecodeBase64(TrimSpaces(line.substr(kManifestLabel.size())));
      if (decoded && !decoded->empty() && decoded->size() <= kMaxManifestBytes) {
        reply.offer.manifest.assign(decoded->begin(), decoded->end());
      }
    } else if (line.starts_with(kSignatureLabel) && reply.offer.signature.empty()) {
      reply.offer.signature = TrimSpaces(line.substr(kSignatureLabel.size()));
    }
  }
  return reply;
}

}  // namespace kw::update
