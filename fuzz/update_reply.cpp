// The update service's reply and a release manifest on arbitrary bytes: no crash, an offer
// only for a higher version, and a manifest that is read writes back to a text that reads
// the same.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/update/update_manifest.h"
#include "app/update/update_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const kw::update::Reply reply = kw::update::ReadReply(bytes, "1.0.2.0");
  if (reply.kind == kw::update::ReplyKind::kOffer) {
    const auto order = kw::update::CompareVersions(reply.offer.version, "1.0.2.0");
    if (!order || *order != std::strong_ordering::greater) std::abort();
    if (reply.offer.manifest.size() > kw::update::kMaxManifestBytes) std::abort();
  }

  if (const auto manifest = kw::update::ParseManifest(bytes)) {
    const std::string text = kw::update::ManifestText(*manifest);
    const auto again = kw::update::ParseManifest(text);
    if (!again || kw::update::ManifestText(*again) != text) std::abort();
  }
  return 0;
}
