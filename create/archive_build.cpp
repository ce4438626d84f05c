// The build: a temporary archive on the computer's disk with one member per file, named by
// the MD5 of the recorded path; then the copy to the stick, checked by reading it back, and
// only then the descriptor, which lists the files the archive really holds.
#include "create/archive_build.h"

#include <set>

#include "create/stick_copy.h"
#include "create/stick_target.h"
#include "engine/zip_archiver.h"
#include "model/path_text.h"
#include "pipeline/engine_session.h"
#include "pipeline/failure_text.h"
#include "pipeline/stick_leftovers.h"
#include "pipeline/stick_lock.h"
#include "platform/code_page.h"
#include "platform/file_lock.h"
#include "platform/win_error.h"

namespace kw {
namespace {

std::string Megabytes(std::int64_t bytes) {
  return KWPlus::FormatMegabytes(bytes / 1024) + " MB";
}

// The build's own temporary archive, under a unique name and locked while the build runs (so
// that another run's clean-up leaves it alone); deleted however the build ends (a failure to
// delete is not reported: the next build's clean-up deletes it).
class TempArchive {
 public:
  explicit TempArchive(KWPlus& model) : fs_(model.Fs()) {
    int error = 0;
    std::optional<std::string> path = platform::CreateLockedTemporary(
        fs_, model.TempFolder(), kTempArchivePrefix, kTempArchiveSuffix, lock_, error);
    if (!path) {
      throw BuildFailure("Nie można utworzyć archiwum tymczasowego w folderze " +
                         model.TempFolder() + " (błąd systemu " +
                         std::to_string(platform::WinErrorFromErrno(error)) + ").");
    }
    path_ = std::move(*path);
  }
  ~TempArchive() { (void)fs_.DeleteFile(path_); }
  TempArchive(const TempArchive&) = delete;
  TempArchive& operator=(const TempArchive&) = delete;
  const std::string& Path() const { return path_; }

 private:
  platform::FileSystem& fs_;
  platform::FileLock lock_;
  std::string path_;
};

// The sentence names the file and what to do; the engine's codes stay behind it.
std::string FailureMessage(const std::string& fileName, int nativeError, int errorCode,
                           const std::string& engineMessage) {
  return AddFailureText({fileName, nativeError,
                         engineMessage + " (NativeError: " + std::to_string(nativeError) +
                             ", ErrorCode: " + std::to_string(errorCode) + ")"});
}

class Builder {
 public:
  Builder(KWPlus& model, const BuildSettings& settings, PipelineFace& face,
          const BuildHooks& hooks)
      : model_(model),
        settings_(settings),
        face_(face),
        hooks_(hooks),
        session_(model.Fs(), face, EngineUse::kBuild, "ZipArchiver1"),
        zip_(session_.Zip()) {}

  BuildResult Run() {
    if (!PasswordFitsArchive(settings_.password)) return Failed(kPasswordBeyondAnsi);
    platform::FileSystem& fs = model_.Fs();
    platform::FileLock stickLock;
    std::optional<StickTarget> stick;
    std::optional<TempArchive> temp;
    try {
      stick.emplace(model_);
      if (!TakeStick(stickLock)) return Stopped();
      (void)RemoveStickLeftovers(model_);
      (void)RemoveTempArchiveLeftovers(model_);
      temp.emplace(model_);
      OpenEngine(temp->Path());
      result_.archiveId = model_.NewArchiveId();
      KWPlusProjekt& current = model_.Current;
      current.Nazwa = settings_.name;
      current.Komentarz = settings_.comment;
      current.Protection = !settings_.password.empty();
      CompressAhead();
      AddAll();
      zip_.WriteDeferredDirectory();
      current.Size = static_cast<std::int32_t>(zip_.Size() / 1024);
      current.FileCount = zip_.FileCount();
      result_.archiveBytes = zip_.Size();
      zip_.CloseArchive();
      if (stop_) return Stopped();

      face_.Log("Tworzenie archiwum");
      face_.Log("  [OK]");
      face_.Log("Kopiowanie archiwum na pamięć lub dysk USB");
      const std::string archivePath = model_.ArchivePathOf("");
      StickCopyOptions copy;
      copy.freeSpace = hooks_.freeSpace;
      copy.afterCopy = hooks_.afterCopy;
      copy.verify = hooks_.verifyCopy;
      stick->PrepareFilesFolder();
      const PendingMark pending(model_, result_.archiveId);
      CopyToStick(fs, temp->Path(), archivePath,
                  model_.FilesFolder() + PartialCopyName(result_.archiveId), *stick, face_, copy);
      WriteDescriptorOrRemove(archivePath, *stick);
      result_.archivePath = archivePath;
    } catch (const BuildStopped&) {
      return Stopped();
    } catch (const BuildFailure& e) {
      return Failed(e.what());
    } catch (const std::exception& e) {
      return Failed(std::string("Błąd podczas tworzenia archiwum (") + e.what() + ").");
    }
    face_.Log("  [OK]");
    face_.Log("  ");
    face_.Log("Archiwum o nazwie [" + settings_.name + "] zostało utworzone.");
    if (!result_.failedFiles.empty()) {
      face_.Log("Liczba plików, których nie udało się dodać do archiwum: " +
                std::to_string(result_.failedFiles.size()));
    }
    result_.outcome = BuildResult::Outcome::kCreated;
    return result_;
  }

