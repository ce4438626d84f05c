/*
 * Turns the command-line words into an Arguments value, or throws UsageError with a Polish
 * message. ParseArguments walks the words once. Each option is looked up in the Options table. Its
 * value comes from after '=' or from the next word, and it is stored through Store or Threads,
 * with the option's name recorded in a `given` list. The first other word is the command and later
 * ones are positional. Unless help or version was asked for, CheckCommand then matches options and
 * positional counts against the command, with restore's own rules in CheckRestore.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

namespace kwcli {
namespace {

// kValue options take a value inline ("--name=x") or from the next word; kFlag options take none,
// and "--json=1" is refused.
enum class Kind { kFlag, kValue };

struct Option {
  Kind kind;
  std::set<std::string> commands;  // the commands that take it; empty for every command
};

// Built once on first use; only these exact names are accepted as options, while --help, -h and
// --version are caught before this lookup.
const std::map<std::string, Option>& Options() {
  static const std::map<std::string, Option> options{
      {"--stick", {Kind::kValue, {}}},
      {"--threads", {Kind::kValue, {}}},
      {"--json", {Kind::kFlag, {"list", "restore", "ls", "diff"}}},
      {"--all", {Kind::kFlag, {"verify"}}},
      {"--data-file", {Kind::kValue, {"backup"}}},
      {"--name", {Kind::kValue, {"backup"}}},
      {"--comment", {Kind::kValue, {"backup"}}},
      {"--limit-mb", {Kind::kValue, {"backup"}}},
      {"--password-file", {Kind::kValue, {"backup", "verify", "restore"}}},
      {"--to", {Kind::kValue, {"restore"}}},
      {"--data-folder", {Kind::kValue, {"restore"}}},
      {"--media-folder", {Kind::kValue, {"restore"}}},
      {"--keep-last-folder", {Kind::kFlag, {"restore"}}},
      {"--original", {Kind::kFlag, {"restore"}}},
      {"--replace-media", {Kind::kFlag, {"restore"}}},
      {"--dry-run", {Kind::kFlag, {"restore"}}},
      {"--yes", {Kind::kFlag, {"restore"}}},
      {"--check", {Kind::kFlag, {"update"}}},
      {"--exact", {Kind::kFlag, {"diff"}}},
  };
  return options;
}

// The first word that is not an option must be one of these, or parsing stops with "nieznane
// polecenie".
const std::set<std::string>& Commands() {
  static const std::set<std::string> commands{"list", "verify", "backup", "restore", "update",
                                                "ls", "diff"};
  return commands;
}

// Every Options entry except --threads (handled by Threads) appears in exactly one of these two
// maps, so flags.at finds any option that reaches it; a new option needs an entry here as well as
// in Options.
void Store(Arguments& a, const std::string& option, const std::string& value) {
  std::map<std::string, std::optional<std::string> Arguments::*> values{
      {"--stick", &Arguments::stick},         {"--data-file", &Arguments::dataFile},
      {"--name", &Arguments::name},           {"--comment", &Arguments::comment},
      {"--limit-mb", &Arguments::limitMb},    {"--password-file", &Arguments::passwordFile},
      {"--to", &Arguments::to},               {"--data-folder", &Arguments::dataFolder},
      {"--media-folder", &Arguments::mediaFolder}};
  std::map<std::string, bool Arguments::*> flags{{"--json", &Arguments::json},
                                                 {"--all", &Arguments::all},
                                                 {"--keep-last-folder", &Arguments::keepLastFolder},
                                                 {"--original", &Arguments::original},
                                                 {"--replace-media", &Arguments::replaceMedia},
                                                 {"--dry-run", &Arguments::dryRun},
                                                 {"--yes", &Arguments::yes},
                                                 {"--check", &Arguments::check},
                                                 {"--exact", &Arguments::exact}};
  if (auto v = values.find(option); v != values.end()) {
    // A repeated value option such as "--name a --name b" is refused rather than overwritten,
    // while a repeated flag just stays true.
    if ((a.*(v->second)).has_value()) throw UsageError("opcja " + option + " podana dwa razy");
    a.*(v->second) = value;
  } else {
    a.*(flags.at(option)) = true;
  }
}

// restore: one archive ID and one of the two methods, each with only its own options.
void CheckRestore(const Arguments& a, const std::vector<std::string>& given) {
  if (a.positional.size() != 1) {
    throw UsageError(a.positional.empty() ? "polecenie restore wymaga ID archiwum"
                                          : "nieoczekiwany argument: " + a.positional[1]);
  }
  // Exactly one method is required: both "--to X --original" and neither give true == true or
  // false == false and throw.
  if (a.to.has_value() == a.original) {
    throw UsageError("polecenie restore wymaga opcji --to FOLDER albo --original");
  }
  const std::set<std::string> newFolderOnly{"--data-folder", "--media-folder",
                                            "--keep-last-folder"};
  // Goes by the names actually typed, so "--original --keep-last-folder" is refused even though
  // the flag only sets a bool.
  for (const std::string& option : given) {
    if (a.original && newFolderOnly.contains(option)) {
      throw UsageError("opcja " + option + " dotyczy odtwarzania do nowego folderu (--to)");
    }
    if (a.to && option == "--replace-media") {
      throw UsageError("opcja --replace-media dotyczy odtwarzania do pierwotnej lokalizacji "
                       "(--original)");
    }
  }
  // --json on restore only describes the plan, so it needs --dry-run.
  if (a.json && !a.dryRun) throw UsageError("opcja --json polecenia restore wymaga --dry-run");
  if (a.to && !a.dataFolder) throw UsageError("opcja --to wymaga opcji --data-folder NAZWA");
  if (a.to && !a.mediaFolder) throw UsageError("opcja --to wymaga opcji --media-folder NAZWA");
}

// Option-to-command checks run first, so "list --to X 5" reports the option, not the unexpected
// argument.
void CheckCommand(const Arguments& a, const std::vector<std::string>& given) {
  for (const std::string& option : given) {
    const Option& o = Options().at(option);
    if (!o.commands.empty() && !o.commands.contains(a.command)) {
      throw UsageError("polecenie " + a.command + " nie przyjmuje opcji " + option);
    }
  }
  const std::size_t ids = a.positional.size();
  // These commands take no ID; verify, ls, diff and restore count theirs below.
  if (a.command == "list" || a.command == "backup" || a.command == "update") {
    if (ids != 0) throw UsageError("nieoczekiwany argument: " + a.positional.front());
  }
  if (a.command == "backup" && !a.dataFile) {
    throw UsageError("polecenie backup wymaga opcji --data-file");
  }
  if (a.command == "restore") CheckRestore(a, given);
  if ((a.command == "ls" || a.command == "diff") && ids != 1) {
    throw UsageError(ids == 0 ? "polecenie " + a.command + " wymaga ID archiwum"
                              : "nieoczekiwany argument: " + a.positional[1]);
  }
  if (a.command == "verify") {
    // Exactly one of an ID or --all: "verify --all 5" gives true == true, "verify" gives false ==
    // false, and "verify 5 6" has ids > 1, so all three throw.
    if (a.all == (ids == 1) || ids > 1) {
      throw UsageError("polecenie verify wymaga ID archiwum albo opcji --all");
    }
  }
}

// --threads: a whole number from 1 to 256.
int Threads(const std::string& text) {
  int value = 0;
  // from_chars rejects a leading '+' or space, and an over-long number fails with
  // result_out_of_range.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "4x" fails because end stops before the text's end; "0" and "300" fail the range.
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 256) {
    throw UsageError("--threads wymaga liczby wątków od 1 do 256: " + text);
  }
  return value;
}

}  // namespace

// Options may come before or after the command and its IDs; only the first non-option word is the
// command.
Arguments ParseArguments(const std::vector<std::string>& args) {
  Arguments a;
  std::vector<std::string> given;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // After "--", words starting with '-' are no longer options, so an ID such as "-5" can be
    // given as "restore -- -5 ...".
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Help and version are only recorded; the walk goes on, so a later unknown option still
    // throws.
    if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      a.help = true;
      continue;
    }
    if (!optionsEnded && arg == "--version") {
      a.version = true;
      continue;
    }
    // A lone "-" is not an option and falls through to the command or positional handling; other
    // single-dash words like "-x" fail as unknown.
    if (!optionsEnded && arg.starts_with("-") && arg.size() > 1) {
      std::optional<std::string> inlineValue;
      // Splits at the first '=', so "--name=a=b" gives "a=b" and "--name=" gives an empty value.
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg.resize(eq);
      }
      const auto option = Options().find(arg);
      if (option == Options().end()) throw UsageError("nieznana opcja: " + arg);
      std::string value;
      if (option->second.kind == Kind::kValue) {
        if (inlineValue) {
          value = *inlineValue;
        } else if (i + 1 < args.size()) {
          // The next word is taken verbatim even if it looks like an option: "--name --json" sets
          // name to "--json".
          value = args[++i];
        } else {
          throw UsageError("opcja " + arg + " wymaga wartości");
        }
      } else if (inlineValue) {
        throw UsageError("opcja " + arg + " nie przyjmuje wartości");
      }
      // --threads goes to an int rather than through Store, so a second --threads replaces the
      // first instead of being refused.
      if (arg == "--threads") {
        a.threads = Threads(value);
      } else {
        Store(a, arg, value);
      }
      // Names are recorded without their inline values, and repeats are kept.
      given.push_back(arg);
      continue;
    }
    if (a.command.empty()) {
      if (!Commands().contains(arg)) throw UsageError("nieznane polecenie: " + arg);
      a.command = arg;
    } else {
      a.positional.push_back(arg);
    }
  }
  // Returning here skips every command check, so "archiwumkw-cli --help" alone does not fail with
  // "brak polecenia".
  if (a.help || a.version) return a;
  if (a.command.empty()) throw UsageError("brak polecenia");
  CheckCommand(a, given);
  return a;
}

// Returns a string literal, so the pointer stays valid for the whole run; the usage lines list the
// same options and commands as Options and Commands.
const char* UsageText() {
  return "Użycie:\n"
         "  archiwumkw-cli [--stick FOLDER] list [--json]\n"
         "  archiwumkw-cli [--stick FOLDER] verify (ID | --all) [--password-file PLIK]\n"
         "  archiwumkw-cli [--stick FOLDER] backup --data-file PLIK [--name NAZWA]\n"
         "                 [--comment TEKST] [--limit-mb N] [--password-file PLIK]\n"
         "  archiwumkw-cli [--stick FOLDER] restore ID --to FOLDER --data-folder NAZWA\n"
         "                 --media-folder NAZWA [--keep-last-folder] [--password-file PLIK]\n"
         "  archiwumkw-cli [--stick FOLDER] restore ID --original [--replace-media]\n"
         "                 [--yes] [--password-file PLIK]\n"
         "  archiwumkw-cli [--stick FOLDER] restore ID (--to ... | --original ...)\n"
         "                 --dry-run [--json]\n"
         "  archiwumkw-cli [--stick FOLDER] ls ID [--json]\n"
         "  archiwumkw-cli [--stick FOLDER] diff ID [--json] [--exact]\n"
         "  archiwumkw-cli [--stick FOLDER] update [--check]\n"
         "  archiwumkw-cli --version\n"
         "\n"
         "restore --to: dane do nowego folderu FOLDER\\NAZWA (nie może zawierać danych),\n"
         "pliki multimedialne do jego podfolderu --media-folder (z --keep-last-folder\n"
         "każdy w podfolderze o nazwie swojego ostatniego folderu); odwołania w pliku\n"
         "danych wskazują odtworzone pliki. restore --original: pliki wracają na swoje\n"
         "miejsca; plik danych zostaje zastąpiony (poprzedni zachowany obok z datą),\n"
         "istniejące pliki multimedialne tylko z --replace-media. Pliki poza folderem\n"
         "pliku danych są zapisywane dopiero po potwierdzeniu planu: na terminalu\n"
         "program pyta, bez terminala wymaga --yes. --dry-run: tylko plan odtwarzania\n"
         "(co gdzie trafi, co zostanie zastąpione), nic nie jest zapisywane. Lista\n"
         "plików, których nie odtworzono, trafia na standardowe wyjście.\n"
         "ls: pliki archiwum według ich pierwotnych folderów, z rozmiarem, datą i sumą\n"
         "CRC z archiwum oraz stanem na komputerze (jest, zmieniony, brak); hasło nie\n"
         "jest potrzebne. diff: co zmieniło się w drzewie od utworzenia archiwum (pliki\n"
         "nowe, zmienione, brakujące, usunięte z drzewa); --exact porównuje też sumy\n"
         "CRC plików o tym samym rozmiarze. Kod 0: bez zmian, 1: są zmiany.\n"
         "update --check: pyta serwer aktualizacji, czy jest nowsza wersja programu\n"
         "(kod 0, gdy udało się zapytać); update: pobiera i instaluje podpisaną nowszą\n"
         "wersję programu ArchiwumKW z folderu programu.\n"
         "\n"
         "--stick: folder programu na pamięci USB (domyślnie folder tego programu).\n"
         "--threads N: liczba wątków (domyślnie tyle, ile rdzeni; 1 = jeden wątek).\n"
         "Ścieżki mogą być ścieżkami systemu albo ścieżkami Windows (C:\\...).\n"
         "Hasło: pierwszy wiersz pliku PLIK, a dla \"-\" standardowego wejścia; bez\n"
         "--password-file program pyta o hasło, gdy wejście jest terminalem.\n"
         "\n"
         "Kod wyjścia: 0 powodzenie, 1 inny błąd, 2 błędne wywołanie, 3 błędne lub brak\n"
         "hasła, 4 archiwum uszkodzone lub brak archiwum, 5 błąd zapisu lub kopiowania,\n"
         "6 brak archiwum o podanym ID, 130 przerwano (Ctrl+C).\n";
}

}  // namespace kwcli
