/*
 * Builds small office documents as XML strings and writes each into a folder the caller gives, so
 * tests can load real files without binary samples. Each builder assembles styles and a body, has
 * document() wrap them for its document kind, and lets put() write the result and hand back the
 * path as a string. The presentation and the drawing start from the same kMaster block; the
 * placeholder slides carry their own styles. Nothing is kept between calls.
 */
#include "engine/document/tests/fixtures.hpp"

#include "common/testing/files.hpp"
#include "common/testing/flat_odf.hpp"

namespace ulvo::engine::fixtures {
namespace fs = std::filesystem;

namespace {

// `kind` names the document type, which isn't always the body element's name: the drawing passes
// "graphics" around an office:drawing body.
std::string document(std::string_view kind, std::string_view inner) {
  return ulvo::testing::flat_odf(kind, inner);
}

// `name` should be relative: joining an absolute path with `/` drops `dir`, and the file would
// land outside the test's folder.
std::string put(const fs::path& dir, std::string_view name, const std::string& text) {
  fs::path path = dir / name;
  write_file(path, text);
  return path.string();
}

// Page layout and master page shared by the presentation and the drawing.
constexpr std::string_view kMaster = R"(<office:automatic-styles>
 <style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0cm"
  fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="28cm"
  fo:page-height="21cm" style:print-orientation="landscape"/></style:page-layout>
 <style:style style:name="dp1" style:family="drawing-page"><style:drawing-page-properties
  draw:fill="none"/></style:style>
 <style:style style:name="gr1" style:family="graphic"><style:graphic-properties draw:stroke="none"
  draw:fill="solid" draw:fill-color="#ff0000" draw:shadow="hidden"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="PM1"
 draw:style-name="dp1"/></office:master-styles>
)";

}  // namespace

// The qualified call matters: a plain write_file here would find this very function and recurse
// without end.
void write_file(const fs::path& path, std::string_view bytes) { ulvo::testing::write_file(path, bytes); }

std::string read_file(const fs::path& path) { return ulvo::testing::read_file(path); }

std::string text_document(const fs::path& dir, std::string_view name) {
  std::string body = R"(<office:automatic-styles>
 <style:style style:name="P1" style:family="paragraph"><style:paragraph-properties
  fo:break-before="page"/></style:style>
</office:automatic-styles>
<office:body><office:text>
)";
  // P1 forces a page break before its paragraph, so the first paragraph goes without it and each
  // later one opens a page: three entries in kTextWords give three pages.
  bool first = true;
  for (auto words : kTextWords) {
    body += first ? "<text:p>" : "<text:p text:style-name=\"P1\">";
    // The words go in without XML escaping, so entries of kTextWords must not contain & or <.
    body += words;
    body += "</text:p>\n";
    first = false;
  }
  body += "</office:text></office:body>";
  return put(dir, name, document("text", body));
}

// `pages` counts groups of six paragraphs, each group after the first starting with a page break.
// With 3, that is 18 paragraphs and 72 sentences; zero or less leaves the body without a
// paragraph.
std::string long_text_document(const fs::path& dir, int pages, std::string_view name) {
  constexpr std::string_view kSentence =
      "Le moteur peint chaque tuile de la page dans un tampon de pixels, puis le programme "
      "de bureau la pose sur la vue ; les lettres accentuées, les chiffres 0123456789 et la "
      "ponctuation y figurent tous. ";
  std::string body = R"(<office:automatic-styles>
 <style:style style:name="P1" style:family="paragraph"><style:paragraph-properties
  fo:text-align="justify"/></style:style>
 <style:style style:name="P2" style:family="paragraph"><style:paragraph-properties
  fo:text-align="justify" fo:break-before="page"/></style:style>
</office:automatic-styles>
<office:body><office:text>
)";
  for (int page = 0; page < pages; ++page) {
    for (int paragraph = 0; paragraph < 6; ++paragraph) {
      // Only the first paragraph of a later group takes P2, the style with the break; both styles
      // justify, so the prose looks the same throughout.
      body += paragraph == 0 && page > 0 ? "<text:p text:style-name=\"P2\">"
                                         : "<text:p text:style-name=\"P1\">";
      for (int k = 0; k < 4; ++k) body += kSentence;
      body += "</text:p>\n";
    }
  }
  body += "</office:text></office:body>";
  return put(dir, name, document("text", body));
}