 private:
  void OpenEngine(const std::string& path) {
    engine::TZipArchiver& zip = session_.Zip();
    zip.OnStoreFile = [this](engine::TZABaseArchiver*, std::string& fileName, int&,
                             std::string& comment, const std::string&) {
      fileName = KWPlus::ArchiveMemberName(*currentFile_);
      comment = platform::Utf8ToCodePage(currentFile_->Path, platform::CodePage::kAnsi);
      stored_ = true;
    };
    session_.onFailure = [this](const EngineFailure& f, engine::TZAAction& action) {
      face_.Notify(FailureMessage(f.member, f.nativeError, f.errorCode, f.message),
                   NoticeKind::kError);
      failed_ = true;
      action = engine::fxaAbort;
    };
    if (std::string problem = session_.Open(path, engine::TZABaseArchiver::kModeCreate);
        !problem.empty()) {
      throw BuildFailure("Nie można utworzyć archiwum tymczasowego " + path + " (" + problem +
                         ").");
    }
    zip.Options.Recurse = false;
    zip.Options.StorePath = engine::spNoPath;
    // UTF-8: the engine turns it into the ANSI bytes the key is derived from.
    zip.SetPassword(settings_.password);
    zip.EncryptionMethod = engine::caAES_128;
  }

  // The stick's lock, waited for while another backup or deletion holds it. False when the
  // user stopped the wait.
  bool TakeStick(platform::FileLock& lock) {
    switch (TakeStickLock(model_, face_, "tworzenie archiwum", lock)) {
      case StickLockResult::kTaken:
        return true;
      case StickLockResult::kStopped:
        stop_ = true;
        return false;
      case StickLockResult::kFailed:
        break;
    }
    throw BuildFailure("Nie można zapisać w folderze archiwów " + model_.ArchiveFolder() +
                       " na pamięci lub dysku USB (pamięć może być zabezpieczona przed "
                       "zapisem).");
  }

  bool PollStop() {
    if (!stop_ && session_.PollStop()) stop_ = true;
    return stop_;
  }

  // The files AddAll adds, so that other cores compress them while earlier ones are written.
  void CompressAhead() {
    std::vector<std::string> sources;
    for (const KWPlusFile& file : model_.Current.Files) {
      if (file.Exists && !file.Skipped) sources.push_back(file.Location);
    }
    zip_.CompressAhead(sources);
  }

  void AddAll() {
    std::vector<KWPlusFile>& files = model_.Current.Files;
    const auto total = static_cast<std::int64_t>(files.size());
    face_.Progress(0, total);
    for (std::size_t k = 0; k < files.size(); ++k) {
      KWPlusFile& file = files[k];
      currentFile_ = &file;
      session_.NewItem();
      face_.ItemProgress(0);
      if (file.Exists) {
        face_.Log(file.Path);
        face_.Log("  Rozmiar pliku: ~" + Megabytes(file.ByteSize));
        if (file.Skipped) {
          face_.Log("  [plik został pominięty ze względu na rozmiar]");
          ++result_.filesSkipped;
        } else {
          Add(file, k);
        }
      } else {
        face_.Log(file.Path);
        face_.Log("  [brak pliku]");
        ++result_.filesMissing;
      }
      face_.Log("  ");
      face_.Progress(static_cast<std::int64_t>(k) + 1, total);
      if (PollStop()) break;
    }
    currentFile_ = nullptr;
  }

