#include "pipeline/engine_session.h"

#include <algorithm>
#include <exception>

namespace kw {

EngineSession::EngineSession(platform::FileSystem& fs, PipelineFace& face, EngineUse use,
                             std::string name)
    : face_(face), zip_(std::move(name)) {
  zip_.FileSystem = &fs;
  ApplyOptions(use);
  Wire();
}

void EngineSession::ApplyOptions(EngineUse use) {
  engine::TZipArchiver& z = zip_;
  z.ExtractCorruptedFiles = false;
  if (use == EngineUse::kVerify) {
    z.Options.Recurse = true;
    z.Options.FlushBuffers = false;
    return;
  }
  z.SetCompressionLevel(engine::clFastest);
  z.SetCompressionMode(1);
  z.SpanningOptions.AdvancedNaming = false;
  z.SpanningOptions.VolumeSize = engine::vsAutoDetect;
  z.Options.FlushBuffers = true;
  z.Options.OEMFileNames = true;
  z.InMemory = false;
  z.UnicodeFilenames = false;
  z.EncryptionMethod = engine::caAES_128;
  if (use == EngineUse::kBuild) {
    z.SetSpanningMode(engine::smNone);
    // The work file is thrown away if the build dies: one directory and one flush at its
    // end instead of after every file.
    z.DeferDirectory = true;
    // Collections of videos and scans pass 4 GiB; smaller archives stay as they were.
    z.Zip64Mode = engine::zmAuto;
  } else {
    z.Zip64Mode = engine::zmDisabled;
  }
}

void EngineSession::Wire() {
  zip_.OnFileProgress = [this](engine::TZABaseArchiver*, const std::string&, double progress,
                               engine::TZAProcessOperation, engine::TZAProgressPhase phase,
                               bool& cancel) {
    if (phase == engine::ppStart && onMemberStart) {
      lastPercent_ = 0;
      onMemberStart();
    } else {
      const int percent = static_cast<int>(std::clamp(progress, 0.0, 100.0));
      if (percent != lastPercent_) {
        lastPercent_ = percent;
        face_.ItemProgress(percent);
      }
    }
    if (cancelAfterPasswordFailure && PasswordFailed()) {
      cancel = true;  // every other member would ask again in vain
    } else if (PollStop()) {
      cancel = true;
    }
  };
  zip_.OnPassword = [this](engine::TZABaseArchiver* sender, const std::string&,
                           std::string& newPassword, bool& skip) {
    skip = true;
    if (password_ == PasswordState::kGiven) {
      password_ = PasswordState::kWrong;  // asked again: the password did not open the member
      return;
    }
    if (password_ != PasswordState::kNotAsked) return;
    std::optional<std::string> given = given_;
    if (!given) given = face_.AskPassword(prompt_);
    if (!given || given->empty()) {
      password_ = PasswordState::kDeclined;
      return;
    }
    // The engine asked because the current password failed: the same text fails again.
    if (*given == sender->Password()) {
      password_ = PasswordState::kWrong;
      return;
    }
    password_ = PasswordState::kGiven;
    newPassword = *given;
    skip = false;
  };
  zip_.OnProcessFileFailure = [this](engine::TZABaseArchiver*, const std::string& member,
                                     engine::TZAProcessOperation operation, int nativeError,
                                     int errorCode, const std::string& message,
                                     engine::TZAAction& action) {
    if (onFailure) onFailure({member, operation, nativeError, errorCode, message}, action);
  };
}

std::string EngineSession::Open(const std::string& path, std::uint16_t mode) {
  zip_.FileName = path;
  try {
    zip_.OpenArchive(mode);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

void EngineSession::CloseQuietly() {
  if (!zip_.Active()) return;
  try {
    zip_.CloseArchive();
  } catch (const std::exception&) {
    // Read only, or a temporary that is deleted anyway.
  }
}

bool EngineSession::PollStop() {
  if (!stopped_ && face_.ShouldStop()) stopped_ = true;
  return stopped_;
}

void EngineSession::AskPasswordWith(std::string prompt, std::optional<std::string> given) {
  prompt_ = std::move(prompt);
  given_ = std::move(given);
}

}  // namespace kw
