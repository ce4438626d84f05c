// The analysis before a build: counts, the monograph folder, the data file under the size
// limit, the report of missing and skipped files and its export.
#include "build_fixture.h"
#include "platform/code_page.h"

namespace kw::test {
namespace {

using AnalysisTest = BuildTest;

TEST_F(AnalysisTest, CountsMonographFilesAndTheReportInListOrder) {
  DataFile({"C:\\Brak\\pierwszy.jpg", "C:\\Foto\\Duży.JPG", "C:\\Foto\\mały.jpg",
            "http://example.org/x.jpg", "C:\\Brak\\drugi.jpg"},
           1532, 498);
  File("C:\\Foto\\Duży.JPG", std::string(25 * 1048576, 'x'));
  File("C:\\Foto\\mały.jpg", "abc");
  // Only .rvf files directly in the monograph folder count.
  File("C:\\Dane\\Rodzina_monografie\\rozdzial1.rvf", "r1");
  File("C:\\Dane\\Rodzina_monografie\\zdjecie.jpg", "j");
  File("C:\\Dane\\Rodzina_monografie\\stare\\rozdzial0.rvf", "r0");

  const AnalysisCounts c = Analyse(10);
  EXPECT_EQ(c.persons, 1532);
  EXPECT_EQ(c.relations, 498);
  EXPECT_EQ(c.files, 6);  // data file, four media (the web reference is not listed), one monograph
  EXPECT_EQ(c.missing, 2);
  EXPECT_EQ(c.skipped, 1);
  EXPECT_EQ(model_.Current.Files.back().Path, "c:\\dane\\rodzina_monografie\\rozdzial1.rvf");
  EXPECT_EQ(model_.Current.Files.back().Type, "MONOGRAFIA");
  EXPECT_EQ(model_.MaxFileSizeMB(), 10);

  const std::vector<std::string> want{
      "c:\\brak\\pierwszy.jpg", "  [brak pliku]",
      "c:\\foto\\duży.jpg",
      "  [plik został pominięty ze względu na rozmiar /" + KWPlus::FormatMegabytes(25 * 1024) + " MB/]",
      "c:\\brak\\drugi.jpg", "  [brak pliku]"};
  EXPECT_EQ(MissingFilesReport(model_.Current), want);
}

// The size limit is for media: the data file itself is never left out, whatever its size.
TEST_F(AnalysisTest, DataFileIsNeverSkippedForItsSize) {
  DataFile({"C:\\Foto\\a.jpg"});
  File("C:\\Foto\\a.jpg", "a");
  const AnalysisCounts c = Analyse(0);  // every non-empty file is over the limit
  EXPECT_EQ(c.skipped, 1);
  ASSERT_EQ(model_.Current.Files.size(), 2u);
  EXPECT_EQ(model_.Current.Files[0].Type, "KWFILE");
  EXPECT_FALSE(model_.Current.Files[0].Skipped);
  EXPECT_TRUE(model_.Current.Files[1].Skipped);
  EXPECT_TRUE(MissingFilesReport(model_.Current).size() == 2);
}

TEST_F(AnalysisTest, UnreadableDataFileRaisesAndKeepsNoCounts) {
  EXPECT_ANY_THROW(Analyse());
}

TEST_F(AnalysisTest, ExportIsCp1250WithCrLfAndReplacesTheFile) {
  const std::string path = ExportLines(model_, {"c:\\zdjęcia\\łąka.jpg", "  [brak pliku]", "  "});
  EXPECT_EQ(path, model_.TempFolder() + "listaPlikow.txt");
  EXPECT_EQ(ReadBytes(Host(path)),
            platform::Utf8ToCodePage("c:\\zdjęcia\\łąka.jpg", platform::CodePage::kAnsi) +
                "\r\n  [brak pliku]\r\n  \r\n");
  ExportLines(model_, {"x"});
  EXPECT_EQ(ReadBytes(Host(path)), "x\r\n");
}

}  // namespace
}  // namespace kw::test
