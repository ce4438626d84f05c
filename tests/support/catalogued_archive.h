#pragma once
// Makes an archive on a stick the way the program stores one (one member per file under its
// MD5 name, the recorded path as the comment, optionally AES-128) with its descriptor, and
// damages archives in the ways a stick does. Uses the engine and the model only.
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/zip_archiver.h"
#include "model/kwplus.h"
#include "platform/code_page.h"

namespace kw::test {

struct ArchiveRecipe {
  std::string name = "Kowalscy";
  std::string password;                                   // empty: not protected
  std::vector<std::pair<std::string, std::string>> files;  // Windows path, type
  std::set<std::string> notStored;      // listed by the descriptor, never added (lower case)
  std::vector<std::string> notListed;   // added to the archive, left out of the descriptor
};

// Builds the archive straight into the stick's files folder and writes its descriptor;
// returns the catalogue entry (read without its file list, as the catalogue reads it).
inline KWPlusProjekt MakeCataloguedArchive(KWPlus& model, const ArchiveRecipe& recipe) {
  KWPlusProjekt project;
  for (const auto& [path, type] : recipe.files) model.AddFile(project, path, true, -1.0, type);
  std::vector<KWPlusFile> extra;
  for (const std::string& path : recipe.notListed) {
    KWPlusProjekt scratch;
    model.AddFile(scratch, path, true, -1.0, "MULTIMEDIA");
    extra.push_back(scratch.Files.front());
  }
  model.Current = KWPlusProjekt{};
  project.ID = model.NewArchiveId();
  project.Nazwa = recipe.name;
  project.Protection = !recipe.password.empty();
  project.Plik = recipe.files.empty() ? std::string() : recipe.files.front().first;

  engine::TZipArchiver zip;
  zip.FileSystem = &model.Fs();
  zip.FileName = model.ArchivePathOf(project.ID);
  zip.Options.FlushBuffers = false;
  zip.OpenArchive(engine::TZABaseArchiver::kModeCreate);
  zip.Options.Recurse = false;
  zip.Options.StorePath = engine::spNoPath;
  zip.SetPassword(recipe.password);
  zip.EncryptionMethod = engine::caAES_128;
  const KWPlusFile* current = nullptr;
  zip.OnStoreFile = [&](engine::TZABaseArchiver*, std::string& name, int&, std::string& comment,
                        const std::string&) {
    name = KWPlus::ArchiveMemberName(*current);
    comment = platform::Utf8ToCodePage(current->Path, platform::CodePage::kAnsi);
  };
  auto add = [&](const KWPlusFile& file) {
    if (!file.Exists) throw std::invalid_argument("no such fixture file: " + file.Path);
    current = &file;
    zip.AddFiles(file.Location, engine::kFaAnyFile, "");
  };
  for (const KWPlusFile& file : project.Files) {
    if (!recipe.notStored.contains(file.Path)) add(file);
  }
  for (const KWPlusFile& file : extra) add(file);
  project.Size = static_cast<std::int32_t>(zip.Size() / 1024);
  project.FileCount = zip.FileCount();
  zip.CloseArchive();

  model.Current = project;
  const std::string descriptor = model.CurrentDescriptorPath();
  model.WriteDescriptor(project, descriptor);
  KWPlusProjekt entry;
  model.ReadDescriptor(entry, descriptor, false);
  return entry;
}

// Flips one byte in the middle of the stored data of the member named `member`.
inline void FlipByteInMember(platform::FileSystem& fs, const std::string& windowsZip,
                             const std::string& member) {
  const std::filesystem::path hostZip = fs.ToHost(windowsZip).value();
  std::uint64_t offset = 0, size = 0;
  {
    engine::TZipArchiver zip;
    zip.FileSystem = &fs;
    zip.FileName = windowsZip;
    zip.OpenArchive(engine::TZABaseArchiver::kModeRead);
    const engine::TZADirArray& members = zip.Directory()->Current;
    const int i = members.Find(member);
    if (i < 0) throw std::invalid_argument("no member " + member);
    offset = members.At(i).LocalHeaderOffset64;
    size = members.At(i).CompressedSize64;
    zip.CloseArchive();
  }
  std::fstream file(hostZip, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char header[30];
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(reinterpret_cast<char*>(header), sizeof header);
  const std::uint64_t nameLength = header[26] | (header[27] << 8);
  const std::uint64_t extraLength = header[28] | (header[29] << 8);
  const auto at = static_cast<std::streamoff>(offset + 30 + nameLength + extraLength + size / 2);
  file.seekg(at);
  char byte = 0;
  file.read(&byte, 1);
  byte = static_cast<char>(byte ^ 0x5A);
  file.seekp(at);
  file.write(&byte, 1);
}

}  // namespace kw::test
