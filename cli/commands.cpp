/*
 * Holds the helpers every command shares (turning command-line paths into drive paths, the
 * password source and the archive-folder check) and the list and verify commands. Each command
 * first checks the archive folder with MissingArchiveFolder, then calls kw::LoadCatalogue before
 * reading c.model. List prints the catalogue either as a JSON array or as columns aligned by code
 * points. Verify runs kw::RunVerify on one entry or on every entry and folds the results into one
 * exit code and one failure line. The password source is a closure over a shared cache, so a
 * password is read once and then reused.
 */
#include "cli/commands.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/json_text.h"
#include "model/listed_path.h"
#include "model/path_text.h"
#include "pipeline/catalogue.h"
#include "platform/format.h"
#include "platform/terminal.h"
#include "restore/archive_verify.h"

namespace kwcli {
namespace {

// Counts code points, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so "Związki" is
// 8 bytes but 7 columns.
std::size_t Columns(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string Pad(const std::string& text, std::size_t width, bool right) {
  const std::size_t n = Columns(text);
  // Text already as wide as the column, or wider, gets no fill and is not cut.
  const std::string fill(n < width ? width - n : 0, ' ');
  return right ? fill + text : text + fill;
}

// "2026-12-09T07:05", or empty when the descriptor's date was unreadable.
std::string IsoTime(platform::TDateTime created) {
  // A zero TDateTime counts as unreadable and gives an empty text, which the JSON output prints as
  // null.
  if (created == 0) return {};
  const platform::FormatSettings settings = platform::PolishFormatSettings();
  return platform::FormatDateTime("yyyy-mm-dd", created, settings) + "T" +
         platform::FormatDateTime("hh:nn", created, settings);
}

// Verify statuses not named here fall through to kExitFailure.
int CodeOf(kw::VerifyStatus status) {
  switch (status) {
    case kw::VerifyStatus::kSound:
      return kExitOk;
    case kw::VerifyStatus::kDamaged:
    case kw::VerifyStatus::kNoArchive:
      return kExitDamaged;
    case kw::VerifyStatus::kNoPassword:
    case kw::VerifyStatus::kWrongPassword:
      return kExitPassword;
    case kw::VerifyStatus::kStopped:
      return kExitStopped;
  }
  return kExitFailure;
}

// Of several failures the one that matters most for a script: a stop, then damage, then
// a password.
int Worse(int a, int b) {
  // Ranks are stop 3, damage 2, password 1 and anything else 0; a tie keeps a, so
  // Worse(kExitPassword, kExitDamaged) gives 4 and Worse(4, 4) gives the first 4.
  auto rank = [](int code) {
    switch (code) {
      case kExitStopped:
        return 3;
      case kExitDamaged:
        return 2;
      case kExitPassword:
        return 1;
      default:
        return 0;
    }
  };
  return rank(b) > rank(a) ? b : a;
}

// Editors on Windows start a UTF-8 file with a byte order mark; it is no part of a password.
std::optional<std::string> WithoutByteOrderMark(std::string line) {
  // Only the three-byte UTF-8 mark at the very start is removed; the result always holds a value.
  if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
  return line;
}

}  // namespace

std::string WindowsPathOf(const platform::FileSystem& fs, const std::string& arg) {
  // A letter followed by a colon is taken as a drive path and returned untouched, without any
  // normalisation or trimming.
  const bool drivePath = arg.size() >= 2 && arg[1] == ':' &&
                         ((arg[0] >= 'A' && arg[0] <= 'Z') || (arg[0] >= 'a' && arg[0] <= 'z'));
  if (drivePath) return arg;
  std::error_code ec;
  // Anything else is made absolute against the current directory and normalised, then mapped
  // through the drive map; if either step fails, the result is a UsageError.
  const std::filesystem::path host = std::filesystem::absolute(arg, ec);
  std::optional<std::string> windows = ec ? std::nullopt : fs.ToWindows(host.lexically_normal());
  if (!windows) throw UsageError("ścieżka nie leży na żadnym dysku: " + arg);
  while (windows->size() > 3 && windows->back() == '\\') windows->pop_back();
  return *windows;
}

TerminalFace::PasswordSource MakePasswordSource(const Arguments& args,
                                                const platform::FileSystem& fs) {
  // The outer optional is empty until the first answer; an empty inner optional means "no
  // password". The shared pointer lets every copy of the returned closure see the same cache.
  auto cached = std::make_shared<std::optional<std::optional<std::string>>>();
  std::optional<std::string> file = args.passwordFile;
  // A named file is read now, when the source is made, so an unreadable file raises UsageError
  // before any command runs.
  if (file && *file != "-") {
    const std::optional<std::filesystem::path> host = fs.ToHost(WindowsPathOf(fs, *file));
    // When the drive map has no host path, the argument is opened as it was given.
    std::ifstream in(host ? *host : std::filesystem::path(*file), std::ios::binary);
    if (!in) throw UsageError("nie można odczytać pliku z hasłem: " + *file);
    std::string line;
    // Only the first line is used, and a CRLF file loses its CR. An empty file caches an empty but
    // present password, which backup rejects.
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    *cached = std::optional<std::string>(WithoutByteOrderMark(std::move(line)));
  }
  const bool fromStdin = file && *file == "-";
  return [cached, fromStdin](const std::string& prompt) -> std::optional<std::string> {
    if (!cached->has_value()) {
      // Prompts when "-" was given or when standard input is a terminal. Otherwise it caches "no
      // password", so later calls neither prompt nor block.
      if (fromStdin || platform::IsTerminal(platform::StdStream::kIn)) {
        *cached = platform::ReadSecretLine(prompt + " ");
        if (cached->value()) *cached = WithoutByteOrderMark(std::move(*cached->value()));
      } else {
        *cached = std::optional<std::string>();
      }
    }
    // Every call after the first returns the same cached answer, so all archives in one run get
    // one password.
    return **cached;
  };
}

std::optional<Outcome> MissingArchiveFolder(const Context& c) {
  // The folder path without its last character is checked as a file, to tell a file standing in
  // the folder's place from a folder that is simply missing.
  const std::string folder = c.model.ArchiveFolder();
  if (c.model.Fs().DirectoryExists(folder)) return std::nullopt;
  if (c.model.Fs().FileExists(folder.substr(0, folder.size() - 1))) {
    return Outcome{kExitFailure, folder + " nie jest folderem: to plik, a na pamięci lub dysku "
                                          "USB w tym miejscu powinien być folder archiwów"};
  }
  return Outcome{kExitFailure, "brak folderu archiwów " + folder +
                                   " (czy pamięć lub dysk USB jest podłączona? Na nowej pamięci "
                                   "utwórz ten folder albo uruchom z niej program ArchiwumKW)"};
}

Outcome ListCommand(Context& c) {
  if (std::optional<Outcome> missing = MissingArchiveFolder(c)) return *missing;
  kw::LoadCatalogue(c.model);
  std::ostream& out = c.out;
  // JSON output is one array with an object per catalogue entry, separated by ",\n"; an empty
  // catalogue prints "[]".
  if (c.args.json) {
    out << "[";
    for (std::int32_t i = 0; i < c.model.Count(); ++i) {
      const kw::KWPlusProjekt& e = c.model.Item(i);
      const std::string created = IsoTime(e.Created);
      // A damaged descriptor has no usable ID: it is named by its file, with the reason.
      const std::string damage = kw::ArchiveIdProblem(e.ID);
      out << (i == 0 ? "\n" : ",\n") << "  {\"id\": "
          << (damage.empty() ? JsonString(e.ID) : std::string("null"))
          << ", \"name\": " << JsonString(e.Nazwa)
          << ", \"created\": " << (created.empty() ? "null" : JsonString(created))
          << ", \"persons\": " << e.LiczbaOsob << ", \"relations\": " << e.LiczbaZw
          << ", \"size_kb\": " << e.Size << ", \"data_file_kb\": " << e.SizeKWFile
          << ", \"file_count\": " << e.FileCount
          << ", \"protected\": " << (e.Protection ? "true" : "false")
          << ", \"data_file\": " << JsonString(e.Plik)
          << ", \"comment\": " << JsonString(e.Komentarz)
          << ", \"descriptor\": " << JsonString(kw::ExtractFileName(e.DescriptorPath))
          << ", \"damaged\": " << (damage.empty() ? std::string("null") : JsonString(damage))
          << "}";
    }
    out << (c.model.Count() == 0 ? "]\n" : "\n]\n");
    return {};
  }
  // The window's row texts (dates and sizes formatted as the window shows them).
  std::vector<std::vector<std::string>> rows{{"ID", "Nazwa archiwum", "Data utworzenia", "Osoby",
                                              "Związki", "Rozmiar MB", "Pliki", "Hasło",
                                              "Nazwa pliku KW"}};
  std::vector<std::string> damaged;
  for (std::int32_t i = 0; i < c.model.Count(); ++i) {
    kw::CatalogueRow row;
    // FillListItem fills the row as the window would; only sub-items 1 to 5, 7 and 9 are shown, so
    // the header's nine columns line up with this row.
    c.model.FillListItem(i + 1, i, row);
    const kw::KWPlusProjekt& e = c.model.Item(i);
    const std::string descriptor = kw::ExtractFileName(e.DescriptorPath);
    const std::string damage = kw::ArchiveIdProblem(e.ID);
    if (!damage.empty()) damaged.push_back(descriptor + ": " + kw::PrintablePath(damage));
    // A damaged entry is shown by its descriptor file name instead of its ID.
    rows.push_back({damage.empty() ? e.ID : "(uszkodzony) " + descriptor, row.SubItems[1], row.SubItems[2], row.SubItems[3], row.SubItems[4],
                    row.SubItems[5], row.SubItems[7], e.Protection ? "tak" : "nie",
                    row.SubItems[9]});
  }
  // One flag per header column: persons, relations, size and file count are right-aligned.
  const std::vector<bool> right{false, false, false, true, true, true, true, false, false};
  // Widths are taken over the header and every row together, in code points.
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows) {
    for (std::size_t k = 0; k < row.size(); ++k) widths[k] = std::max(widths[k], Columns(row[k]));
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k) line += "  ";
      // The last column is not padded, so lines carry no trailing spaces.
      line += k + 1 == row.size() ? row[k] : Pad(row[k], widths[k], right[k]);
    }
    out << line << '\n';
  }
  // With no archives the header is still printed, followed by this line.
  if (c.model.Count() == 0) out << "Brak archiwów w folderze " << c.model.ArchiveFolder() << '\n';
  if (!damaged.empty()) {
    out << "Uszkodzone opisy archiwów (nie można ich odtworzyć ani sprawdzić):\n";
    for (const std::string& line : damaged) out << "  " << line << '\n';
  }
  return {};
}

