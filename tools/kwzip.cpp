// kwzip: a small command-line tool over the archive engine, for inspecting archives and for
// driving the engine from interoperability tests and benchmarks.
//
//   kwzip list ARCHIVE
//   kwzip add [--level N] [--password P] [--method aes128|aes192|aes256|zipcrypto] ARCHIVE FILE...
//   kwzip extract [--password P] ARCHIVE DIR
//   kwzip test [--password P] ARCHIVE
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "engine/zip_archiver.h"
#include "platform/date_time.h"
#include "platform/file_system.h"
#include "platform/win_error.h"

namespace {

using engine::TZipArchiver;

constexpr const char* kUsage =
    "usage:\n"
    "  kwzip list ARCHIVE\n"
    "  kwzip add [--level N] [--password P] [--method aes128|aes192|aes256|zipcrypto] "
    "ARCHIVE FILE...\n"
    "  kwzip extract [--password P] ARCHIVE DIR\n"
    "  kwzip test [--password P] ARCHIVE\n"
    "Exit status 0 on success, 1 on any failure, 2 on a usage error.\n";

// Kept apart from std::exception so that main can tell a bad command line (exit status 2, usage
// printed again) from a failure while working (status 1).
struct UsageError {
  std::string message;
};

// A host path on the command line as the engine's Windows path.
std::string ToWindows(const std::string& host) {
  // The error_code overload lets a path that cannot be made absolute come back as a usage error
  // rather than an exception that would exit with status 1.
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(host, ec);
  if (ec) throw UsageError{"cannot resolve " + host};
  abs = abs.lexically_normal();
  std::string text = abs.string();
  // lexically_normal keeps a trailing separator, so "out/" run from /home/u becomes "/home/u/out/"
  // and is cut to "/home/u/out"; the size check leaves the root "/" whole.
  if (text.size() > 1 && text.back() == '/') abs = text.substr(0, text.size() - 1);
  // An empty result means no drive letter of the default file system covers this host path.
  auto win = platform::DefaultFileSystem().ToWindows(abs);
  if (!win) throw UsageError{"path not reachable through a drive letter: " + host};
  return *win;
}

// Defaults when no option is given: level 1, no password, AES-128.
struct Options {
  int level = 1;
  std::string password;
  engine::TZACryptoAlgorithm method = engine::caAES_128;
  std::vector<std::string> positional;
};

// Options and positional arguments may be mixed in any order after the command; `first` skips the
// program name and the command.
Options Parse(int argc, char** argv, int first) {
  Options o;
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError{a + " needs a value"};
      // Advancing i here consumes the value, so a value that starts with "--", such as a password,
      // is taken as it stands and not read as an option.
      return argv[++i];
    };
    if (a == "--level") {
      std::string v = value();
      // Only a single digit passes, so "10" and "-1" are both refused.
      if (v.size() != 1 || v[0] < '0' || v[0] > '9') throw UsageError{"--level takes 0..9"};
      o.level = v[0] - '0';
    } else if (a == "--password") {
      o.password = value();
    } else if (a == "--method") {
      std::string v = value();
      if (v == "aes128") o.method = engine::caAES_128;
      else if (v == "aes192") o.method = engine::caAES_192;
      else if (v == "aes256") o.method = engine::caAES_256;
      else if (v == "zipcrypto") o.method = engine::caPkzipClassic;
      else throw UsageError{"unknown method " + v};
    } else if (a.starts_with("--")) {
      // Only the "--" prefix marks an option; "-x" or "-" falls through and becomes a positional
      // argument.
      throw UsageError{"unknown option " + a};
    } else {
      o.positional.push_back(a);
    }
  }
  return o;
}

