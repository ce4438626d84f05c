#pragma once
// A small family tree for newcomers, the screenshots, the window tests and the benchmarks:
// a Wine-style prefix whose drive C: holds the genealogy program's settings (kw8.ini naming
// the data file in use), the data file C:\Genealogia\Kowalscy.kw with persons, relations and
// references to generated photos and documents with Polish names (two of them in different
// folders under the same file name, one missing, one over a 10 MB limit, one web reference,
// one referred to twice) and its monograph folder. Header-only and Qt-free; everything is
// generated, nothing is shipped.
//
// Entry point: kwdemo::WriteDemoGenealogy(prefix, options); the command-line wrapper is
// tools/make_demo_genealogy.cpp.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/code_page.h"

namespace kwdemo {

struct GenealogyOptions {
  std::string user = "kw";      // the Windows user whose profile holds kw8.ini
  std::uint64_t bulkBytes = 0;  // extra media for measurements: half photos, half texts
  std::uint64_t scans = 0;      // extra small scans of 5–50 KB for measurements
};

struct DemoMedia {
  std::string path;        // Windows path as the data file records it
  std::uint64_t size = 0;  // bytes written; 0 when missing or a web reference
  bool exists = false;
};

struct DemoGenealogy {
  std::filesystem::path prefix;   // the Wine prefix (host)
  std::filesystem::path driveC;   // its drive_c (host)
  std::string dataFile;           // "C:\Genealogia\Kowalscy.kw"
  std::string genealogyIni;       // Windows path of kw8.ini
  int persons = 0;
  int relations = 0;
  std::vector<DemoMedia> media;       // in the data file's order (a repeated one twice)
  std::vector<DemoMedia> monographs;  // the .rvf files of the monograph folder
};

namespace detail {

// A deterministic pseudo-random source (xorshift64*), so every run makes the same files.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }

