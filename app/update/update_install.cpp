#include "app/update/update_install.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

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

constexpr std::uint8_t kOwnClass = sizeof(void*) == 8 ? kClass64 : kClass32;
constexpr std::uint8_t kOwnData = std::endian::native == std::endian::little ? kDataLittle
                                                                              : kDataBig;

std::uint16_t Half(std::span<const std::byte> bytes, std::size_t at) {
  const auto a = static_cast<std::uint16_t>(bytes[at]);
  const auto b = static_cast<std::uint16_t>(bytes[at + 1]);
  return kOwnData == kDataLittle ? static_cast<std::uint16_t>(a | (b << 8))
                                 : static_cast<std::uint16_t>((a << 8) | b);
}

std::optional<std::vector<std::byte>> ReadWhole(platform::FileSystem& fs,
                                                const std::string& path) {
  try {
    platform::File file = platform::File::Open(path, platform::OpenMode::kRead, fs);
    std::vector<std::byte> bytes(file.Size());
    if (file.Read(bytes) != bytes.size()) return std::nullopt;
    return bytes;
  } catch (const platform::OsError&) {
    return std::nullopt;
  }
}

// Execute permission wherever the file may be read, the owner's always. A file system
// without permissions (a FAT stick) may refuse, which is fine when its files are all
// executable already.
bool MarkExecutable(const std::filesystem::path& host) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::perms now = fs::status(host, error).permissions();
  if (error) return false;
  fs::perms wanted = fs::perms::owner_exec;
  if ((now & fs::perms::group_read) != fs::perms::none) wanted |= fs::perms::group_exec;
  if ((now & fs::perms::others_read) != fs::perms::none) wanted |= fs::perms::others_exec;
  fs::permissions(host, wanted, fs::perm_options::add, error);
  const fs::perms after = fs::status(host, error).permissions();
  return !error && (after & fs::perms::owner_exec) != fs::perms::none;
}

SaveResult CheckSaved(std::span<const std::byte> bytes, std::string_view signature,
                      const PublicKey& key) {
  if (bytes.empty()) return SaveResult::kEmpty;
  if (!IsExecutableForThisMachine(bytes)) return SaveResult::kNotExecutable;
  if (signature.empty()) return SaveResult::kNoSignature;
  if (!VerifySignature(key, bytes, signature)) return SaveResult::kBadSignature;
  return SaveResult::kSaved;
}

}  // namespace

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
    const std::size_t n = file.Read(header);
    return IsExecutableForThisMachine(std::span<const std::byte>(header.data(), n));
  } catch (const platform::OsError&) {
    return false;
  }
}

SaveOutcome SaveUpdate(platform::FileSystem& fs, const std::string& updatePath,
                       std::span<const std::byte> bytes, std::string_view signature,
                       const std::optional<PublicKey>& key) {
  SaveOutcome outcome;
  // Nothing is written that could never be installed.
  if (!key) {
    outcome.result = SaveResult::kNoKey;
    return outcome;
  }
  const std::optional<std::filesystem::path> host = fs.ToHost(updatePath);
  try {
    if (!host) throw platform::OsError("No host path for " + updatePath, 3);
    platform::File file = platform::File::Open(updatePath, platform::OpenMode::kCreate, fs);
    file.Write(bytes);
    file.Flush();
    file.Close();
  } catch (const platform::OsError& error) {
    (void)fs.DeleteFile(updatePath);
    outcome.error = error.what();
    return outcome;
  }
  // What is checked is what the restart will run: the file as it is on disk.
  const std::optional<std::vector<std::byte>> saved = ReadWhole(fs, updatePath);
  if (!saved || !MarkExecutable(*host)) {
    outcome.result = SaveResult::kWriteFailed;
    outcome.error = "Unable to write " + updatePath;
  } else {
    outcome.result = CheckSaved(*saved, signature, *key);
  }
  if (outcome.result != SaveResult::kSaved) (void)fs.DeleteFile(updatePath);
  return outcome;
}

SwapResult SwapExecutable(platform::FileSystem& fs, const std::string& exePath,
                          const std::string& updatePath, const std::string& oldPath) {
  if (!fs.MoveFile(exePath, oldPath)) return SwapResult::kNotMoved;
  if (fs.MoveFile(updatePath, exePath)) return SwapResult::kSwapped;
  // Without this the restart would find no program at all.
  (void)fs.MoveFile(oldPath, exePath);
  return SwapResult::kRolledBack;
}

std::string RefusalText(const SaveOutcome& outcome) {
  std::string reason;
  switch (outcome.result) {
    case SaveResult::kSaved: return {};
    case SaveResult::kNoKey:
      reason = "Ta wersja programu nie ma klucza do sprawdzania podpisu aktualizacji.";
      break;
    case SaveResult::kEmpty: reason = "Pobrany plik jest pusty."; break;
    case SaveResult::kNotExecutable:
      reason = "Pobrany plik nie jest programem dla tego komputera.";
      break;
    case SaveResult::kNoSignature:
      reason = "Serwer aktualizacji nie przesłał podpisu pliku.";
      break;
    case SaveResult::kBadSignature:
      reason = "Podpis pobranego pliku jest nieprawidłowy: plik nie pochodzi od autora programu "
               "lub został zmieniony.";
      break;
    case SaveResult::kLauncher:
      reason = "Program został uruchomiony skryptem startowym z pamięci USB i nie może sam "
               "wymienić swoich plików. Nową wersję należy skopiować na pamięć USB w całości.";
      break;
    case SaveResult::kWriteFailed:
      reason = "Nie można zapisać pobranego pliku obok programu.";
      if (!outcome.error.empty()) reason += "\n" + outcome.error;
      break;
  }
  return "Aktualizacja została odrzucona.\n\n" + reason + "\n\nProgram nie został zmieniony.";
}

}  // namespace kw::update
