/*
 * Turns the engine's native error codes into Polish sentences that name the file and say what to
 * do. WithDetail puts the engine's own text behind kDetailMark, and SplitDetail takes the two
 * apart again. ExtractFailureText and AddFailureText pick one sentence for each group of codes.
 * ShownPath rewrites a Windows path for display.
 */
#include "pipeline/failure_text.h"

#include <optional>

#include "engine/za_exception.h"
#include "platform/file_system.h"

namespace kw {
namespace {

// These codes are read as a broken archive or member, not as a drive or read problem; each gets
// the advice to check the archive elsewhere or use an older copy.
bool IsDamage(int nativeError) {
  switch (nativeError) {
    case engine::kZaMemberDamaged:
    case engine::kZaDeflate64:
    case engine::kZaNotAnArchive:
    case engine::kZaZip64RecordMissing:
    case engine::kZaMemberIndex:
    case engine::kZaNameTaken:
      return true;
    default:
      return false;
  }
}

bool IsWriteFailure(int nativeError) {
  return nativeError == engine::kZaCannotCreateFile ||
         nativeError == engine::kZaCannotCreateFolder || nativeError == engine::kZaWriteError ||
         nativeError == engine::kZaDiskFull;
}

}  // namespace

std::string ExtractFailureText(const FailedFile& failure) {
  std::string text;
  // The order of the tests matters: kZaDiskFull also passes IsWriteFailure, so it is tested first
  // to get the free-space advice. A code in no group falls to the last branch, which points at an
  // unplugged USB stick.
  if (IsDamage(failure.nativeError)) {
    text = "Plik " + failure.file +
           " w archiwum jest uszkodzony — sprawdź archiwum na innym komputerze lub użyj "
           "starszej kopii.";
  } else if (failure.nativeError == engine::kZaDiskFull) {
    text = "Nie można zapisać pliku " + failure.file +
           ": na dysku zabrakło miejsca — zwolnij miejsce i odtwórz dane ponownie.";
  } else if (IsWriteFailure(failure.nativeError)) {
    text = "Nie można zapisać pliku " + failure.file +
           " — sprawdź, czy masz prawo zapisu w tym folderze i czy plik nie jest otwarty w "
           "innym programie.";
  } else if (failure.nativeError == engine::kZaInvalidPassword) {
    text = "Pliku " + failure.file + " nie można odszyfrować — sprawdź hasło do archiwum.";
  } else {
    text = "Nie udało się odczytać pliku " + failure.file +
           " z archiwum — sprawdź, czy pamięć USB jest podłączona, i spróbuj ponownie.";
  }
  return WithDetail(text, failure.message);
}

// Only four codes get their own sentence; any other code, 0 included, gets the generic retry
// advice.
std::string AddFailureText(const FailedFile& failure) {
  std::string text;
  switch (failure.nativeError) {
    case engine::kZaCannotOpenSource:
      text = "Nie można odczytać pliku " + failure.file +
             " — sprawdź, czy plik nie jest otwarty w innym programie i czy masz do niego "
             "dostęp.";
      break;
    case engine::kZaSourceChanged:
      text = "Plik " + failure.file +
             " zmienił się w trakcie tworzenia archiwum — zamknij program, który go zmienia, i "
             "utwórz archiwum ponownie.";
      break;
    case engine::kZaPathTooLong:
      text = "Ścieżka pliku " + failure.file +
             " jest za długa dla archiwum — przenieś plik do folderu o krótszej nazwie.";
      break;
    case engine::kZaDiskFull:
      text = "Zabrakło miejsca na dysku przy dodawaniu pliku " + failure.file +
             " — zwolnij miejsce w folderze tymczasowym i spróbuj ponownie.";
      break;
    default:
      text = "Nie udało się dodać pliku " + failure.file +
             " do archiwum — spróbuj ponownie; gdy błąd się powtórzy, sprawdź ten plik.";
      break;
  }
  return WithDetail(text, failure.message);
}

std::string ArchiveOpenFailureText(const std::string& archive, const std::string& detail) {
  return WithDetail("Nie można odczytać pliku archiwum " + archive +
                        " — sprawdź, czy pamięć USB jest podłączona; jeśli tak, archiwum jest "
                        "uszkodzone: sprawdź je na innym komputerze lub użyj starszej kopii.",
                    detail);
}

// With detail "x" the result is text + "\n\nSzczegóły: " + "x". An empty detail adds no mark, and
// SplitDetail then returns an empty second part.
std::string WithDetail(const std::string& text, const std::string& detail) {
  if (detail.empty()) return text;
  return text + kDetailMark + detail;
}

// Splits at the first mark only; a later mark stays inside the detail.
std::pair<std::string, std::string> SplitDetail(const std::string& message) {
  const std::size_t at = message.find(kDetailMark);
  if (at == std::string::npos) return {message, std::string()};
  return {message.substr(0, at), message.substr(at + std::char_traits<char>::length(kDetailMark))};
}

// A separator is dropped when the character kept before it is also a separator, from index 2 on.
// So "C:/a//b" becomes "C:/a/b", while "//srv//x" keeps its leading pair and becomes "//srv/x".
std::string WithoutDoubledSeparators(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    const bool separator = c == '\\' || c == '/';
    // The two of a UNC path's start stay.
    if (separator && i > 1 && !out.empty() && (out.back() == '\\' || out.back() == '/')) continue;
    out += c;
  }
  return out;
}

std::string ShownPath(const std::string& windowsPath, const platform::FileSystem& fs) {
  const std::string path = WithoutDoubledSeparators(windowsPath);
  const bool onZ = path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':';
  const std::optional<std::filesystem::path> root = onZ ? fs.ToHost("Z:\\") : std::nullopt;
  if (root && *root == std::filesystem::path("/")) {
    if (const std::optional<std::filesystem::path> host = fs.ToHost(path)) return host->string();
  }
  return path;
}

}  // namespace kw
