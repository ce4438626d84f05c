/*
 * Maps config.ini keys to ProgramSettings fields through platform::IniFile, all in the general
 * section except the service address. Reading fills every field, using a default for each missing
 * key. Writing always sets the grouping mode and size limit, sets the optional groups only when
 * present, and saves the file in one step at the end.
 */
#include "model/program_settings.h"

#include "model/kwplus.h"
#include "model/path_text.h"
#include "platform/ini_file.h"

namespace kw {

std::string ConfigPathBeside(std::string_view exePath) {
  return ExtractFilePath(exePath) + std::string(kConfigFileName);
}

ProgramSettings ReadProgramSettings(const std::string& configPath, platform::FileSystem& fs) {
  const platform::IniFile ini(configPath, fs);
  const std::string_view s = kGeneralSection;
  ProgramSettings out;
  // A missing key means grouping by date, not the struct's default of 0.
  out.groupMode = ini.ReadInteger(s, "GrupowanieKolumna", kGroupByDate);
  out.loadFromHdd = ini.ReadBool(s, "LoadFromHDD", false);
  out.maxFileSizeMB = ini.ReadInteger(s, "MultimediaPominSize", kDefaultMaxFileSizeMB);
  RestoreFolderSettings restore;
  restore.mainFolder = ini.ReadString(s, "FolderGlowny", "");
  restore.dataFolderName = ini.ReadString(s, "Folder", "");
  restore.multimediaFolderName = ini.ReadString(s, "Multimedia", "");
  restore.keepLastFolder = ini.ReadBool(s, "MultimediaGrupuj", true);
  restore.replaceExisting = ini.ReadBool(s, "MultimediaZastap", false);
  out.restore = std::move(restore);
  out.searchCopyBack = ini.ReadBool(s, "MultimediaSzukajPrzywroc", true);
  out.serviceAddress = ini.ReadString(kUpdateSection, kServiceAddressKey, "");
  return out;
}

void WriteProgramSettings(const std::string& configPath, platform::FileSystem& fs,
                          const ProgramSettings& settings) {
  platform::IniFile ini(configPath, fs);
  const std::string_view s = kGeneralSection;
  ini.WriteInteger(s, "GrupowanieKolumna", settings.groupMode);
  // When the restore group is absent its keys are left as the file already has them.
  if (settings.restore) {
    const RestoreFolderSettings& r = *settings.restore;
    ini.WriteString(s, "FolderGlowny", r.mainFolder);
    ini.WriteString(s, "Folder", r.dataFolderName);
    ini.WriteString(s, "Multimedia", r.multimediaFolderName);
    ini.WriteBool(s, "MultimediaGrupuj", r.keepLastFolder);
    ini.WriteBool(s, "MultimediaZastap", r.replaceExisting);
  }
  // Written on every save; loadFromHdd and serviceAddress are never written, so their file values
  // persist.
  ini.WriteInteger(s, "MultimediaPominSize", settings.maxFileSizeMB);
  if (settings.searchCopyBack) {
    ini.WriteBool(s, "MultimediaSzukajPrzywroc", *settings.searchCopyBack);
  }
  // All keys in one write, so a pulled stick never leaves half a settings file.
  ini.SaveAtomically();
}

}  // namespace kw
