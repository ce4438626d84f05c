// Code page tables against glibc's iconv, and the UTF-8 / UTF-16 edges.
#include <iconv.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "platform/code_page.h"
#include "platform/utf8.h"

namespace platform {
namespace {

// One byte of a page as glibc's iconv decodes it; nullopt where glibc has no mapping.
std::optional<std::string> IconvByte(const char* page, unsigned char byte) {
  iconv_t cd = iconv_open("UTF-8", page);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* inp = in;
  char* outp = out;
  std::size_t inLeft = 1, outLeft = sizeof out;
  const std::size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return std::nullopt;
  return std::string(out, sizeof out - outLeft);
}

struct PageCase {
  const char* name;
  const char* iconvName;
  CodePage page;
};

class CodePageTable : public testing::TestWithParam<PageCase> {};

TEST_P(CodePageTable, EveryByteMatchesIconvAndRoundTrips) {
  const PageCase& c = GetParam();
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const std::string bytes(1, static_cast<char>(byte));
    const std::string utf8 = CodePageToUtf8(bytes, c.page);
    if (const auto expected = IconvByte(c.iconvName, byte)) {
      EXPECT_EQ(utf8, *expected) << c.name << " byte " << b;
    } else {
      // Bytes glibc leaves undefined map to the C1 control of the same value.
      ASSERT_EQ(c.page, CodePage::kAnsi) << "byte " << b;
      EXPECT_EQ(utf8, std::string({static_cast<char>(0xC2), static_cast<char>(byte)}))
          << "byte " << b;
    }
    EXPECT_EQ(Utf8ToCodePage(utf8, c.page), bytes) << c.name << " byte " << b;
    EXPECT_TRUE(FitsCodePage(utf8, c.page));
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, CodePageTable,
                         testing::Values(PageCase{"Ansi", "CP1250", CodePage::kAnsi},
                                         PageCase{"Oem", "CP852", CodePage::kOem}),
                         [](const auto& row) { return std::string(row.param.name); });

struct ToPageCase {
  const char* name;
  std::string utf8;
  CodePage page;
  std::string bytes;
  bool fits;
};

class ToCodePage : public testing::TestWithParam<ToPageCase> {};

TEST_P(ToCodePage, Converts) {
  const ToPageCase& c = GetParam();
  EXPECT_EQ(Utf8ToCodePage(c.utf8, c.page), c.bytes);
  EXPECT_EQ(FitsCodePage(c.utf8, c.page), c.fits);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToCodePage,
    testing::Values(
        ToPageCase{"PolishAnsi", "Zażółć gęślą jaźń", CodePage::kAnsi,
                   "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1", true},
        ToPageCase{"PolishOem", "ŁĄKA ść", CodePage::kOem, "\x9D\xA4KA \x98\x86", true},
        ToPageCase{"EuroAnsi", "€", CodePage::kAnsi, "\x80", true},
        ToPageCase{"EuroNotOem", "€", CodePage::kOem, "?", false},
        // Windows' best fit: a similar letter where the page has none, "?" where nothing fits;
        // beyond the BMP a character is two UTF-16 units, so two "?".
        ToPageCase{"BestFitAnsi", "muñoz søren særen ½", CodePage::kAnsi, "munoz soren saren 1",
                   false},
        ToPageCase{"BestFitOem", "àñø", CodePage::kOem, "ano", false},
        ToPageCase{"CjkAndEmoji", "a漢😀b", CodePage::kAnsi, "a???b", false},
        // Invalid UTF-8: one "?" per bad byte.
        ToPageCase{"LoneContinuation", "a\x80z", CodePage::kAnsi, "a?z", false},
        ToPageCase{"TruncatedSequence", "a\xC5", CodePage::kAnsi, "a?", false},
        ToPageCase{"Overlong", "\xC0\xAF", CodePage::kAnsi, "??", false},
        ToPageCase{"Surrogate", "\xED\xA0\x80", CodePage::kAnsi, "???", false},
        ToPageCase{"Empty", "", CodePage::kOem, "", true}),
    [](const auto& row) { return std::string(row.param.name); });

// Every UTF-16 code unit of the BMP against what Windows' own conversion made of it (listed
// where it is not "?"; tools/code_pages/ derives the list under Wine).
TEST(ToCodePage, EveryCodePointAsWindowsConvertsIt) {
  std::ifstream listing(std::string(KW_TEST_DATA_DIR) + "/wide_to_multibyte.txt");
  ASSERT_TRUE(listing) << "wide_to_multibyte.txt missing";
  std::map<int, std::map<char32_t, char>> expected;
  std::map<int, std::string> pairs;
  std::string line;
  while (std::getline(listing, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int page = 0;
    std::string unit;
    fields >> page >> unit;
    if (unit == "pair") {
      for (std::string byte; fields >> byte;) pairs[page] += static_cast<char>(std::stoi(byte, nullptr, 16));
    } else {
      std::string byte;
      fields >> byte;
      expected[page][static_cast<char32_t>(std::stoul(unit, nullptr, 16))] =
          static_cast<char>(std::stoi(byte, nullptr, 16));
    }
  }
  ASSERT_EQ(expected.size(), 2u);
  for (const CodePage page : {CodePage::kAnsi, CodePage::kOem}) {
    const auto& table = expected[static_cast<int>(page)];
    int mismatches = 0;
    for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;  // no UTF-8 form of their own
      std::string utf8;
      utf8::Append(utf8, cp);
      const auto it = table.find(cp);
      const std::string want(1, it == table.end() ? '?' : it->second);
      const std::string got = Utf8ToCodePage(utf8, page);
      if (got != want && ++mismatches <= 10) {
        ADD_FAILURE() << "page " << static_cast<int>(page) << " U+" << std::hex
                      << static_cast<std::uint32_t>(cp) << ": " << got << " instead of " << want;
      }
      // Exact only where converting back gives the character again.
      EXPECT_EQ(FitsCodePage(utf8, page), CodePageToUtf8(got, page) == utf8)
          << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
    EXPECT_EQ(mismatches, 0) << "page " << static_cast<int>(page);
    EXPECT_EQ(Utf8ToCodePage("😀", page), pairs[static_cast<int>(page)]);
  }
}

TEST(Utf8, ValidityAndAscii) {
  EXPECT_TRUE(IsValidUtf8("zdjęcia 😀"));
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xE0\x80\xAF"));      // overlong
  EXPECT_FALSE(IsValidUtf8("\xC4"));
  EXPECT_TRUE(IsAscii("C:\\Dane\\a.kw"));
  EXPECT_FALSE(IsAscii("ł"));
}

TEST(Utf16, BothByteOrdersAndMalformedUnits) {
  EXPECT_EQ(Utf16LeToUtf8(std::string("A\0\x42\x01", 4)), "Ał");
  EXPECT_EQ(Utf16BeToUtf8(std::string("\0A\x01\x42", 4)), "Ał");
  // A surrogate pair, a lone high surrogate, and an odd last byte.
  EXPECT_EQ(Utf16LeToUtf8(std::string("\x3D\xD8\x00\xDE", 4)), "😀");
  EXPECT_EQ(Utf16LeToUtf8(std::string("\x3D\xD8" "A\0", 4)), "\uFFFDA");
  EXPECT_EQ(Utf16LeToUtf8(std::string("A\0B", 3)), "A\uFFFD");
  const std::string text = "Łąka 😀 ok";
  EXPECT_EQ(Utf16LeToUtf8(Utf8ToUtf16Le(text)), text);
  EXPECT_EQ(Utf16BeToUtf8(Utf8ToUtf16Be(text)), text);
}

}  // namespace
}  // namespace platform