Outcome VerifyCommand(Context& c) {
  if (std::optional<Outcome> missing = MissingArchiveFolder(c)) return *missing;
  kw::LoadCatalogue(c.model);
  std::vector<const kw::KWPlusProjekt*> chosen;
  // With --all and an empty catalogue the command only logs this and ends with 0.
  if (c.args.all) {
    for (const kw::KWPlusProjekt& e : c.model.Projects) chosen.push_back(&e);
    if (chosen.empty()) {
      c.face.Log("Brak archiwów w folderze " + c.model.ArchiveFolder());
      return {};
    }
  } else {
    const kw::KWPlusProjekt* entry = kw::FindArchive(c.model, c.args.positional.front());
    if (!entry) {
      return {kExitNoSuchArchive, "brak archiwum o ID " + c.args.positional.front()};
    }
    chosen.push_back(entry);
  }
  Outcome outcome;
  std::string first;  // the first damaged archive, named in the summary
  int bad = 0;
  for (const kw::KWPlusProjekt* entry : chosen) {
    const kw::VerifyResult r = kw::RunVerify(c.model, *entry, c.face);
    c.face.EndProgress();
    // Sound archives add nothing; the code and the failure line come only from the failed ones.
    if (r.Sound()) continue;
    ++bad;
    const std::string line = entry->ID + ": " + r.report.front();
    if (first.empty()) first = line;
    // The first failure sets the code, and each later one goes through Worse. For example, a
    // password failure followed by a damaged archive gives 3 and then 4.
    outcome.code = outcome.code == 0 ? CodeOf(r.status) : Worse(outcome.code, CodeOf(r.status));
    // The failure line names the first failed archive, unless the run was stopped, in which case
    // it names the stopped one; a stop also skips the archives that remain.
    outcome.failure = r.status == kw::VerifyStatus::kStopped ? line : first;
    if (r.status == kw::VerifyStatus::kStopped) break;
  }
  // The count summary is logged only when more than one archive was checked. With more than one
  // failure and no stop, the failure line becomes the count and names the first.
  if (chosen.size() > 1) {
    c.face.Log("Sprawdzono archiwów: " + std::to_string(chosen.size()) +
               ", z błędami: " + std::to_string(bad) + ".");
    if (bad > 1 && outcome.code != kExitStopped) {
      outcome.failure = "archiwa z błędami: " + std::to_string(bad) + " z " +
                        std::to_string(chosen.size()) + " (pierwsze: " + first + ")";
    }
  }
  return outcome;
}

}  // namespace kwcli
