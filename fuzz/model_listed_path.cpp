// Paths a descriptor lists, through the rule that places restored files: no crash, no read
// outside the input, and a sound path always names a file strictly below its own folder
// with no component that could climb ("..") or hide a separator.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/listed_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kw::ListedPath p = kw::ParseListedPath(text);
  if (!p.Sound()) return 0;
  if (!kw::IsPlainFileName(p.name)) __builtin_trap();
  for (const std::string& folder : p.folders) {
    if (!kw::IsPlainFileName(folder)) __builtin_trap();
  }
  // The placed path is its own fixed point, and lies under the folder it was placed in.
  const kw::ListedPath again = kw::ParseListedPath(p.Full());
  if (!again.Sound() || again.Full() != p.Full()) __builtin_trap();
  if (!kw::LiesUnder(p.Full(), p.Folder())) __builtin_trap();
  (void)kw::PrintablePath(text);
  (void)kw::ArchiveIdProblem(text);
  return 0;
}
