/*
 * Fetches a signed release into a file beside the program and checks it before keeping it. It also
 * reads the version embedded in a program file, swaps the executable for a downloaded one, and
 * turns HTTP failures into Polish messages. DownloadRelease drives a ReleaseFile: the request's
 * body callback writes each piece into it, where it is hashed with SHA-256 and its first 64 bytes
 * are kept. After the transfer, size, digest and, for a program, the ELF header from those bytes
 * are compared before Finish and Keep. On any earlier return, the ReleaseFile's destructor deletes
 * the partial file.
 */
#include "app/update/update_install.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "platform/file.h"
#include "platform/win_error.h"

namespace kw::update {

namespace {

// ELF identification and header fields (the format's own numbers).
constexpr std::size_t kElfHeaderSize32 = 52;
constexpr std::size_t kElfHeaderSize64 = 64;
constexpr std::uint8_t kClass32 = 1;
constexpr std::uint8_t kClass64 = 2;
constexpr std::uint8_t kDataLittle = 1;
constexpr std::uint8_t kDataBig = 2;
constexpr std::uint16_t kTypeExecutable = 2;
constexpr std::uint16_t kTypeSharedObject = 3;  // also what position-independent programs are

#if defined(__x86_64__)
constexpr std::uint16_t kMachine = 62;
#elif defined(__aarch64__)
constexpr std::uint16_t kMachine = 183;
#elif defined(__i386__)
constexpr std::uint16_t kMachine = 3;
#elif defined(__arm__)
constexpr std::uint16_t kMachine = 40;
#elif defined(__riscv)
constexpr std::uint16_t kMachine = 243;
#elif defined(__powerpc64__)
constexpr std::uint16_t kMachine = 21;
#elif defined(__s390x__)
constexpr std::uint16_t kMachine = 22;
#else
#error "the ELF machine number of this architecture is missing"
#endif

// The running build's own word size and byte order; a header must declare this same pair, besides
// kMachine, to be accepted.
constexpr std::uint8_t kOwnClass = sizeof(void*) == 8 ? kClass64 : kClass32;
constexpr std::uint8_t kOwnData = std::endian::native == std::endian::little ? kDataLittle
                                                                              : kDataBig;

// Reads a two-byte field in this machine's order, which equals the file's order once byte 5 has
// matched kOwnData; on little endian, bytes 0x3e 0x00 give 62.
std::uint16_t Half(std::span<const std::byte> bytes, std::size_t at) {
  const auto a = static_cast<std::uint16_t>(bytes[at]);
  const auto b = static_cast<std::uint16_t>(bytes[at + 1]);
  return kOwnData == kDataLittle ? static_cast<std::uint16_t>(a | (b << 8))
                                 : static_cast<std::uint16_t>((a << 8) | b);
}

struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The release file being written: created exclusively, hashed as written, deleted unless
// kept.
class ReleaseFile {
 public:
  ReleaseFile(platform::FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  // The handle is closed before the path is deleted, so every run that never reached Keep leaves
  // no partial file.
  ~ReleaseFile() {
    if (!kept_) {
      file_.reset();
      (void)fs_.DeleteFile(path_);
    }
  }
  ReleaseFile(const ReleaseFile&) = delete;
  ReleaseFile& operator=(const ReleaseFile&) = delete;

  // False when it cannot be created (an entry that is not ours is in the way).
  bool Create(std::string& error) {
    // What a killed run left is ours to remove; a link is removed, never followed.
    if (fs_.FileExists(path_) || fs_.IsSymbolicLink(path_)) (void)fs_.DeleteFile(path_);
    try {
      file_.emplace(platform::File::Open(path_, platform::OpenMode::kCreateNew, fs_));
    } catch (const platform::OsError& e) {
      error = e.what();
      return false;
    }
    // The hash starts only once the file is open; a false return here still leaves the file for
    // the destructor to delete.
    digest_.reset(EVP_MD_CTX_new());
    return digest_ && EVP_DigestInit_ex(digest_.get(), EVP_sha256(), nullptr) == 1;
  }
  bool Write(std::span<const std::byte> piece) {
    // Gathers the first 64 bytes across pieces: pieces of 40 and 40 bytes contribute 40, then 24,
    // then nothing. That covers either ELF header size.
    if (head_.size() < 64) {
      const std::size_t take = std::min<std::size_t>(64 - head_.size(), piece.size());
      head_.insert(head_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take));
    }
    try {
      // The piece is written before it is hashed; a false return becomes the result of the
      // request's body callback.
      file_->Write(piece);
    } catch (const platform::OsError&) {
      return false;
    }
    return EVP_DigestUpdate(digest_.get(), piece.data(), piece.size()) == 1;
  }
  std::optional<std::array<std::uint8_t, 32>> Digest() {
    std::array<std::uint8_t, 32> out{};
    unsigned int size = 0;
    // Finalising ends the hash context's use, so this is called once, after the transfer; any
    // length other than 32 counts as failure.
    if (EVP_DigestFinal_ex(digest_.get(), out.data(), &size) != 1 || size != out.size()) {
      return std::nullopt;
    }
    return out;
  }
  std::span<const std::byte> Head() const { return head_; }
  // Flushed to the device and executable when `executable`; false when that fails.
  bool Finish(bool executable) {
    try {
      // The execute permission is set before flushing and closing; if any of the three throws, the
      // caller returns without Keep and the file is deleted.
      if (executable) file_->AllowExecute();
      file_->Flush();
      file_->Close();
    } catch (const platform::OsError&) {
      return false;
    }
    return true;
  }
  void Keep() { kept_ = true; }

