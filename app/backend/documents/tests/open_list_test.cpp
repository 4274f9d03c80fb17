// What the back end keeps of the open documents: the modified state and the end of each
// engine as its events report them, paths after a save under a new name, and what is left
// to show and to save.
#include <gtest/gtest.h>

#include "app/backend/documents/open_list.hpp"

namespace ulvo::documents {
namespace {

using nlohmann::json;

// The description has read_only set and a lock holder, so a test can see whether saved_as clears
// both. Its type is text, which unsaved() keeps.
json office(std::uint64_t doc, const std::string& path) {
  return {{"doc", doc}, {"path", path}, {"type", "text"}, {"read_only", true}, {"locked_by", {{"user", "x"}}}};
}
// The payload joins a command and its value with an equals sign, so a case can vary either one.
json state(std::uint64_t doc, const std::string& payload) {
  return {{"doc", doc}, {"event", "callback"}, {"type", 8}, {"name", "state_changed"}, {"payload", payload}};
}
json exited(std::uint64_t doc) { return {{"doc", doc}, {"event", "engine_exited"}}; }

// Keeps the order of the list, so comparing the result checks the order of the documents as well
// as which ones are there.
std::vector<std::uint64_t> ids(const std::vector<OpenDocument>& docs) {
  std::vector<std::uint64_t> out;
  for (const auto& d : docs) out.push_back(d.doc());
  return out;
}

TEST(OpenDocuments, ModifiedStateFollowsTheLastReportOfTheEngine) {
  struct Case {
    const char* what;
    std::vector<json> events;
    bool modified;
  };
  const Case cases[] = {
      {"nothing reported", {}, false},
      {"changed", {state(1, ".uno:ModifiedStatus=true")}, true},
      {"changed then saved", {state(1, ".uno:ModifiedStatus=true"), state(1, ".uno:ModifiedStatus=false")}, false},
      {"saved then changed again",
       {state(1, ".uno:ModifiedStatus=false"), state(1, ".uno:ModifiedStatus=true")},
       true},
      {"another command's state", {state(1, ".uno:Bold=true"), state(1, ".uno:ModifiedStatusX=true")}, false},
      {"another document's change", {state(2, ".uno:ModifiedStatus=true")}, false},
      {"another callback with the same text",
       {{{"doc", 1}, {"event", "callback"}, {"type", 0}, {"name", "invalidate_tiles"}, {"payload", ".uno:ModifiedStatus=true"}}},
       false},
      {"not an object, no doc, a payload that is no text",
       {json::array(), {{"event", "callback"}, {"name", "state_changed"}, {"payload", ".uno:ModifiedStatus=true"}},
        {{"doc", 1}, {"event", "callback"}, {"name", "state_changed"}, {"payload", 1}}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh list for each case, so a modified state reported in one cannot carry over into the
    // next.
    OpenDocuments open;
    open.opened(office(1, "/d/a.odt"));
    for (const auto& e : c.events) open.observe(e);
    auto docs = open.open();
    // A report about document 2, which was not opened, must not add an entry. The test ends here
    // on any other size, since docs[0] is read next.
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].modified, c.modified);
    EXPECT_EQ(open.unsaved().size(), c.modified ? 1u : 0u);
  }
}

TEST(OpenDocuments, OpenInOpeningOrderWithoutClosedOrEndedDocumentsAndUnsavedWithoutPdfFiles) {
  OpenDocuments open;
  open.opened(office(3, "/d/c.odt"));
  open.opened({{"doc", 1}, {"path", "/d/a.pdf"}, {"type", "pdf"}});
  open.opened(office(2, "/d/b.odt"));
  open.opened(office(4, "/d/e.odt"));
  open.opened(json::array());                  // not a description
  open.opened({{"path", "/d/sans-id.odt"}});  // no id
  // Marks all four as modified, the PDF file 1 included, so its absence from unsaved() below can
  // only come from its type.
  for (std::uint64_t doc : {1, 2, 3, 4}) open.observe(state(doc, ".uno:ModifiedStatus=true"));
  // The order 3, 1, 2, 4 differs from the order of the ids, so a list sorted by id would fail.
  EXPECT_EQ(ids(open.open()), (std::vector<std::uint64_t>{3, 1, 2, 4}));
  EXPECT_EQ(ids(open.unsaved()), (std::vector<std::uint64_t>{3, 2, 4}));

  open.observe(exited(2));  // its engine ended: nothing left to show or to save
  open.closed(4);
  // Id 9 was never opened: closing it must leave the others in place.
  open.closed(9);
  EXPECT_EQ(ids(open.open()), (std::vector<std::uint64_t>{3, 1}));
  EXPECT_EQ(ids(open.unsaved()), (std::vector<std::uint64_t>{3}));

  // Opened again under the same id: the new description, unmodified, at the end.
  open.opened(office(3, "/d/c2.odt"));
  EXPECT_EQ(ids(open.open()), (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(open.open()[1].path(), "/d/c2.odt");
  // The change reported for 3 before it was reopened no longer counts; document 1 is still open
  // but is a PDF file.
  EXPECT_TRUE(open.unsaved().empty());
}

TEST(OpenDocuments, SaveUnderANewNameMovesThePathAndClearsReadOnlyAndTheLock) {
  OpenDocuments open;
  open.opened(office(1, "/d/a.odt"));
  open.opened(office(2, "/d/b.odt"));
  open.saved_as(1, "/e/copie.docx");
  auto docs = open.open();
  EXPECT_EQ(docs[0].path(), "/e/copie.docx");
  EXPECT_EQ(docs[0].info["read_only"], false);
  EXPECT_TRUE(docs[0].info["locked_by"].is_null());
  // Compares the whole description of document 2, so a saved_as that touched more than document 1
  // would show.
  EXPECT_EQ(docs[1].info, office(2, "/d/b.odt"));
  EXPECT_EQ(page_record(docs[0]), json({{"info", docs[0].info}, {"modified", false}}));
}

}  // namespace
}  // namespace ulvo::documents
