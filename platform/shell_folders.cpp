#include "platform/shell_folders.h"

#include <link.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

const passwd* Account() { return getpwuid(getuid()); }

// The Wine prefix is there when C: is mapped: its user folders sit on C:.
std::string InPrefix(const SpecialFolderEnvironment& env, const char* leaf) {
  if (env.user.empty()) return {};
  return std::string("C:\\users\\") + env.user + "\\AppData\\" + leaf;
}

// XDG base folders must be absolute; a relative value is ignored as the XDG rules say.
std::string Xdg(const FileSystem& fs, const std::string& value, const std::string& home,
                const char* fallback) {
  fs::path folder;
  if (!value.empty() && value.front() == '/') {
    folder = value;
  } else if (!home.empty()) {
    folder = fs::path(home) / fallback;
  } else {
    return {};
  }
  auto windows = fs.ToWindows(folder);
  if (!windows) return {};
  while (windows->size() > 3 && windows->back() == '\\') windows->pop_back();
  return *windows;
}

}  // namespace

SpecialFolderEnvironment SpecialFolderEnvironment::FromProcess() {
  SpecialFolderEnvironment env;
  env.user = Env("USER");
  env.home = Env("HOME");
  if (env.user.empty() || env.home.empty()) {
    if (const passwd* pw = Account(); pw != nullptr) {
      if (env.user.empty() && pw->pw_name != nullptr) env.user = pw->pw_name;
      if (env.home.empty() && pw->pw_dir != nullptr) env.home = pw->pw_dir;
    }
  }
  env.xdgConfigHome = Env("XDG_CONFIG_HOME");
  env.xdgDataHome = Env("XDG_DATA_HOME");
  return env;
}

std::string RoamingAppDataFolder(const FileSystem& fs, const SpecialFolderEnvironment& env) {
  if (fs.Drives().HostFolderOf('C')) return InPrefix(env, "Roaming");
  return Xdg(fs, env.xdgConfigHome, env.home, ".config");
}

std::string LocalAppDataFolder(const FileSystem& fs, const SpecialFolderEnvironment& env) {
  if (fs.Drives().HostFolderOf('C')) return InPrefix(env, "Local");
  return Xdg(fs, env.xdgDataHome, env.home, ".local/share");
}

std::string RoamingAppDataFolder(const FileSystem& fs) {
  return RoamingAppDataFolder(fs, SpecialFolderEnvironment::FromProcess());
}

std::string LocalAppDataFolder(const FileSystem& fs) {
  return LocalAppDataFolder(fs, SpecialFolderEnvironment::FromProcess());
}

ExecutableFacts ExecutableFacts::FromProcess() {
  ExecutableFacts facts;
  std::error_code ec;
  facts.self = fs::read_symlink("/proc/self/exe", ec).string();
  // The main program comes first; its PT_INTERP segment names the loader it asks for.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) -> int {
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type == PT_INTERP) {
            *static_cast<std::string*>(data) =
                reinterpret_cast<const char*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
          }
        }
        return 1;
      },
      &facts.interpreter);
  // The loader sets AT_EXECFN to the program it runs when started as a command.
  if (const auto execfn = getauxval(AT_EXECFN); execfn != 0) {
    facts.executedFile = reinterpret_cast<const char*>(execfn);
  }
  facts.launcher = Env("ARCHIWUMKW_LAUNCHER");
  return facts;
}

std::string ExecutablePath(const FileSystem& fs, const ExecutableFacts& facts) {
  std::error_code ec;
  const auto isFile = [&ec](const fs::path& path) {
    return path.is_absolute() && fs::is_regular_file(path, ec);
  };
  fs::path chosen = facts.self;
  // The loader may be the one the program names or a copy of it elsewhere (the portable
  // bundle brings its own C library and loader, and may run a copy from the user's cache).
  const fs::path self(facts.self), interpreter(facts.interpreter);
  const bool startedByLoader =
      !interpreter.empty() && !self.empty() &&
      (fs::equivalent(self, interpreter, ec) || self.filename() == interpreter.filename());
  if (startedByLoader) {
    if (isFile(facts.launcher)) {
      chosen = facts.launcher;
    } else if (const fs::path file = fs::absolute(facts.executedFile, ec); isFile(file)) {
      chosen = file;
    }
  }
  if (chosen.empty()) return {};
  return fs.ToWindows(chosen.lexically_normal()).value_or(std::string());
}

std::string ExecutablePath(const FileSystem& fs) {
  return ExecutablePath(fs, ExecutableFacts::FromProcess());
}

std::string BundledLicencesFolder(const std::string& programFile) {
  if (programFile.empty()) return {};
  std::error_code ec;
  const fs::path program = fs::absolute(programFile, ec);
  if (ec) return {};
  const fs::path folder = (program.parent_path().parent_path() / "licencje").lexically_normal();
  if (program.parent_path().filename() != "bin" || !fs::is_regular_file(folder / "SPIS.txt", ec)) {
    return {};
  }
  return folder.string();
}

std::string LicenceNotice(const std::string& programFile) {
  const std::string folder = BundledLicencesFolder(programFile);
  return "Licencja programu: MIT\nLicencje bibliotek: " +
         (folder.empty() ? std::string("/usr/share/doc (pakiety systemu)") : folder);
}

}  // namespace platform
