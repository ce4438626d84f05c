/*
 * Each test gets a fresh temporary folder mapped to drive T: (with Z: mapped to the host root),
 * and a FileSystem built on that map is made the engine's default until TearDown. Tests name files
 * as T:-relative Windows paths, while Write and Read go straight to the host through Host().
 * Because the engine does not see those host writes by itself, Write invalidates the engine's
 * cache after each one. NewArchive and OpenRead give archivers in create and read mode, and
 * U16/U32 decode little-endian fields from raw archive bytes.
 */
#pragma once
// A temporary folder mapped to drive T: (and "/" to Z:) as the engine's default file
// system, with helpers for files, raw archive bytes and archivers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/zip_archiver.h"
#include "platform/file_system.h"
#include "tests/support/temp_folder.h"

namespace engine::testing {

class ZipFixture : public ::testing::Test {
 public:
  // The order of these steps matters. The drive map must point at the new folder before the
  // FileSystem is built from it, and the scope can only install a FileSystem that already exists.
  void SetUp() override {
    temp_ = std::make_unique<kw::test::TempFolder>();
    host_ = temp_->path();
    platform::DriveMap map;
    map.Map('T', host_);
    map.Map('Z', "/");
    fs_ = std::make_unique<platform::FileSystem>(map);
    scope_ = std::make_unique<platform::ScopedDefaultFileSystem>(*fs_);
  }
  // Teardown runs in reverse order. The default-file-system scope is dropped first so nothing
  // keeps pointing at the FileSystem being destroyed, and the folder it maps is removed last.
  void TearDown() override {
    scope_.reset();
    fs_.reset();
    temp_.reset();
  }

  // "a\\b.txt" -> "T:\\a\\b.txt"
  static std::string Win(const std::string& rel) { return "T:\\" + rel; }
  // Turns every backslash into a slash and joins the result to the host folder, so "a\\b.txt"
  // becomes host_/a/b.txt.
  std::filesystem::path Host(std::string rel) const {
    for (char& c : rel) {
      if (c == '\\') c = '/';
    }
    return host_ / rel;
  }

  // The parent folders are created first, so a nested name like "src\\sub\\b.txt" can be written
  // into an empty temporary folder.
  void Write(const std::string& rel, const std::string& bytes) {
    auto p = Host(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Without this the engine could keep serving cached listings or sizes from before the write.
    fs_->InvalidateCache();
  }
  std::string Read(const std::string& rel) const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(Host(rel), ec);
    // A missing file reads as an empty string rather than failing. The file's size sets the buffer
    // length, so the whole file is read in one call.
    if (ec) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    std::ifstream in(Host(rel), std::ios::binary);
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    return out;
  }
  bool Exists(const std::string& rel) const { return std::filesystem::exists(Host(rel)); }

  // Builds deterministic, compressible text from a fixed word list. The same n and seed always
  // give the same string, and the last word is cut so the length is exactly n.
  static std::string Text(std::size_t n, unsigned seed = 1) {
    std::string s;
    std::mt19937 rng(seed);
    static const char* words[] = {"kronika ", "wieków ", "rodzina ", "osoba ", "zdjęcie ", "\n"};
    while (s.size() < n) s += words[rng() % 6];
    s.resize(n);
    return s;
  }
  // Builds n pseudo-random bytes that are deterministic for a given seed. The tests use it for
  // data that barely compresses.
  static std::string Noise(std::size_t n, unsigned seed = 2) {
    std::string s(n, '\0');
    std::mt19937 rng(seed);
    for (char& c : s) c = static_cast<char>(rng());
    return s;
  }

  // An archiver set up as the create dialog sets it: no path, no recursion.
  std::unique_ptr<TZipArchiver> NewArchive(const std::string& rel, const std::string& password = {}) {
    // Every archive from this helper is set to AES-128. With an empty password, SetPassword is
    // still called with an empty string.
    auto z = std::make_unique<TZipArchiver>("ZipArchiver1");
    z->FileName = Win(rel);
    z->OpenArchive(TZipArchiver::kModeCreate);
    z->Options.Recurse = false;
    z->Options.StorePath = spNoPath;
    z->SetPassword(password);
    z->EncryptionMethod = caAES_128;
    return z;
  }
  // Opens an existing archive read-only. Recursion is switched off, matching the archives made by
  // NewArchive.
  std::unique_ptr<TZipArchiver> OpenRead(const std::string& rel) {
    auto z = std::make_unique<TZipArchiver>("OdtwarzanieDanych");
    z->FileName = Win(rel);
    z->OpenArchive(TZipArchiver::kModeRead);
    z->Options.Recurse = false;
    return z;
  }

  // Combines the bytes at `at` and `at + 1` in little-endian order. Each byte is cast to unsigned
  // first so bytes of 0x80 or more do not sign-extend. at() throws when the range runs past the
  // end.
  static std::uint16_t U16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b.at(at)) |
                                      (static_cast<std::uint8_t>(b.at(at + 1)) << 8));
  }
  // Reads two little-endian halves, low half first; for example, bytes 01 00 02 00 give
  // 0x00020001.
  static std::uint32_t U32(const std::string& b, std::size_t at) {
    return U16(b, at) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
  }

  std::unique_ptr<kw::test::TempFolder> temp_;
  std::filesystem::path host_;
  // Owns the FileSystem that scope_ installs as the default, so it must outlive scope_.
  std::unique_ptr<platform::FileSystem> fs_;
  std::unique_ptr<platform::ScopedDefaultFileSystem> scope_;
};

}  // namespace engine::testing