// The engine's message for a member it cannot decode covers damage and methods alike: name
// the method when the member uses one the engine lacks.
std::string MethodNote(TZipArchiver& zip, std::string name, int nativeError) {
  // Only the engine's damaged-member error gets a note; every other error returns an empty string,
  // so the message is printed unchanged.
  if (nativeError != engine::kZaMemberDamaged) return {};
  // The failure name comes with backslashes, while the lookup in the directory is done with
  // forward slashes.
  std::replace(name.begin(), name.end(), '\\', '/');
  const auto& members = zip.Directory()->Current;
  const int i = members.Find(name);
  if (i < 0) return {};
  const std::uint16_t method = members.At(i).ActualMethod;
  // Methods 0 (stored) and 8 (deflate) are the ones plain ZIP readers expect, so no note is added;
  // for another method, say 99 with no known name, the note reads " (compression method 99, is not
  // supported)".
  if (method == 0 || method == 8) return {};
  std::string note = " (compression method " + std::to_string(method);
  if (const auto known = engine::CompressionMethodName(method); !known.empty()) {
    note.append(", ").append(known);
  }
  return note + ", is not supported)";
}

// Collects member failures; the tool goes on with the next member and fails at the end.
struct FailureLog {
  int failures = 0;
  void Attach(TZipArchiver& zip, engine::TZAAction action) {
    // Every member failure answers with the action given to Attach: add passes fxaAbort and stops
    // at the first failure, while extract and test pass fxaIgnore and go on with the rest.
    zip.OnProcessFileFailure = [this, action, &zip](engine::TZABaseArchiver*,
                                                    const std::string& name,
                                                    engine::TZAProcessOperation, int nativeError,
                                                    int, const std::string& message,
                                                    engine::TZAAction& act) {
      ++failures;
      std::cerr << "kwzip: " << name << ": " << message << MethodNote(zip, name, nativeError)
                << "\n";
      act = action;
    };
    zip.OnPassword = [this](engine::TZABaseArchiver*, const std::string& name, std::string&,
                            bool& skip) {
      ++failures;
      std::cerr << "kwzip: " << name << ": wrong or missing password\n";
      // The member is skipped instead of asking again, and the password argument is left
      // untouched, so a wrong password fails once per member.
      skip = true;
    };
  }
};

