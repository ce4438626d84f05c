#pragma once
// The shell's folders and the running executable, as Windows path texts (no trailing
// backslash, as the shell returns them).
#include <string>

#include "platform/file_system.h"

namespace platform {

// What the folders are made of; FromProcess() reads $USER, $HOME, $XDG_CONFIG_HOME and
// $XDG_DATA_HOME (the account database when the first two are unset).
struct SpecialFolderEnvironment {
  std::string user;
  std::string home;
  std::string xdgConfigHome;
  std::string xdgDataHome;
  static SpecialFolderEnvironment FromProcess();
};

// Inside the Wine prefix: C:\users\<user>\AppData\Roaming and ...\Local; without one the
// XDG config and data folders through Z:. Empty when no form can be found.
std::string RoamingAppDataFolder(const FileSystem& fs = DefaultFileSystem());
std::string LocalAppDataFolder(const FileSystem& fs = DefaultFileSystem());
std::string RoamingAppDataFolder(const FileSystem& fs, const SpecialFolderEnvironment& env);
std::string LocalAppDataFolder(const FileSystem& fs, const SpecialFolderEnvironment& env);

// What the running program knows about how it was started.
struct ExecutableFacts {
  std::string self;          // /proc/self/exe, resolved
  std::string interpreter;   // the program's dynamic loader (PT_INTERP); empty when static
  std::string executedFile;  // the program file the loader was given (AT_EXECFN)
  std::string launcher;      // $ARCHIWUMKW_LAUNCHER
  static ExecutableFacts FromProcess();
};

// The executable's full path in Windows form: normally /proc/self/exe. A program started
// through its dynamic loader ("ld-linux-x86-64.so.2 <program>", as the portable launcher
// does, with the loader the bundle brings, which may be a copy kept elsewhere) sees the
// loader there; then the launcher's own path ($ARCHIWUMKW_LAUNCHER, an absolute path to a
// file) stands for the executable, so the program's folders sit beside the launcher, else
// the program file the loader ran. Empty when no drive holds the path.
std::string ExecutablePath(const FileSystem& fs = DefaultFileSystem());
std::string ExecutablePath(const FileSystem& fs, const ExecutableFacts& facts);

// The licence texts of the libraries a copy of the program brings: the portable bundle keeps
// them in licencje/ beside bin/, listed in licencje/SPIS.txt. programFile is the program's
// path as started (argv[0]: its loader passes bin/<program> there). Empty when not in a bundle.
std::string BundledLicencesFolder(const std::string& programFile);

// The lines --version and the about box end with: the program's licence and where the
// libraries' licences are (the bundle's folder, else the system's packages).
std::string LicenceNotice(const std::string& programFile);

}  // namespace platform
