// The INI text: parsing in each encoding, lookups with the profile functions' rules,
// changes that keep the other lines, and reading up to one section.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/code_page.h"
#include "platform/ini_text.h"

namespace platform {
namespace {

// One lookup row. The name becomes the test's suffix, the text is the raw file bytes, and an empty
// expected means Find must return a null pointer.
struct LookupCase {
  const char* name;
  std::string text;
  const char* section;
  const char* key;
  std::optional<std::string> expected;
};

class IniLookup : public testing::TestWithParam<LookupCase> {};

// Each row parses its whole text and then asks for one key, so every row checks both the parser
// and the lookup rules.
TEST_P(IniLookup, FindsLikeTheProfileFunctions) {
  const LookupCase& c = GetParam();
  const IniDocument doc = IniDocument::Parse(c.text);
  const std::string* value = doc.Find(c.section, c.key);
  if (c.expected) {
    // ASSERT stops the test before the dereference below when a value was expected but none was
    // found.
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, *c.expected);
  } else {
    EXPECT_EQ(value, nullptr);
  }
}

// Among the rows, names match without regard to case, and the Polish letters fold too. Values are
// trimmed, then lose one pair of matching quotes. The first of duplicate keys or sections wins,
// and a key found only in a later duplicate section is not seen. Lines without '=', lines starting
// with ';', and keys before the first header give nothing. CR, LF and CR LF each end a line, and a
// BOM picks UTF-8 or UTF-16. The name lambda requires each row's name to be unique and made of
// letters only.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniLookup,
    testing::Values(
        LookupCase{"Simple", "[Ogolne]\r\nNazwa=Kopia\r\n", "Ogolne", "Nazwa", "Kopia"},
        LookupCase{"LfOnly", "[Ogolne]\nNazwa=Kopia\n", "Ogolne", "Nazwa", "Kopia"},
        LookupCase{"StrayCarriageReturns", "[s]\r\r\nk=v\r\r\n", "s", "k", "v"},
        LookupCase{"NoFinalLineEnd", "[Ogolne]\r\nNazwa=Kopia", "Ogolne", "Nazwa", "Kopia"},
        LookupCase{"MixedCaseNames", "[oGOLNE]\r\nnAZWA=x\r\n", "OGOLNE", "Nazwa", "x"},
        // Bytes without a byte-order mark are cp1250: "[Zdjęcia]" and "Łąka".
        LookupCase{"PolishCaseFolding", "[Zdj\xEA" "cia]\r\n\xA3\xB9ka=1\r\n", "ZDJĘCIA", "łĄKA",
                   "1"},
        LookupCase{"ValueTrimmed", "[s]\r\nk = \t a b \t\r\n", "s", "k", "a b"},
        LookupCase{"NamesTrimmed", "  [ s ]  \r\n  k  =v\r\n", "s", "k", "v"},
        LookupCase{"EmptyValue", "[s]\r\nk=\r\n", "s", "k", ""},
        LookupCase{"ValueWithEquals", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
        LookupCase{"DuplicateKeyFirstWins", "[s]\r\nk=1\r\nk=2\r\n", "s", "k", "1"},
        LookupCase{"DuplicateSectionFirstWins", "[s]\r\nk=1\r\n[t]\r\n[S]\r\nk=2\r\nj=3\r\n",
                   "s", "k", "1"},
        LookupCase{"KeyOnlyInSecondDuplicate", "[s]\r\nk=1\r\n[S]\r\nj=3\r\n", "s", "j",
                   std::nullopt},
        LookupCase{"LineWithoutEquals", "[s]\r\nk\r\n", "s", "k", std::nullopt},
        LookupCase{"Comment", "[s]\r\n;k=1\r\n", "s", ";k", std::nullopt},
        LookupCase{"KeyBeforeAnySection", "k=1\r\n[s]\r\n", "s", "k", std::nullopt},
        LookupCase{"MissingSection", "[s]\r\nk=1\r\n", "t", "k", std::nullopt},
        LookupCase{"AnsiPolish", "[s]\r\nk=\xA3\xB9ka\r\n", "s", "k", "Łąka"},
        LookupCase{"Utf8Bom", "\xEF\xBB\xBF[s]\r\nk=Łąka\r\n", "s", "k", "Łąka"},
        LookupCase{"Utf16LeBom", "\xFF\xFE" + Utf8ToUtf16Le("[s]\r\nk=Łąka\r\n"), "s", "k",
                   "Łąka"},
        LookupCase{"Utf16BeBom", "\xFE\xFF" + Utf8ToUtf16Be("[s]\nk=Łąka\n"), "s", "k",
                   "Łąka"},
        LookupCase{"Empty", "", "s", "k", std::nullopt},
        // One pair of matching quotes goes, as the profile functions read values.
        LookupCase{"DoubleQuotes", "[Dane]\r\nPlik_2=\"C:\\Dane\\q.kw\"\r\n", "Dane", "Plik_2",
                   "C:\\Dane\\q.kw"},
        LookupCase{"SingleQuotes", "[s]\r\nk= 'a b' \r\n", "s", "k", "a b"},
        LookupCase{"QuotesKeepInnerBlanks", "[s]\r\nk=\" a \"\r\n", "s", "k", " a "},
        LookupCase{"OnlyOnePairGoes", "[s]\r\nk=\"\"x\"\"\r\n", "s", "k", "\"x\""},
        LookupCase{"UnmatchedQuotesStay", "[s]\r\nk=\"x'\r\n", "s", "k", "\"x'"},
        LookupCase{"LoneQuoteStays", "[s]\r\nk=\"\r\n", "s", "k", "\""},
        // A CR alone ends a line too.
        LookupCase{"LoneCarriageReturns", "[s]\rk=v\rj=w", "s", "j", "w"},
        LookupCase{"LoneCarriageReturnBeforeSection", "[t]\rk=1\r[s]\rk=2\r", "s", "k", "2"}),
    [](const auto& row) { return std::string(row.param.name); });

// One integer row: the text to parse and the int32 it must give, or nullopt when the text must be
// refused.
struct IntegerCase {
  const char* name;
  const char* text;
  std::optional<std::int32_t> expected;
};

class IniInteger : public testing::TestWithParam<IntegerCase> {};

// ParseIniInteger takes the whole text or nothing, so trailing characters make it fail rather than
// yield a prefix.
TEST_P(IniInteger, Parses) {
  EXPECT_EQ(ParseIniInteger(GetParam().text), GetParam().expected);
}

// The rows accept decimal with a sign, and hexadecimal after 0x, 0X or $. Hexadecimal fills all 32
// bits, so 0xFFFFFFFF gives -1, but a 33rd bit is refused. Decimal outside the int32 range is
// refused, and so are a bare prefix, a hex digit in decimal, and empty text. The minimum is
// written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniInteger,
    testing::Values(IntegerCase{"Decimal", "300", 300}, IntegerCase{"Negative", "-1", -1},
                    IntegerCase{"Plus", "+5", 5}, IntegerCase{"Hex", "0x1F", 31},
                    IntegerCase{"HexUpper", "0XfF", 255}, IntegerCase{"Dollar", "$10", 16},
                    IntegerCase{"HexAllBits", "0xFFFFFFFF", -1},
                    IntegerCase{"Max", "2147483647", 2147483647},
                    IntegerCase{"Min", "-2147483648", -2147483647 - 1},
                    IntegerCase{"Overflow", "2147483648", std::nullopt},
                    IntegerCase{"HexOverflow", "0x100000000", std::nullopt},
                    IntegerCase{"Text", "abc", std::nullopt},
                    IntegerCase{"TrailingText", "12abc", std::nullopt},
                    IntegerCase{"HexPrefixOnly", "0x", std::nullopt},
                    IntegerCase{"DecimalWithHexDigit", "1a", std::nullopt},
                    IntegerCase{"Empty", "", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// The header comment, the spaced "LoadFromHDD = 1" line and the blank line must all come back byte
// for byte.
TEST(IniText, WritingKeepsOtherLinesAndAppendsInPlace) {
  const std::string original =
      "; made by hand\r\n"
      "[Ogolne]\r\n"
      "LoadFromHDD = 1\r\n"
      "GrupowanieKolumna=10\r\n"
      "\r\n"
      "[Aktualizacja]\r\n"
      "Sprawdz=42417\r\n";
  IniDocument doc = IniDocument::Parse(original);
  // The section and key match in any case, and only the value changes, so the line keeps its
  // spelling "GrupowanieKolumna".
  doc.Write("OGOLNE", "grupowaniekolumna", "300");
  // The new key lands after the section's last key, before the blank line that ends it, not at the
  // end of the file.
  doc.Write("Ogolne", "Folder", "Dane");
  // An unknown section is appended at the end of the text, with the document's CR LF line ends.
  doc.Write("Nowa", "Klucz", "1");
  EXPECT_EQ(doc.Serialize(),
            "; made by hand\r\n"
            "[Ogolne]\r\n"
            "LoadFromHDD = 1\r\n"
            "GrupowanieKolumna=300\r\n"
            "Folder=Dane\r\n"
            "\r\n"
            "[Aktualizacja]\r\n"
            "Sprawdz=42417\r\n"
            "[Nowa]\r\n"
            "Klucz=1\r\n");
}

// Writes go to the first matching key of the first matching section, and a new key is placed after
// that section's last key, so it comes before [S].
TEST(IniText, WritesGoToTheFirstDuplicate) {
  IniDocument doc = IniDocument::Parse("[s]\nk=1\nk=2\n[S]\nk=3\n");
  doc.Write("s", "K", "9");
  doc.Write("s", "new", "x");
  EXPECT_EQ(doc.Serialize(), "[s]\nk=9\nk=2\nnew=x\n[S]\nk=3\n");  // LF-only text stays LF
}

// A default-built document has no source encoding, so it serializes as cp1250 with CR LF. The
// Polish letters become single bytes, and the character cp1250 lacks is stored as '?'.
TEST(IniText, NewTextIsAnsiWithCrLfAndUnrepresentableCharactersBecomeQuestionMarks) {
  IniDocument doc;
  doc.Write("Ogolne", "Komentarz", "Zażółć 漢 gęślą");
  const std::string bytes = doc.Serialize();
  EXPECT_EQ(bytes, "[Ogolne]\r\nKomentarz=Za\xBF\xF3\xB3\xE6 ? g\xEA\x9Cl\xB9\r\n");
  // Reading the bytes back returns the text with the lost character left as a literal '?'.
  EXPECT_EQ(*IniDocument::Parse(bytes).Find("ogolne", "komentarz"), "Zażółć ? gęślą");
}

// Each BOM encoding is checked in turn: parse, write a character cp1250 cannot hold, serialize,
// and parse again.
TEST(IniText, BomFilesAreRewrittenInTheirEncoding) {
  for (const IniEncoding encoding : {IniEncoding::kUtf8Bom, IniEncoding::kUtf16LeBom}) {
    const std::string text = "[s]\r\nk=Łąka\r\n";
    const std::string bytes = encoding == IniEncoding::kUtf8Bom
                                  ? "\xEF\xBB\xBF" + text
                                  : "\xFF\xFE" + Utf8ToUtf16Le(text);
    IniDocument doc = IniDocument::Parse(bytes);
    // Encoding() reports what the BOM chose, and Serialize must write the same BOM again.
    EXPECT_EQ(doc.Encoding(), encoding);
    doc.Write("s", "j", "漢");
    const IniDocument again = IniDocument::Parse(doc.Serialize());
    EXPECT_EQ(again.Encoding(), encoding);
    EXPECT_EQ(*again.Find("s", "k"), "Łąka");
    EXPECT_EQ(*again.Find("s", "j"), "漢");  // Unicode files hold every character
  }
}

// Each CR and each LF in a value becomes one space, so "\r\n" gives the two spaces in "a  [x]".
// The "[x]" inside the value never turns into a header.
TEST(IniText, LineBreaksInAValueDoNotMakeNewLines) {
  IniDocument doc;
  doc.Write("s", "k", "a\r\n[x]\nb=c");
  const IniDocument again = IniDocument::Parse(doc.Serialize());
  EXPECT_EQ(*again.Find("s", "k"), "a  [x] b=c");
  EXPECT_FALSE(again.SectionExists("x"));
}

// Sections lists each name once, in its first spelling. Keys reads only the first [a], so X and
// the later [A]'s w are absent.
TEST(IniText, SectionsKeysAndDeletion) {
  IniDocument doc = IniDocument::Parse("[a]\nx=1\ny=2\nX=3\n[b]\nz=1\n[A]\nw=1\n");
  EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(doc.Keys("A"), (std::vector<std::string>{"x", "y"}));
  // DeleteKey removes every key of that name in the section, so X=3 goes with x=1.
  doc.DeleteKey("a", "x");
  EXPECT_EQ(doc.Find("a", "x"), nullptr);  // the duplicate went too
  EXPECT_EQ(*doc.Find("a", "y"), "2");
  // EraseSection removes every section of that name, with its lines, so both [a] and [A]
  // disappear.
  doc.EraseSection("A");
  EXPECT_FALSE(doc.SectionExists("a"));
  EXPECT_EQ(doc.Serialize(), "[b]\nz=1\n");
}

// ParseSection reads only until the named section ends and reports through complete whether it saw
// that end.
TEST(IniText, ParseSectionStopsAfterTheSection) {
  const std::string text =
      "[Ogolne]\r\nNazwa=Kopia\r\n[Plik]\r\nPlik_1=c:\\a.kw\r\n[Pliki]\r\nLiczba=1\r\n";
  bool complete = false;
  const IniDocument doc = IniDocument::ParseSection(text, "ogolne", false, complete);
  EXPECT_TRUE(complete);
  EXPECT_EQ(*doc.Find("Ogolne", "Nazwa"), "Kopia");
  EXPECT_FALSE(doc.SectionExists("Plik"));
  EXPECT_FALSE(doc.SectionExists("Pliki"));
  // A document read this way holds only part of the text, and writing to it throws, copies
  // included.
  IniDocument copy = doc;
  EXPECT_THROW(copy.Write("Ogolne", "Nazwa", "x"), std::logic_error);

  // Cut inside the section: more bytes are needed.
  const IniDocument part =
      IniDocument::ParseSection(text.substr(0, 15), "Ogolne", false, complete);
  EXPECT_FALSE(complete);
  EXPECT_EQ(part.Find("Ogolne", "Nazwa"), nullptr);
  // Cut after a CR: it may be the first half of CR LF, so the line waits for more too.
  const IniDocument crCut =
      IniDocument::ParseSection(text.substr(0, 22), "Ogolne", false, complete);
  EXPECT_FALSE(complete);
  EXPECT_EQ(crCut.Find("Ogolne", "Nazwa"), nullptr);
  // A missing section reads to the end.
  IniDocument::ParseSection(text, "Brak", true, complete);
  EXPECT_TRUE(complete);
}

}  // namespace
}  // namespace platform
