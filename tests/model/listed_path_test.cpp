// The one rule for paths a descriptor lists: where each goes, or why it cannot go anywhere.
#include <gtest/gtest.h>

#include "model/listed_path.h"

namespace kw {
namespace {

// Slashes become backslashes, runs of separators collapse, and "." and ".." are resolved without
// ever climbing above the drive root. "c:x.txt" lands at the root, and trailing dots and spaces
// are dropped from the file name. Damaged rows give a Polish reason instead: empty, no drive
// letter, network or device form, a forbidden or control character, invalid bytes, no file named,
// or a bad folder name such as "..." or one ending in a dot or space.
TEST(ListedPath, PlacesAsWindowsReadsOrSaysWhyNot) {
  struct Row {
    const char* listed;
    const char* full;    // "" when damaged
    const char* last;    // the folder just above the file
    const char* reason;  // a piece of the reason when damaged
  } rows[] = {
      {"c:\\dane\\rodzina.kw", "c:\\dane\\rodzina.kw", "dane", ""},
      {"C:\\Genealogia/Dokumenty/akt.txt", "C:\\Genealogia\\Dokumenty\\akt.txt", "Dokumenty", ""},
      {"c:\\\\a\\\\\\b.jpg", "c:\\a\\b.jpg", "a", ""},
      {"c:\\a\\.\\b\\..\\c.jpg", "c:\\a\\c.jpg", "a", ""},
      {"c:\\m\\..\\/../../../../home/jan/x.txt", "c:\\home\\jan\\x.txt", "jan", ""},
      {"c:\\..\\..\\x.txt", "c:\\x.txt", "", ""},
      {"c:x.txt", "c:\\x.txt", "", ""},
      {"c:\\a\\x.txt. . ", "c:\\a\\x.txt", "a", ""},
      {"", "", "", "pusta"},
      {"plik.txt", "", "", "bez litery dysku"},
      {"/home/jan/.profile", "", "", "bez litery dysku"},
      {"1:\\x.txt", "", "", "bez litery dysku"},
      {"\\\\serwer\\udzial\\x.txt", "", "", "sieciowa"},
      {"//serwer/udzial/x.txt", "", "", "sieciowa"},
      {"\\\\?\\c:\\x.txt", "", "", "sieciowa"},
      {"\\\\.\\c:", "", "", "sieciowa"},
      {"c:\\a\\b:strumien", "", "", "niedozwolony znak w ścieżce: :"},
      {"c:\\a\\b?.txt", "", "", "niedozwolony znak w ścieżce: ?"},
      {"c:\\a|b\\c.txt", "", "", "niedozwolony znak"},
      {"c:\\a\\b\tc.txt", "", "", "sterujący"},
      {"c:\\a\\b\x7f.txt", "", "", "sterujący"},
      {"c:\\a\\\xff.txt", "", "", "nieprawidłowe znaki"},
      {"c:\\a\\", "", "", "nie wskazuje pliku"},
      {"c:\\a\\..", "", "", "nie wskazuje pliku"},
      {"c:", "", "", "nie wskazuje pliku"},
      {"c:\\a\\...\\b.txt", "", "", "nieprawidłowa nazwa"},
      {"c:\\a\\...", "", "", "nieprawidłowa nazwa"},
      {"c:\\a.\\b.txt", "", "", "nieprawidłowa nazwa"},
      {"c:\\a \\b.txt", "", "", "nieprawidłowa nazwa"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.listed);
    const ListedPath p = ParseListedPath(row.listed);
    // An empty expected full path marks a row that must be refused.
    if (*row.full) {
      ASSERT_TRUE(p.Sound()) << p.reason;
      EXPECT_EQ(p.Full(), row.full);
      EXPECT_EQ(p.LastFolder(), row.last);
    } else {
      EXPECT_FALSE(p.Sound());
      // The reason is matched as a substring, so only its key phrase is fixed.
      EXPECT_NE(p.reason.find(row.reason), std::string::npos) << p.reason;
    }
  }
}

// An ID must be a bare file name. Empty or dot names, separators, a drive prefix, control
// characters, a trailing dot or space and wildcards are all refused, and ArchiveIdProblem gives a
// reason for each.
TEST(ListedPath, IdsAreFileNamesAndTargetsStayUnderTheirFolders) {
  EXPECT_TRUE(IsPlainFileName("{0B1A6E1C-36D4-4E3A-9F20-7C55A1D2E8B3}"));
  for (const char* id : {"", ".", "..", "..\\..\\x", "../x", "c:x", "a\x01", "x.", "x ", "a*b"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(IsPlainFileName(id));
    EXPECT_FALSE(ArchiveIdProblem(id).empty());
  }
  // LiesUnder compares case-insensitively and accepts a trailing separator on the folder. It holds
  // only strictly below the folder, on whole names ("Kowalscy2" fails), and never after "..", on
  // another drive or for a relative path.
  EXPECT_TRUE(LiesUnder("C:\\Odtworz\\Kowalscy\\a.jpg", "c:\\odtworz\\kowalscy"));
  EXPECT_TRUE(LiesUnder("C:\\Odtworz\\Kowalscy\\multimedia\\x\\a.jpg", "C:\\Odtworz\\Kowalscy\\"));
  EXPECT_FALSE(LiesUnder("C:\\Odtworz\\Kowalscy", "C:\\Odtworz\\Kowalscy"));
  EXPECT_FALSE(LiesUnder("C:\\Odtworz\\Kowalscy2\\a.jpg", "C:\\Odtworz\\Kowalscy"));
  EXPECT_FALSE(LiesUnder("C:\\Odtworz\\Kowalscy\\..\\a.jpg", "C:\\Odtworz\\Kowalscy"));
  EXPECT_FALSE(LiesUnder("D:\\Odtworz\\Kowalscy\\a.jpg", "C:\\Odtworz\\Kowalscy"));
  EXPECT_FALSE(LiesUnder("a.jpg", "C:\\"));
  // The escape control character is shown as "?", so a listed path cannot drive the terminal.
  EXPECT_EQ(PrintablePath("c:\\a\x1b[2J.jpg"), "c:\\a?[2J.jpg");
}

}  // namespace
}  // namespace kw