 private:
  std::uint64_t state_;
};

inline std::filesystem::path HostOf(const std::filesystem::path& driveC, const std::string& win) {
  // "C:\a\b" -> driveC/a/b (names are UTF-8 on the host).
  std::filesystem::path p = driveC;
  std::string part;
  for (std::size_t i = 3; i <= win.size(); ++i) {
    if (i == win.size() || win[i] == '\\') {
      if (!part.empty()) p /= part;
      part.clear();
    } else {
      part += win[i];
    }
  }
  return p;
}

inline void Put(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

inline void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A 24-bit BMP picture: soft gradients with a few bands, different for every seed.
inline std::string Picture(int width, int height, std::uint64_t seed) {
  const std::uint32_t row = static_cast<std::uint32_t>((width * 3 + 3) & ~3);
  const std::uint32_t pixels = row * static_cast<std::uint32_t>(height);
  std::string bmp = "BM";
  PutLe(bmp, 54 + pixels, 4);
  PutLe(bmp, 0, 4);
  PutLe(bmp, 54, 4);
  PutLe(bmp, 40, 4);
  PutLe(bmp, static_cast<std::uint32_t>(width), 4);
  PutLe(bmp, static_cast<std::uint32_t>(height), 4);
  PutLe(bmp, 1, 2);
  PutLe(bmp, 24, 2);
  PutLe(bmp, 0, 4);
  PutLe(bmp, pixels, 4);
  PutLe(bmp, 2835, 4);
  PutLe(bmp, 2835, 4);
  PutLe(bmp, 0, 4);
  PutLe(bmp, 0, 4);
  Noise noise(seed);
  const int hue = static_cast<int>(noise.Next() % 3);
  const int band = 12 + static_cast<int>(noise.Next() % 40);
  for (int y = 0; y < height; ++y) {
    std::string line;
    for (int x = 0; x < width; ++x) {
      const int sepia = 90 + (x * 120) / width + ((y / band) % 2) * 20;
      const int grain = static_cast<int>(noise.Next() % 9);
      const int c[3] = {sepia - 40 + grain, sepia - 15 + grain, sepia + grain};
      for (int k = 0; k < 3; ++k) {
        const int v = c[(k + hue) % 3];
        line += static_cast<char>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
    line.resize(row, '\0');
    bmp += line;
  }
  return bmp;
}

// Text in Polish that compresses like real documents do.
inline std::string Document(const std::string& title, std::size_t bytes, std::uint64_t seed) {
  static const char* const words[] = {
      "parafia", "księga", "urodzenia", "chrztu", "ślubu", "zgonu", "rodzice", "świadkowie",
      "Józef", "Łucja", "Zofia", "Stanisław", "Kowalski", "Nowak", "Wiśniewska", "Gąsiorowski",
      "we wsi", "w mieście", "dnia", "roku", "pańskiego", "zamieszkały", "syn", "córka",
      "gospodarz", "rolnik", "kowal", "nauczycielka", "Kraków", "Łódź", "Częstochowa", "Gniezno",
      "został", "ochrzczony", "zawarli", "związek", "małżeński", "w obecności", "podpisano", "akt"};
  constexpr std::size_t count = sizeof(words) / sizeof(words[0]);
  Noise noise(seed);
  std::string text = title + "\r\n\r\n";
  while (text.size() < bytes) {
    const int length = 6 + static_cast<int>(noise.Next() % 14);
    std::string sentence;
    for (int i = 0; i < length; ++i) {
      sentence += words[noise.Next() % count];
      sentence += i + 1 == length ? ".\r\n" : " ";
    }
    sentence[0] = static_cast<char>(sentence[0] >= 'a' && sentence[0] <= 'z' ? sentence[0] - 32 : sentence[0]);
    text += sentence;
  }
  text.resize(bytes);
  return text;
}

// Bytes that do not compress, as in a JPEG.
inline std::string Incompressible(std::size_t bytes, std::uint64_t seed) {
  Noise noise(seed);
  std::string out(bytes, '\0');
  for (std::size_t i = 0; i < bytes; i += 8) {
    const std::uint64_t v = noise.Next();
    for (std::size_t k = 0; k < 8 && i + k < bytes; ++k) out[i + k] = static_cast<char>(v >> (8 * k));
  }
  return out;
}

}  // namespace detail

// Writes the demo into `prefix` (created when missing; existing demo files are rewritten).
inline DemoGenealogy WriteDemoGenealogy(const std::filesystem::path& prefix,
                                        const GenealogyOptions& options = {}) {
  namespace fs = std::filesystem;
  using detail::Put;
  DemoGenealogy demo;
  demo.prefix = prefix;
  demo.driveC = prefix / "drive_c";
  fs::create_directories(prefix / "dosdevices");
  fs::create_directories(demo.driveC);
  std::error_code ec;
  if (!fs::is_symlink(prefix / "dosdevices" / "c:", ec)) {
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
  }
  if (!fs::is_symlink(prefix / "dosdevices" / "z:", ec)) {
    fs::create_directory_symlink("/", prefix / "dosdevices" / "z:");
  }
  const std::string profile = "C:\\users\\" + options.user + "\\AppData\\";
  fs::create_directories(detail::HostOf(demo.driveC, profile + "Local\\Temp"));
  demo.dataFile = "C:\\Genealogia\\Kowalscy.kw";
  demo.genealogyIni = profile + "Roaming\\tessaro\\kw\\kw8.ini";

  struct Item {
    std::string path;
    enum { kPicture, kDocument, kBigPicture, kMissing, kWeb } kind;
  };
  const std::string g = "C:\\Genealogia\\";
  std::vector<Item> items = {
      {g + "Zdjęcia\\Ślub Jana i Łucji\\zdjęcie.bmp", Item::kPicture},
      {g + "Zdjęcia\\Chrzest Zofii\\zdjęcie.bmp", Item::kPicture},
      {g + "Zdjęcia\\Dziadek Józef.bmp", Item::kPicture},
      {g + "Zdjęcia\\Babcia Łucja w ogrodzie.bmp", Item::kPicture},
      {g + "Dokumenty\\Akt urodzenia Józefa.txt", Item::kDocument},
      {g + "Dokumenty\\Świadectwo ślubu.txt", Item::kDocument},
      {g + "Dokumenty\\Skan księgi parafialnej.bmp", Item::kBigPicture},
      {g + "Zdjęcia\\Zaginione zdjęcie wesela.bmp", Item::kMissing},
      {"http://www.example.org/genealogia/herb-rodu.jpg", Item::kWeb},
      {g + "Zdjęcia\\Dziadek Józef.bmp", Item::kPicture},  // a second person's portrait
  };
  std::uint64_t seed = 1;
  for (const Item& item : items) {
    DemoMedia m;
    m.path = item.path;
    const fs::path host = detail::HostOf(demo.driveC, item.path);
    std::string bytes;
    switch (item.kind) {
      case Item::kPicture: bytes = detail::Picture(320 + static_cast<int>(seed % 5) * 40, 240, seed); break;
      case Item::kBigPicture: bytes = detail::Picture(2400, 1600, seed); break;  // 11.5 MB
      case Item::kDocument: bytes = detail::Document(item.path.substr(item.path.rfind('\\') + 1), 6000, seed); break;
      case Item::kMissing:
      case Item::kWeb: break;
    }
    ++seed;
    if (!bytes.empty()) {
      if (!fs::exists(host) || fs::file_size(host) != bytes.size()) Put(host, bytes);
      m.size = bytes.size();
      m.exists = true;
    } else {
      fs::remove(host, ec);
    }
    demo.media.push_back(m);
  }
  // Bulk media for measurements: photos that do not compress and texts that do.
  for (std::uint64_t done = 0, n = 1; done < options.bulkBytes; ++n) {
    const bool photo = n % 2 == 1;
    const std::uint64_t size =
        std::min<std::uint64_t>(options.bulkBytes - done, (photo ? 3 : 2) * 1048576 + n * 4099);
    DemoMedia m;
    m.path = g + "Archiwum rodzinne\\" + (photo ? "Album\\fotografia " : "Listy\\list ") +
             std::to_string(n) + (photo ? ".jpg" : ".txt");
    const fs::path host = detail::HostOf(demo.driveC, m.path);
    if (!fs::exists(host) || fs::file_size(host) != size) {
      Put(host, photo ? detail::Incompressible(size, n)
                      : detail::Document("List " + std::to_string(n), size, n));
    }
    m.size = size;
    m.exists = true;
    demo.media.push_back(m);
    done += size;
  }

  // Small scans of parish records, 500 to a folder, as a scanner names them.
  for (std::uint64_t n = 1; n <= options.scans; ++n) {
    const std::uint64_t size = 5 * 1024 + (n * 2654435761ull) % (45 * 1024);
    DemoMedia m;
    m.path = g + "Skany\\Parafia " + std::to_string((n - 1) / 500 + 1) + "\\skan " +
             std::to_string(n) + ".jpg";
    const fs::path host = detail::HostOf(demo.driveC, m.path);
    if (!fs::exists(host) || fs::file_size(host) != size) {
      Put(host, detail::Incompressible(size, 1000000 + n));
    }
    m.size = size;
    m.exists = true;
    demo.media.push_back(m);
  }

  // The monograph folder: .rvf files directly in it count; others and sub-folders do not.
  const std::string mono = g + "Kowalscy_monografie\\";
  for (const char* name : {"Rozdział 1 - Początki rodu.rvf", "Rozdział 2 - Wojna.rvf"}) {
    const std::string text = detail::Document(name, 3000, seed++);
    Put(detail::HostOf(demo.driveC, mono + name), text);
    demo.monographs.push_back({mono + name, text.size(), true});
  }
  Put(detail::HostOf(demo.driveC, mono + "notatki.txt"), "Notatki robocze.\r\n");
  Put(detail::HostOf(demo.driveC, mono + "stare\\Rozdział 0.rvf"), "Wersja robocza.\r\n");

  // The data file: persons, families and the references.
  static const char* const people[][3] = {
      {"Józef", "Kowalski", "1898"},   {"Łucja", "Kowalska", "1902"},  {"Jan", "Kowalski", "1925"},
      {"Zofia", "Kowalska", "1927"},   {"Stanisław", "Nowak", "1923"}, {"Halina", "Nowak", "1950"},
      {"Andrzej", "Kowalski", "1952"}, {"Ewa", "Wiśniewska", "1955"},  {"Piotr", "Kowalski", "1980"},
      {"Małgorzata", "Kowalska", "1982"}, {"Grzegorz", "Gąsiorowski", "1979"}, {"Żaneta", "Kowalska", "2008"}};
  demo.persons = static_cast<int>(sizeof(people) / sizeof(people[0]));
  demo.relations = 5;
  std::string kw = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KronikaWiekow>\r\n";
  kw += "<Osoby Liczba=\"" + std::to_string(demo.persons) + "\">\r\n";
  for (int i = 0; i < demo.persons; ++i) {
    kw += "  <Osoba ID=\"" + std::to_string(i + 1) + "\" Imie=\"" + people[i][0] + "\" Nazwisko=\"" +
          people[i][1] + "\" Urodzony=\"" + people[i][2] + "\"/>\r\n";
  }
  kw += "</Osoby>\r\n<Rodziny Liczba=\"" + std::to_string(demo.relations) + "\">\r\n";
  for (const char* family : {"1 2", "3 5", "4 6", "7 8", "10 11"}) {
    kw += std::string("  <Rodzina Malzonkowie=\"") + family + "\"/>\r\n";
  }
  kw += "</Rodziny>\r\n<Multimedia>\r\n";
  int owner = 1;
  for (const DemoMedia& m : demo.media) {
    kw += "  <Obiekt Osoba=\"" + std::to_string(owner) + "\" Plik=\"" + m.path + "\"/>\r\n";
    owner = owner % demo.persons + 1;
  }
  kw += "</Multimedia>\r\n</KronikaWiekow>\r\n";
  Put(detail::HostOf(demo.driveC, demo.dataFile), kw);

  // The genealogy program's settings: the recent files and the one in use (ANSI, CR LF).
  const std::string ini = "[UzytePliki]\r\nLiczba=2\r\nPlik_1=" + demo.dataFile +
                          "\r\nPlik_2=C:\\Genealogia\\Stary projekt.kw\r\n[Dane]\r\nBaza=" +
                          demo.dataFile + "\r\n";
  Put(detail::HostOf(demo.driveC, demo.genealogyIni),
      platform::Utf8ToCodePage(ini, platform::CodePage::kAnsi));
  return demo;
}

}  // namespace kwdemo
