#include "pipeline/catalogue.h"

#include <string>
#include <vector>

#include "pipeline/stick_leftovers.h"
#include "pipeline/stick_lock.h"

namespace kw {
namespace {

std::string Canonical(std::string_view id) {
  if (id.size() >= 2 && id.front() == '{' && id.back() == '}') id = id.substr(1, id.size() - 2);
  std::string text(id);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

void LoadCatalogue(KWPlus& model) {
  model.Fs().InvalidateCache();
  {
    // What killed runs left goes first, unless a live run holds the stick (its files are
    // not leftovers) or the stick cannot be written.
    platform::FileLock lock;
    if (TryStickLock(model, "porządkowanie katalogu archiwów", lock) ==
        platform::LockAttempt::kTaken) {
      (void)RemoveStickLeftovers(model);
    }
  }
  model.ClearCatalogue();
  std::vector<std::string> names;
  const std::string folder = model.ArchiveFolder();
  model.ListFiles(folder, names, model.DescriptorExt());
  for (const std::string& name : names) model.LoadCatalogueEntry(folder + name);
  model.SortCatalogue(1, true);
}

const KWPlusProjekt* FindArchive(const KWPlus& model, std::string_view id) {
  const std::string wanted = Canonical(id);
  if (wanted.empty()) return nullptr;
  for (const KWPlusProjekt& entry : model.Projects) {
    if (Canonical(entry.ID) == wanted) return &entry;
  }
  return nullptr;
}

}  // namespace kw