std::string DosText(std::uint16_t date, std::uint16_t time) {
  char buf[32];
  // DOS date bits 15–9 hold years since 1980, bits 8–5 the month and bits 4–0 the day; the time
  // keeps hours, minutes and seconds halved. Date 0x5A6F with time 0x6000 prints as "2025-03-15
  // 12:00:00".
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (date >> 9),
                (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return buf;
}

int List(const Options& o) {
  if (o.positional.size() != 1) throw UsageError{"list takes ARCHIVE"};
  TZipArchiver zip;
  zip.FileName = ToWindows(o.positional[0]);
  zip.OpenArchive(TZipArchiver::kModeRead);
  // Set before FindFirst so members stored in sub-folders are listed too.
  zip.Options.Recurse = true;
  engine::TZAArchiveItem item;
  const auto* dir = zip.Directory();
  for (bool f = zip.FindFirst("*.*", item); f; f = zip.FindNext(item)) {
    // ItemNo indexes the directory entry, which gives the actual method and the AES strength that
    // the search item lacks.
    const auto& m = dir->Current.Item(item.SearchState.ItemNo);
    std::printf("%s%s\tsize=%lld\tpacked=%lld\trate=%.1f\tmethod=%u\tencrypted=%s\tcrc=%08X\t"
                "date=%s\tattr=%04X\tcomment=%s\n",
                item.StoredPath.c_str(), item.FileName.c_str(),
                static_cast<long long>(item.UncompressedSize),
                static_cast<long long>(item.CompressedSize), item.CompressionRate,
                static_cast<unsigned>(m.ActualMethod),
                !item.Encrypted ? "no" : m.IsAes() ? (m.AesStrength == 1 ? "aes128" : m.AesStrength == 2 ? "aes192" : "aes256") : "zipcrypto",
                item.Crc32, DosText(item.DosDate, item.DosTime).c_str(), item.ExternalAttributes,
                item.Comment.c_str());
  }
  zip.CloseArchive();
  return 0;
}

int Add(const Options& o) {
  if (o.positional.size() < 2) throw UsageError{"add takes ARCHIVE FILE..."};
  TZipArchiver zip;
  zip.FileName = ToWindows(o.positional[0]);
  zip.Options.FlushBuffers = false;
  zip.Options.Recurse = false;
  // Relative storing against the current directory keeps stored names relative to where kwzip was
  // run.
  zip.Options.StorePath = engine::spRelativePath;
  zip.BaseDir = ToWindows(".");
  zip.SetCompressionMode(o.level);
  zip.SetPassword(o.password);
  zip.EncryptionMethod = o.method;
  FailureLog log;
  log.Attach(zip, engine::fxaAbort);
  // Checked before opening: a new archive is created, and an existing one is opened in the default
  // mode and added to.
  const bool created = !platform::DefaultFileSystem().FileExists(zip.FileName);
  if (created) {
    zip.OpenArchive(TZipArchiver::kModeCreate);
  } else {
    zip.OpenArchive();
  }
  // Because failures abort, the loop also stops once any argument fails.
  for (std::size_t i = 1; i < o.positional.size() && log.failures == 0; ++i) {
    const std::string path = ToWindows(o.positional[i]);
    if (platform::DefaultFileSystem().DirectoryExists(path)) {
      // Recursion is switched on only for a directory argument and switched back off, so a plain
      // file never drags in anything else.
      zip.Options.Recurse = true;
      zip.AddFiles(path + "\\*.*");
      zip.Options.Recurse = false;
    } else if (platform::DefaultFileSystem().FileExists(path)) {
      zip.AddFiles(path);
    } else {
      std::cerr << "kwzip: " << o.positional[i] << ": no such file\n";
      ++log.failures;
    }
  }
  zip.CloseArchive();
  // Each AddFiles left a valid archive; one this run created and could not fill goes.
  if (log.failures != 0 && created) (void)platform::DefaultFileSystem().DeleteFile(zip.FileName);
  return log.failures == 0 ? 0 : 1;
}

int Extract(const Options& o, bool testOnly) {
  if (o.positional.size() != (testOnly ? 1u : 2u)) {
    throw UsageError{testOnly ? "test takes ARCHIVE" : "extract takes ARCHIVE DIR"};
  }
  TZipArchiver zip;
  zip.FileName = ToWindows(o.positional[0]);
  zip.SetPassword(o.password);
  zip.Options.Recurse = true;
  zip.Options.FlushBuffers = false;
  FailureLog log;
  log.Attach(zip, engine::fxaIgnore);
  zip.OpenArchive(TZipArchiver::kModeRead);
  if (testOnly) {
    zip.TestFiles("*.*");
  } else {
    // The destination folder, with its parents, is made before the engine is pointed at it.
    std::filesystem::create_directories(o.positional[1]);
    zip.BaseDir = ToWindows(o.positional[1]);
    zip.ExtractFiles("*.*");
  }
  zip.CloseArchive();
  // "OK" is printed for test only, and only when no member failed or lacked its password.
  if (log.failures == 0 && testOnly) std::printf("OK\n");
  return log.failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // With no arguments the usage goes to stderr with status 2, while an explicit --help or -h
  // prints it to stdout with status 0.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  try {
    // Options are parsed before the command is checked, so a bad option is reported even under an
    // unknown command.
    Options o = Parse(argc, argv, 2);
    if (command == "list") return List(o);
    if (command == "add") return Add(o);
    if (command == "extract") return Extract(o, false);
    if (command == "test") return Extract(o, true);
    throw UsageError{"unknown command " + command};
  } catch (const UsageError& e) {
    std::cerr << "kwzip: " << e.message << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "kwzip: " << e.what() << "\n";
    return 1;
  }
}