  void Add(const KWPlusFile& file, std::size_t index) {
    (void)PollStop();
    stored_ = false;
    failed_ = false;
    try {
      zip_.AddFiles(file.Location, engine::kFaAnyFile, "");
    } catch (const std::exception&) {
      failed_ = true;
    }
    if (session_.Stopped()) stop_ = true;  // stopped inside the file
    // A file that vanished since the analysis matches nothing and is never stored: that is
    // a failure too, not a silent gap in the archive.
    if (!stored_ && !stop_) failed_ = true;
    if (failed_) {
      face_.Log("  !!!!  wystąpił błąd podczas dodawania pliku !!!!");
      result_.failedFiles.push_back(file.Path);
      failedIndexes_.insert(index);
    } else {
      face_.Log("  dodano do archiwum. Rozmiar archiwum: " + Megabytes(zip_.Size()));
    }
  }

  // The descriptor lists only the files the archive holds. Written after the archive is on
  // the stick, so a catalogue row never points at a missing archive; when it cannot be
  // written the archive goes too.
  void WriteDescriptorOrRemove(const std::string& archivePath, const StickTarget& stick) {
    KWPlusProjekt recorded = model_.Current;
    recorded.Files.clear();
    for (std::size_t k = 0; k < model_.Current.Files.size(); ++k) {
      const KWPlusFile& file = model_.Current.Files[k];
      if (failedIndexes_.count(k) != 0) continue;
      if (file.Exists && !file.Skipped) ++result_.filesArchived;
      recorded.Files.push_back(file);
    }
    const std::string descriptor = model_.CurrentDescriptorPath();
    try {
      stick.Check();
      model_.WriteDescriptor(recorded, descriptor);
    } catch (const BuildFailure&) {
      (void)model_.Fs().DeleteFile(archivePath);
      throw;
    } catch (const std::exception& e) {
      (void)model_.Fs().DeleteFile(archivePath);
      throw BuildFailure(std::string("Nie można zapisać opisu archiwum na pamięci lub dysku USB (") +
                         e.what() + ").");
    }
    result_.descriptorPath = descriptor;
  }

  BuildResult Stopped() {
    session_.CloseQuietly();
    face_.Log("  ");
    face_.Log(kLogStopped);
    result_.outcome = BuildResult::Outcome::kStopped;
    return result_;
  }

  BuildResult Failed(const std::string& message) {
    session_.CloseQuietly();
    face_.Log("  [BŁĄD] " + message);
    face_.Log("  ");
    face_.Log("Archiwum nie zostało utworzone.");
    result_.outcome = BuildResult::Outcome::kFailed;
    result_.error = message;
    return result_;
  }

  KWPlus& model_;
  const BuildSettings& settings_;
  PipelineFace& face_;
  const BuildHooks& hooks_;
  EngineSession session_;
  engine::TZipArchiver& zip_;
  BuildResult result_;
  const KWPlusFile* currentFile_ = nullptr;
  std::set<std::size_t> failedIndexes_;
  bool stored_ = false;
  bool failed_ = false;
  bool stop_ = false;
};

}  // namespace

std::string ProposedArchiveName(const KWPlus& model, const std::string& dataFile,
                                std::vector<std::string>& earlier) {
  const std::string latest = model.ArchiveNamesFor(earlier, dataFile);
  return latest.empty() ? ChangeFileExt(ExtractFileName(dataFile), "") : latest;
}

bool PasswordFitsArchive(const std::string& password) {
  return platform::FitsCodePage(password, platform::CodePage::kAnsi);
}

BuildResult RunBuild(KWPlus& model, const BuildSettings& settings, PipelineFace& face,
                     const BuildHooks& hooks) {
  return Builder(model, settings, face, hooks).Run();
}

}  // namespace kw
