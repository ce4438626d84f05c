#pragma once
// The program's own settings in config.ini beside the program: what the windows keep between
// runs, the size limit a backup from the command line shares with the window, and the update
// service's address. The one place that knows the file's name, its sections and its keys.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kw {

inline constexpr std::string_view kConfigFileName = "config.ini";
inline constexpr std::string_view kGeneralSection = "Ogolne";
inline constexpr std::string_view kUpdateSection = "Aktualizacja";
inline constexpr std::string_view kServiceAddressKey = "Adres";
inline constexpr std::string_view kNextUpdateCheckKey = "Sprawdz";
inline constexpr std::int32_t kDefaultMaxFileSizeMB = 20;

// config.ini in the folder of the program at `exePath` (Windows paths).
std::string ConfigPathBeside(std::string_view exePath);

// What the restore dialog keeps.
struct RestoreFolderSettings {
  std::string mainFolder;
  std::string dataFolderName;
  std::string multimediaFolderName;
  bool keepLastFolder = true;
  bool replaceExisting = false;
};

struct ProgramSettings {
  std::int32_t groupMode = 0;  // the catalogue's grouping column (GroupModes)
  bool loadFromHdd = false;    // read only: the program never writes it
  std::int32_t maxFileSizeMB = kDefaultMaxFileSizeMB;
  // Written only when set (the window that keeps them exists).
  std::optional<RestoreFolderSettings> restore;
  std::optional<bool> searchCopyBack;
  // "" when config.ini names none; the program never writes it.
  std::string serviceAddress;
};

// Every setting, each with its default when config.ini or the key is missing.
ProgramSettings ReadProgramSettings(const std::string& configPath, platform::FileSystem& fs);

// The settings the program keeps, in one atomic write (other keys stay); raises
// platform::IniWriteError when the file cannot be written.
void WriteProgramSettings(const std::string& configPath, platform::FileSystem& fs,
                          const ProgramSettings& settings);

}  // namespace kw
