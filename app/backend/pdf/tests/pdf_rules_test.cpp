/*
 * Pins down the rules for PDF paths, percent-decoding, header values, the PDF signature and the
 * names of temporary copies and print folders, by calling plain functions on literal input. Where
 * a test has a table, one loop compares each row and prints its input on failure, so a new edge
 * case is one more row. EXPECT lets the remaining rows run after a mismatch.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "app/backend/pdf/pdf_rules.hpp"
#include "app/backend/pdf/print_folder.hpp"

namespace ulvo::pdf {
namespace {

// Only the last path component counts, and a trailing "/" or "/." is ignored. ".pdf" is a bare
// name without an extension, while "..pdf" is the stem "." plus ".pdf".
TEST(PdfRules, PdfPathsByExtensionInAnyCase) {
  struct Case {
    const char* path;
    bool pdf;
  } cases[] = {
      {"/home/u/Plan.pdf", true}, {"Plan.PDF", true},       {"a/b.Pdf", true},      {"x.pdf/", true},
      {"x.pdf/.", true},          {".pdf", false},          {"/d/.pdf", false},     {"plan.pdf.txt", false},
      {"plan.pdfx", false},       {"plan", false},          {"a.pdf/..", false},    {"", false},
      {"/", false},               {"..pdf", true},          {"plan.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_pdf_path(c.path), c.pdf) << c.path;
}

// An incomplete or non-hex escape stays as written: in "%%41" the first "%" is kept and "%41"
// becomes "A". Bytes that are not UTF-8 turn into U+FFFD.
TEST(PdfRules, UrlDecoding) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%2Fhome%2Fu%2FRapport%20final.pdf", "/home/u/Rapport final.pdf"},
      {"a+b.pdf", "a+b.pdf"},
      {"%zz.pdf", "%zz.pdf"},
      {"end%4", "end%4"},
      {"end%", "end%"},
      {"%41%62", "Ab"},
      {"%c3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"bad%FFbyte", "bad\xEF\xBF\xBD" "byte"},
      {"%%41", "%A"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_decode(c.in), c.out) << c.in;
  // The explicit length 3 keeps the NUL, where a plain literal would end after "a".
  EXPECT_EQ(url_decode("a%00b"), std::string("a\0b", 3));
}

TEST(PdfRules, HeaderValuesMustBeVisibleAsciiOrTabs) {
  EXPECT_TRUE(is_usable_header_value("/tmp/a b.pdf"));
  EXPECT_TRUE(is_usable_header_value("a\tb~"));
  EXPECT_TRUE(is_usable_header_value(""));
  EXPECT_FALSE(is_usable_header_value("caf\xC3\xA9.pdf"));
  EXPECT_FALSE(is_usable_header_value("a\nb"));
  EXPECT_FALSE(is_usable_header_value("a\x7F"));
}

// The whole five-byte signature must fit: at offset 1019 it ends with byte 1024, at 1020 one byte
// too late.
TEST(PdfRules, SignatureMustLieInsideTheFirst1024Bytes) {
  struct Case {
    std::size_t offset;
    std::size_t total;  // bytes given; the rest after the signature is padding
    bool found;
  } cases[] = {
      {0, 5, true}, {0, 1024, true}, {1019, 1024, true}, {1019, 2000, true}, {1020, 1024, false},
      {1020, 2000, false}, {3000, 4000, false},
  };
  for (const auto& c : cases) {
    std::string bytes(c.total, 'x');
    bytes.replace(c.offset, 5, "%PDF-");
    EXPECT_EQ(has_pdf_signature(bytes), c.found) << c.offset << " of " << c.total;
  }
  EXPECT_FALSE(has_pdf_signature(""));
  EXPECT_FALSE(has_pdf_signature("%PDF"));
  EXPECT_FALSE(has_pdf_signature("\xEF\xBB\xBF%PDX-1.7"));
}

// The last component is kept, with one "_" per forbidden character, even for the two-byte control
// C2 85. Without a .pdf extension the whole name becomes "Document.pdf".
TEST(PdfRules, TempCopyNames) {
  struct Case {
    const char* decoded;
    const char* name;
  } cases[] = {
      {"Rapport.pdf", "Rapport.pdf"},
      {"../../etc/passwd", "Document.pdf"},
      {"../../etc/x.pdf", "x.pdf"},
      {"Facture: mars.pdf", "Facture_ mars.pdf"},
      {"", "Document.pdf"},
      {"/", "Document.pdf"},
      {"dir/..", "Document.pdf"},
      {"a\\b*c?d\"e<f>g|h.PDF", "a_b_c_d_e_f_g_h.PDF"},
      {"tab\there.pdf", "tab_here.pdf"},
      {"del\x7F" "c1\xC2\x85" "ok\xC2\xA0.pdf", "del_c1_ok\xC2\xA0.pdf"},
      {" espace .pdf", " espace .pdf"},
      {"notes.txt", "Document.pdf"},
      {"\xFF" "x.pdf", "\xEF\xBF\xBDx.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(temp_copy_name(c.decoded), c.name) << c.decoded;
}

TEST(PdfRules, PrintFolderNamesCountMillisecondsSince1970) {
  using namespace std::chrono;
  EXPECT_EQ(print_folder_name(system_clock::time_point(milliseconds(1734567890123))), "impression-1734567890123");
  // 1999 microseconds are cut to 1 millisecond, not rounded to 2.
  EXPECT_EQ(print_folder_name(system_clock::time_point(microseconds(1999))), "impression-1");
  // Times before 1970 clamp to 0.
  EXPECT_EQ(print_folder_name(system_clock::time_point(seconds(-5))), "impression-0");
}

}  // namespace
}  // namespace ulvo::pdf