std::string spreadsheet(const fs::path& dir, std::string_view name) {
  // The number is given twice: office:value with its type is what the cell holds, the paragraph is
  // its displayed text. Both come from `v`, so they can't disagree.
  auto cell = [](int v) {
    return "<table:table-cell office:value-type=\"float\" office:value=\"" + std::to_string(v) +
           "\"><text:p>" + std::to_string(v) + "</text:p></table:table-cell>";
  };
  std::string body = "<office:body><office:spreadsheet>\n<table:table table:name=\"Feuille1\">";
  // Rows are filled left to right, giving A1=1, B1=2, A2=3 and B2=4; the second sheet has just 5
  // in A1.
  body += "<table:table-row>" + cell(1) + cell(2) + "</table:table-row>";
  body += "<table:table-row>" + cell(3) + cell(4) + "</table:table-row>";
  body += "</table:table>\n<table:table table:name=\"Feuille2\"><table:table-row>" + cell(5) +
          "</table:table-row></table:table>\n</office:spreadsheet></office:body>";
  return put(dir, name, document("spreadsheet", body));
}

std::string presentation(const fs::path& dir, std::string_view name) {
  // kMaster goes in before the body and defines the "Standard" master page that each slide names
  // below, which sets the 28 by 21 cm landscape size.
  std::string body(kMaster);
  body += "<office:body><office:presentation>\n";
  // Each string serves as both the slide's name and its text. The input test compares the reported
  // part names with these two, in this order.
  for (std::string_view slide : {"Un", "Deux"}) {
    body += "<draw:page draw:name=\"";
    body += slide;
    body += "\" draw:master-page-name=\"Standard\"><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" "
            "svg:width=\"20cm\" svg:height=\"4cm\"><draw:text-box><text:p>";
    body += slide;
    body += "</text:p></draw:text-box></draw:frame></draw:page>\n";
  }
  body += "</office:presentation></office:body>";
  return put(dir, name, document("presentation", body));
}

std::string placeholder_slides(const fs::path& dir, std::string_view name) {
  // kMaster isn't reused because its dp1 has no fill, while this dp1 paints the background
  // #2a6f4e, the same bytes as kSlideGreen: change both together. The first slide's frames repeat
  // the positions and sizes of layout AL1T1, and their text boxes are empty.
  std::string body = R"(<office:styles>
 <style:presentation-page-layout style:name="AL1T1">
  <presentation:placeholder presentation:object="title" svg:x="2cm" svg:y="1.5cm" svg:width="24cm" svg:height="3cm"/>
  <presentation:placeholder presentation:object="outline" svg:x="2cm" svg:y="5.5cm" svg:width="24cm" svg:height="13cm"/>
 </style:presentation-page-layout>
</office:styles>
<office:automatic-styles>
 <style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0cm"
  fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="28cm"
  fo:page-height="21cm" style:print-orientation="landscape"/></style:page-layout>
 <style:style style:name="dp1" style:family="drawing-page"><style:drawing-page-properties
  draw:fill="solid" draw:fill-color="#2a6f4e" presentation:background-visible="true"/></style:style>
 <style:style style:name="pr1" style:family="presentation"><style:graphic-properties
  draw:stroke="none" draw:fill="none"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="PM1"/></office:master-styles>
<office:body><office:presentation>
<draw:page draw:name="Titre" draw:style-name="dp1" draw:master-page-name="Standard" presentation:presentation-page-layout-name="AL1T1">
 <draw:frame presentation:style-name="pr1" draw:layer="layout" presentation:class="title" presentation:placeholder="true"
  svg:x="2cm" svg:y="1.5cm" svg:width="24cm" svg:height="3cm"><draw:text-box/></draw:frame>
 <draw:frame presentation:style-name="pr1" draw:layer="layout" presentation:class="outline" presentation:placeholder="true"
  svg:x="2cm" svg:y="5.5cm" svg:width="24cm" svg:height="13cm"><draw:text-box/></draw:frame>
</draw:page>
<draw:page draw:name="Texte" draw:style-name="dp1" draw:master-page-name="Standard">
 <draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="4cm"><draw:text-box><text:p>Deux mots</text:p></draw:text-box></draw:frame>
</draw:page>
</office:presentation></office:body>)";
  return put(dir, name, document("presentation", body));
}

std::string drawing(const fs::path& dir, std::string_view name) {
  std::string body(kMaster);
  // The header gives this rectangle again in twips (2 cm is 2 × 1440 / 2.54, about 1134), so a
  // change of geometry here must be made there too. Its red fill and missing stroke come from gr1
  // in kMaster.
  body += R"(<office:body><office:drawing>
<draw:page draw:name="page1" draw:master-page-name="Standard"><draw:rect draw:style-name="gr1"
 svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="10cm"/></draw:page>
</office:drawing></office:body>)";
  return put(dir, name, document("graphics", body));
}

}  // namespace ulvo::engine::fixtures
