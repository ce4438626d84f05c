#pragma once
// The one place a pipeline opens the ZIP engine: the options the program's archives are
// made and read with, progress and the stop request wired to the face, the password asked
// once (one retry is no retry: a password asked for again did not open the member), and the
// engine's failures handed on as plain records for the pipeline's own messages. Every file
// the engine touches goes through the file system the session is given.
#include <functional>
#include <optional>
#include <string>

#include "engine/zip_archiver.h"
#include "pipeline/face.h"
#include "platform/file_system.h"

namespace kw {

// What the engine is opened for; each use has its own options.
enum class EngineUse {
  kBuild,    // a new archive of the program's kind (Deflate, AES-128, OEM names)
  kRestore,  // extracting members of the program's archives one by one
  kVerify,   // testing every member; nothing is written
};

// A member the engine could not add, extract or test.
struct EngineFailure {
  std::string member;    // the name the engine worked on
  engine::TZAProcessOperation operation = engine::poExtract;
  int nativeError = 0;   // the engine's code (engine::kZaMemberDamaged and its siblings)
  int errorCode = 0;     // the system's code
  std::string message;   // the engine's text
};

// How the password question ended.
enum class PasswordState {
  kNotAsked,
  kGiven,     // a password was given; it may still fail
  kDeclined,  // the user gave none (or an empty one)
  kWrong,     // the given password did not open a member
};

class EngineSession {
 public:
  // `name` prefixes the engine's messages ("ZipArchiver1").
  EngineSession(platform::FileSystem& fs, PipelineFace& face, EngineUse use, std::string name);
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  engine::TZipArchiver& Zip() { return zip_; }

  // Opens the archive; "" when it opened, otherwise the engine's reason.
  std::string Open(const std::string& path, std::uint16_t mode);
  // Closes the archive when open; a failure is ignored (the caller deletes or only read it).
  void CloseQuietly();

  // True once the face asked to stop (asked again at every call until it does).
  bool PollStop();
  bool Stopped() const { return stopped_; }
  // The percent shown within the current item starts again (the next member).
  void NewItem() { lastPercent_ = -1; }

  // The password: `given` is used instead of asking (the command line's), `prompt` is what
  // the face is asked with. Asked at most once a session.
  void AskPasswordWith(std::string prompt, std::optional<std::string> given = std::nullopt);
  PasswordState Password() const { return password_; }
  bool PasswordFailed() const {
    return password_ == PasswordState::kDeclined || password_ == PasswordState::kWrong;
  }

  // Called for each failed member; the engine goes on as `action` says (its own choice
  // unless the callback sets it).
  std::function<void(const EngineFailure&, engine::TZAAction&)> onFailure;
  // Called when the engine starts on a member instead of showing its percent (the member
  // begins at 0).
  std::function<void()> onMemberStart;
  // After a failed password the engine is cancelled instead of asking for every member.
  bool cancelAfterPasswordFailure = false;

 private:
  void ApplyOptions(EngineUse use);
  void Wire();

  PipelineFace& face_;
  engine::TZipArchiver zip_;
  std::string prompt_;
  std::optional<std::string> given_;
  PasswordState password_ = PasswordState::kNotAsked;
  bool stopped_ = false;
  int lastPercent_ = -1;
};

}  // namespace kw