 private:
  platform::FileSystem& fs_;
  std::string path_;
  std::optional<platform::File> file_;
  std::unique_ptr<EVP_MD_CTX, DigestFree> digest_;
  std::vector<std::byte> head_;
  bool kept_ = false;
};

std::string MegabytesText(std::uint64_t bytes) {
  char text[32];
  // Binary megabytes with one decimal: 1572864 bytes gives "1.5 MB".
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

}  // namespace

// Requires the full header for this build's class, 64 bytes on 64-bit and 52 on 32-bit, before any
// field is read.
bool IsExecutableForThisMachine(std::span<const std::byte> bytes) {
  const std::size_t headerSize = kOwnClass == kClass64 ? kElfHeaderSize64 : kElfHeaderSize32;
  if (bytes.size() < headerSize) return false;
  static constexpr std::array<std::byte, 4> kMagic{std::byte{0x7f}, std::byte{'E'},
                                                   std::byte{'L'}, std::byte{'F'}};
  if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return false;
  if (static_cast<std::uint8_t>(bytes[4]) != kOwnClass) return false;
  if (static_cast<std::uint8_t>(bytes[5]) != kOwnData) return false;
  if (static_cast<std::uint8_t>(bytes[6]) != 1) return false;  // the only ELF version
  const std::uint16_t type = Half(bytes, 16);
  if (type != kTypeExecutable && type != kTypeSharedObject) return false;
  return Half(bytes, 18) == kMachine;
}

bool IsReplaceableExecutable(platform::FileSystem& fs, const std::string& exePath) {
  try {
    platform::File file = platform::File::Open(exePath, platform::OpenMode::kRead, fs);
    std::array<std::byte, 64> header{};
    // Read may return fewer than 64 bytes; a short file then fails the size test instead of being
    // judged on unread bytes.
    const std::size_t n = file.Read(header);
    return IsExecutableForThisMachine(std::span<const std::byte>(header.data(), n));
  } catch (const platform::OsError&) {
    return false;
  }
}

// Reads 1 MiB pieces until end of file or once 512 MiB are read. Each search runs over a window
// that carries the unsearched tail forward, so a marker split between pieces is still found.
// "\1ArchiwumKW-wersja=2.3.1\1" yields "2.3.1". Digits followed by another byte, no digits, or
// more than 40 characters are passed over. Open or read errors give nullopt, as a missing marker
// does.
std::optional<std::string> ProgramFileVersion(platform::FileSystem& fs, const std::string& path) {
  // "\1ArchiwumKW-wersja=<digits and dots>\1"; the search text alone (here, without a
  // version and its closing byte after it) does not match.
  const std::string start = std::string("\1ArchiwumKW-wersja") + "=";
  constexpr std::size_t kMaxVersion = 40;
  constexpr std::uint64_t kMaxRead = 512ull * 1024 * 1024;
  try {
    platform::File file = platform::File::Open(path, platform::OpenMode::kRead, fs);
    std::string window;  // the unsearched tail of the previous piece plus the new piece
    std::vector<char> piece(1 << 20);
    std::uint64_t read = 0;
    while (read < kMaxRead) {
      const std::size_t n = file.Read(std::as_writable_bytes(std::span(piece)));
      if (n == 0) break;
      read += n;
      window.append(piece.data(), n);
      std::size_t at = 0;
      while ((at = window.find(start, at)) != std::string::npos) {
        const std::size_t from = at + start.size();
        std::size_t end = from;
        // Up to 41 characters are scanned, one past the limit, so an overlong run is told apart
        // from one of exactly 40.
        while (end < window.size() && end - from <= kMaxVersion &&
               ((window[end] >= '0' && window[end] <= '9') || window[end] == '.')) {
          ++end;
        }
        // The run hit the window's end within the limit, so its closing byte is not read yet. The
        // search stops with at on the match, which is kept for the next piece. This test has to
        // come before window[end] is read below.
        if (end == window.size() && end - from <= kMaxVersion) break;  // cut by the piece
        if (end > from && window[end] == '\1' && end - from <= kMaxVersion) {
          return window.substr(from, end - from);
        }
        ++at;
      }
      // Without a pending match only the last keep bytes stay, enough to hold a marker whose
      // beginning arrived at the end of the piece.
      const std::size_t keep = start.size() + kMaxVersion + 1;
      if (at != std::string::npos) {
        window.erase(0, at);
      } else if (window.size() > keep) {
        window.erase(0, window.size() - keep);
      }
    }
  } catch (const platform::OsError&) {
  }
  return std::nullopt;
}

std::string HttpFailureText(const platform::HttpResult& r) {
  // An empty host is replaced by a general phrase so each message still reads as a sentence; kNone
  // gives empty text.
  const std::string host = r.host.empty() ? std::string("serwera aktualizacji") : r.host;
  switch (r.error) {
    case platform::HttpError::kNone: return {};
    case platform::HttpError::kBadAddress: return "Serwer aktualizacji podał nieprawidłowy adres.";
    case platform::HttpError::kNoConnection:
      return "Nie można połączyć się z serwerem " + host +
             ". Sprawdź połączenie z internetem.";
    case platform::HttpError::kTls:
      return "Nie można nawiązać bezpiecznego połączenia z serwerem " + host + ".";
    case platform::HttpError::kCertificate:
      return "Serwer " + host + " nie przedstawił ważnego certyfikatu; połączenie przerwano.";
    case platform::HttpError::kIdle: return "Serwer " + host + " nie odpowiada.";
    case platform::HttpError::kDeadline:
      return "Serwer " + host + " przesyła dane zbyt wolno; przekroczono czas oczekiwania.";
    case platform::HttpError::kTooLarge:
      return "Serwer " + host + " przesyła więcej danych, niż zapowiedziano.";
    case platform::HttpError::kStatus:
      return "Serwer " + host + " odpowiedział błędem (kod " + std::to_string(r.status) + ").";
    case platform::HttpError::kRedirects:
      return "Serwer " + host + " przekierowuje zapytanie zbyt wiele razy.";
    case platform::HttpError::kProtocol:
      return "Odpowiedź serwera " + host + " jest niepełna lub nieczytelna.";
    case platform::HttpError::kStopped: return "Przerwano na życzenie użytkownika.";
    case platform::HttpError::kSink: return "Nie można zapisać pobieranego pliku obok programu.";
  }
  return {};
}

DownloadOutcome DownloadRelease(platform::FileSystem& fs, const std::string& url,
                                const ReleaseManifest& manifest, const std::string& updatePath,
                                const platform::HttpLimits& limits, const std::string& userAgent,
                                kw::PipelineFace& face, const std::string& caBundle) {
  DownloadOutcome outcome;
  // Checked against the manifest before any file is created, so an oversized release leaves
  // nothing on disk.
  if (manifest.size > limits.maxBytes) {
    outcome.result = DownloadResult::kRefused;
    outcome.reason = "Nowa wersja jest większa (" + MegabytesText(manifest.size) +
                     "), niż program może przyjąć (" + MegabytesText(limits.maxBytes) + ").";
    return outcome;
  }
  ReleaseFile file(fs, updatePath);
  std::string error;
  if (!file.Create(error)) {
    outcome.result = DownloadResult::kRefused;
    outcome.reason = "Nie można utworzyć pliku " + updatePath + " obok programu.";
    return outcome;
  }
  platform::HttpRequest request;
  request.url = url;
  request.userAgent = userAgent;
  request.caBundle = caBundle;
  request.limits = limits;
  // Not a byte more than the signed size is taken.
  request.limits.maxBytes = std::min(limits.maxBytes, manifest.size);
  request.body = [&](std::span<const std::byte> piece) { return file.Write(piece); };
  request.shouldStop = [&] { return face.ShouldStop(); };
  request.progress = [&](std::uint64_t received, std::optional<std::uint64_t>) {
    // Progress is measured against the signed size, not any length the server announces.
    face.Progress(static_cast<std::int64_t>(received), static_cast<std::int64_t>(manifest.size));
  };
  const platform::HttpResult got = platform::HttpGet(request);
  if (got.error == platform::HttpError::kStopped) {
    outcome.result = DownloadResult::kStopped;
    outcome.reason = "Pobieranie zostało przerwane.";
    return outcome;
  }
  // Counted as a refusal rather than a failure, with a message naming the signed size.
  if (got.error == platform::HttpError::kTooLarge) {
    outcome.result = DownloadResult::kRefused;
    outcome.reason = "Serwer przesyła plik większy niż podpisana wersja (" +
                     MegabytesText(manifest.size) + ").";
    return outcome;
  }
  if (got.error != platform::HttpError::kNone) {
    outcome.result = DownloadResult::kFailed;
    outcome.reason = HttpFailureText(got);
    return outcome;
  }
  const std::optional<std::array<std::uint8_t, 32>> digest = file.Digest();
  // From here every mismatch is a refusal; only a failing Finish changes the result to kFailed.
  outcome.result = DownloadResult::kRefused;
  // A transfer that ended without error but short of the signed size fails here on size alone.
  if (got.received != manifest.size || !digest || *digest != manifest.sha256) {
    outcome.reason = "Pobrany plik nie jest wersją opisaną i podpisaną przez autora programu "
                     "(inny rozmiar lub zawartość).";
    return outcome;
  }
  const bool program = manifest.kind == kKindProgram;
  // Only program releases get the header check, and only they are made executable by Finish.
  if (program && !IsExecutableForThisMachine(file.Head())) {
    outcome.reason = "Pobrany plik nie jest programem dla tego komputera.";
    return outcome;
  }
  if (!file.Finish(program)) {
    outcome.result = DownloadResult::kFailed;
    outcome.reason = "Nie można zapisać pobranego pliku obok programu.";
    return outcome;
  }
  // Keep is the last step, so the destructor deletes the file on every earlier return.
  file.Keep();
  outcome.result = DownloadResult::kSaved;
  outcome.reason.clear();
  return outcome;
}

bool SwapExecutable(platform::FileSystem& fs, const std::string& exePath,
                    const std::string& updatePath, const std::string& oldPath) {
  // A copy, not a rename: the executable's name never stands empty.
  if (!fs.CopyFile(exePath, oldPath, false)) return false;
  // The result is the move's alone; when the copy fails, neither file has been touched.
  return fs.MoveFile(updatePath, exePath);
}

}  // namespace kw::update
