/*
 * Keeps the build's writes on the stick that was found when it started. StickTarget records the
 * identity of the archive folder once, and Check compares it again, throwing BuildFailure when the
 * folder is missing or different. PrepareFilesFolder creates the files folder between two checks.
 * PendingMark writes an empty mark named after the archive id into the files folder. On
 * destruction it removes the mark unless the archive file exists without its descriptor.
 */
#include "create/stick_target.h"

#include "create/stick_copy.h"
#include "pipeline/stick_leftovers.h"
#include "platform/file.h"

namespace kw {

StickTarget::StickTarget(KWPlus& model) : model_(model) {
  const std::optional<platform::FolderIdentity> now =
      platform::IdentityOfFolder(model_.Fs(), model_.ArchiveFolder());
  // No identity means the archive folder cannot be found.
  if (!now) {
    throw BuildFailure("Brak folderu archiwów " + model_.ArchiveFolder() +
                       " na pamięci lub dysku USB (pamięć mogła zostać odłączona). Podłącz "
                       "pamięć lub dysk USB i uruchom program ponownie.");
  }
  folder_ = *now;
}

void StickTarget::Check() const {
  // A vanished folder yields no identity, which never equals folder_, so it fails too.
  if (platform::IdentityOfFolder(model_.Fs(), model_.ArchiveFolder()) == folder_) return;
  throw BuildFailure("Pamięć lub dysk USB została odłączona albo folder archiwów " +
                     model_.ArchiveFolder() +
                     " zniknął lub został zastąpiony innym w trakcie tworzenia archiwum. "
                     "Archiwum nie zostało zapisane; podłącz pamięć lub dysk USB ponownie i "
                     "utwórz archiwum jeszcze raz.");
}

void StickTarget::PrepareFilesFolder() const {
  Check();
  platform::FileSystem& fs = model_.Fs();
  if (fs.DirectoryExists(model_.FilesFolder())) return;
  // A creation reported as successful still has to leave a directory behind.
  if (!fs.CreateDirectories(model_.FilesFolder()) || !fs.DirectoryExists(model_.FilesFolder())) {
    throw BuildFailure("Nie można utworzyć folderu " + model_.FilesFolder() +
                       " na pamięci lub dysku USB (błąd systemu " +
                       std::to_string(fs.LastError()) + ").");
  }
  // The second check catches a folder that was created on a different device.
  Check();
}

PendingMark::PendingMark(KWPlus& model, const std::string& archiveId)
    : model_(model), archiveId_(archiveId), path_(model.FilesFolder() + PendingMarkName(archiveId)) {
  try {
    platform::File mark = platform::File::Open(path_, platform::OpenMode::kCreate, model_.Fs());
    mark.Flush();
    mark.Close();
  } catch (const std::exception& e) {
    (void)model_.Fs().DeleteFile(path_);
    throw BuildFailure(std::string("Nie można zapisać na pamięci lub dysku USB (") + e.what() +
                       ").");
  }
}

PendingMark::~PendingMark() {
  platform::FileSystem& fs = model_.Fs();
  // The mark stays only while the archive exists without its descriptor, so it remains next to
  // such an archive.
  const bool orphan = fs.FileExists(model_.ArchivePathOf(archiveId_)) &&
                      !fs.FileExists(model_.ArchiveFolder() + archiveId_ + "." +
                                     model_.DescriptorExt());
  if (!orphan) (void)fs.DeleteFile(path_);
}

}  // namespace kw
