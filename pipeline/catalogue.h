#pragma once
// The catalogue as every face shows it: rebuilt from the descriptors on the stick, newest
// first, and an archive found by its ID.
#include <string_view>

#include "model/kwplus.h"

namespace kw {

// Rebuilds model.Projects from the descriptors in the archive folder, as they are on the
// drive now (also ones copied there by hand meanwhile), sorted by creation time, newest first.
// Removes killed runs' leftovers from the stick first when no other run holds it.
void LoadCatalogue(KWPlus& model);

// The entry whose ID is `id`, compared without regard to letter case and with or without
// its braces; null when none.
const KWPlusProjekt* FindArchive(const KWPlus& model, std::string_view id);

}  // namespace kw
