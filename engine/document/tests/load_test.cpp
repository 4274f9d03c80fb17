// "load" and "info" on real documents of every kind, comma-separated files, passwords and
// lock files.
#include <sys/stat.h>

#include <filesystem>

#include "engine/document/files.hpp"
#include "engine/document/tests/lo_support.hpp"

namespace ulvo::engine::doctest {
namespace {

using DocumentLoad = LoTest;

namespace fs = std::filesystem;

// One row per kind of document: make writes the fixture under the name in file and returns its
// path, and the other fields are what the engine must report for it.
struct Kind {
  const char* name;
  std::string (*make)(const fs::path&, std::string_view);
  const char* file;
  const char* type;
  std::vector<std::string> part_names;  // empty: only the count is checked
  int parts;
};

// For the text, parts counts pages; its names are not compared, but part_names must still hold
// three entries.
const Kind kKinds[] = {
    {"text", fixtures::text_document, "texte.fodt", "text", {}, 3},
    {"spreadsheet", fixtures::spreadsheet, "calcul.fods", "spreadsheet", {"Feuille1", "Feuille2"}, 2},
    {"presentation", fixtures::presentation, "diapos.fodp", "presentation", {"Un", "Deux"}, 2},
    {"drawing", fixtures::drawing, "dessin.fodg", "drawing", {}, 1},
};

// Copies in other formats may name their parts on their own.
void expect_description(const json& info, const Kind& kind, const std::string& origin,
                        bool names_kept = true) {
  // The checks below fail on the same lines for every caller, so the trace tells which document
  // and which reply was being described.
  SCOPED_TRACE(std::string(kind.name) + " from " + origin);
  EXPECT_EQ(info.value("type", ""), kind.type);
  // The default -1 is a value no row expects, so a missing key fails instead of passing for a real
  // count or index.
  EXPECT_EQ(info.value("parts", -1), kind.parts);
  EXPECT_EQ(info.value("part", -1), 0);
  ASSERT_TRUE(info["part_names"].is_array());
  EXPECT_EQ(info["part_names"].size(), static_cast<std::size_t>(kind.parts));
  if (names_kept && !kind.part_names.empty()) {
    EXPECT_EQ(info["part_names"], json(kind.part_names));
  }
  EXPECT_GT(info.value("width", 0), 0);
  EXPECT_GT(info.value("height", 0), 0);
  std::string type = kind.type;
  // Checked both ways: the key must be there for its own kind and absent for the others.
  EXPECT_EQ(info.contains("pages"), type == "text");
  EXPECT_EQ(info.contains("part_hashes"), type == "presentation");
  if (type == "text") {
    // One rectangle per page: "x, y, w, h; x, y, w, h; ..."
    std::string pages = info.value("pages", "");
    // Separators stand between rectangles only, so the three pages of the text give two
    // semicolons.
    EXPECT_EQ(std::count(pages.begin(), pages.end(), ';'), kind.parts - 1) << pages;
  }
  if (type == "presentation") {
    // The size is asserted first because the next line indexes both entries; the two slides
    // differ, so their hashes must too.
    ASSERT_EQ(info["part_hashes"].size(), 2u);
    EXPECT_NE(info["part_hashes"][0], info["part_hashes"][1]);
  }
}

TEST_F(DocumentLoad, LoadAndInfoDescribeEveryKind) {
  for (const auto& kind : kKinds) {
    // A fresh engine for each kind, since an engine that holds a document refuses another load.
    auto engine = start_engine();
    ASSERT_TRUE(engine);
    std::string path = kind.make(dir.path(), kind.file);
    json loaded = load(*engine, path);
    ASSERT_EQ(error_of(loaded), "") << kind.name;
    expect_description(loaded, kind, "load");
    EXPECT_EQ(loaded["read_only"], false);
    EXPECT_EQ(loaded["locked_by"], nullptr);

    json info = ask(*engine, {{"cmd", "info"}});
    expect_description(info, kind, "info");
    // How the file was opened is told in the reply to "load" only; "info" describes the document
    // alone.
    EXPECT_FALSE(info.contains("read_only"));
    EXPECT_FALSE(info.contains("locked_by"));

    // One document per engine: a second load is refused and the first stays.
    EXPECT_EQ(error_of(load(*engine, path)), "un document est déjà chargé dans ce moteur");
    EXPECT_EQ(ask(*engine, {{"cmd", "info"}}).value("type", ""), kind.type);
  }
}

TEST_F(DocumentLoad, LoadsOfficeOpenXmlCopies) {
  struct Derived {
    // Refers to a row of kKinds, so a converted copy is held to the same type, part count and page
    // rules as its source.
    const Kind& kind;
    const char* source;
    const char* target;
    const char* format;
  } cases[] = {
      {kKinds[0], "t.fodt", "t.docx", "docx"},
      {kKinds[1], "c.fods", "c.xlsx", "xlsx"},
      {kKinds[2], "p.fodp", "p.pptx", "pptx"},
  };
  for (const auto& c : cases) {
    std::string source = c.kind.make(dir.path(), c.source);
    // The conversion runs in an engine of its own, which keeps the one below free for its single
    // load. If it fails, the test still goes on to the load, which then reports the missing copy.
    convert(source, dir / c.target, c.format);
    auto engine = start_engine();
    ASSERT_TRUE(engine);
    json loaded = load(*engine, dir / c.target);
    ASSERT_EQ(error_of(loaded), "") << c.target;
    expect_description(loaded, c.kind, c.target, false);
  }
}

TEST_F(DocumentLoad, SplitsCommaSeparatedFiles) {
  // A file far beyond the 64 KiB the guess reads, cut inside a two-byte character there.
  std::string big = "x|y\n";
  while (big.size() < kCsvSniffBytes + 10000) big += "\xC3\xA9t\xC3\xA9|\xC3\xA9t\xC3\xA9\n";
  // The expected line shows which separator was chosen: "nom;ville;âge" becomes three cells joined
  // by TABs, while a wrong guess would leave the semicolons in the text. The other cases add an
  // upper-case extension with CRLF line ends, a large file, and a single cell of 5000 letters
  // without any separator.
  struct Case {
    const char* name;
    std::string bytes;
    std::string first_line;  // of the sheet's text, cells separated by TAB
  } cases[] = {
      {"points-virgules.csv", "nom;ville;âge\nDupont;Paris;41\n", "nom\tville\tâge"},
      {"barres.CSV", "a|b|c\r\n1|2|3\r\n", "a\tb\tc"},
      {"grand.csv", big, "x\ty"},
      {"seul.csv", std::string(5000, 'z'), std::string(5000, 'z')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::write_file(dir.path() / c.name, c.bytes);
    auto engine = start_engine();
    ASSERT_TRUE(engine);
    json loaded = load(*engine, dir / c.name);
    ASSERT_EQ(error_of(loaded), "");
    EXPECT_EQ(loaded.value("type", ""), "spreadsheet");
    std::string text = document_text(*engine);
    // Text without a line end gives npos, and substr then keeps all of it.
    std::string first = text.substr(0, text.find('\n'));
    // Compared inside EXPECT_TRUE so that a failure prints 80 bytes, not the 5000 of the longest
    // case twice.
    EXPECT_TRUE(first == c.first_line) << first.substr(0, 80);
  }
}

TEST_F(DocumentLoad, PasswordRequiredWrongRight) {
  std::string plain = fixtures::text_document(dir.path());
  std::string locked = dir / "protege.odt";
  protect(plain, locked, "writer8", "s3cret");

  auto engine = start_engine();
  ASSERT_TRUE(engine);
  // All steps share one engine, which works because a refused load leaves no document behind. The
  // right password must stay last: after it, any further load would be refused for another reason.
  // A wrong password gives two events, first with a password provided and then without one.
  struct Step {
    json password;  // null: no "password" key
    std::string error;
    std::vector<bool> provided;  // the "password_requested" events of this load
  } steps[] = {
      {nullptr, "mot de passe requis", {false}},
      {"", "mot de passe requis", {false}},
      {"faux", "mot de passe incorrect", {true, false}},
      {"s3cret", "", {true}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.password.dump());
    json extra = json::object();
    // The key is left out for null and sent for "", two different requests that must end in the
    // same error.
    if (!step.password.is_null()) extra["password"] = step.password;
    json reply = load(*engine, locked, extra);
    EXPECT_EQ(error_of(reply), step.error);
    std::vector<bool> provided;
    // A zero wait takes only events that have already come. Emptying the queue at each step keeps
    // the events of one load out of the next step's list.
    while (auto event = engine->wait_event("password_requested", 0ms)) {
      provided.push_back(event->value.value("provided", false));
    }
    EXPECT_EQ(provided, step.provided);
  }
  // The page count and a known word show that the content was really decrypted, not just that the
  // load was accepted.
  EXPECT_EQ(ask(*engine, {{"cmd", "info"}}).value("parts", 0), 3);
  EXPECT_NE(document_text(*engine).find(fixtures::kTextWords[0]), std::string::npos);
}

TEST_F(DocumentLoad, LockFilesOwnSiblingAndForeign) {
  fs::path profiles = dir.path() / "profils";
  fs::path own = profiles / "p1";
  fs::create_directories(own);
  std::string own_url = *file_url(own.string());
  std::string root_url = *file_url(profiles.string());
  // The profile URL in the lock decides the outcome. A lock from this engine's profile, with or
  // without the final slash, or from a folder below the root is dropped; one from anywhere else is
  // kept. The root itself does not count as below it, and neither does "profilsX/p1", which shares
  // the root's first letters but is another folder.
  struct Case {
    const char* name;
    std::string profile;
    json ignore_lock;  // null: absent
    // True when the lock must be respected: the document opens read-only and the reply names the
    // lock's owner.
    bool kept;
  } cases[] = {
      {"own profile", own_url + "/", nullptr, false},
      {"own profile without slash", own_url, nullptr, false},
      {"sibling engine", root_url + "/p2/", nullptr, false},
      {"the root itself", root_url + "/", nullptr, true},
      {"name that only begins like the root", root_url + "X/p1", nullptr, true},
      {"another user", "file:///home/autre/profil/", nullptr, true},
      {"another user, ignored", "file:///home/autre/profil/", true, false},
      {"another user, ignore_lock as text", "file:///home/autre/profil/", "true", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that no document or lock is left over from the case before.
    fixtures::TempDir docs;
    std::string doc = fixtures::text_document(docs.path(), "Rapport.fodt");
    std::string lock = *lock_file(doc);
    // The fields are split by commas and closed by a semicolon. The second to the fifth come back
    // as user, host, date and profile in "locked_by"; the first is not reported.
    fixtures::write_file(lock, "Nom,autre,poste7,17.12.2026 09:15," + c.profile + ";\n");

    EngineOptions options;
    options.profile = false;
    // These are the same folders the URLs of the cases are built from; the comparison with the
    // lock depends on that.
    options.env = {{"ULVO_ENGINE_PROFILE", own.string()},
                   {"ULVO_ENGINE_PROFILE_ROOT", profiles.string()}};
    auto engine = start_engine(options);
    ASSERT_TRUE(engine);
    json extra = json::object();
    // Passed on with its JSON type, which matters: the boolean true sets the lock aside, the text
    // "true" does not.
    if (!c.ignore_lock.is_null()) extra["ignore_lock"] = c.ignore_lock;
    json loaded = load(*engine, doc, extra);
    ASSERT_EQ(error_of(loaded), "");
    EXPECT_EQ(loaded["read_only"], c.kept);
    if (c.kept) {
      EXPECT_EQ(loaded["locked_by"], (json{{"user", "autre"}, {"host", "poste7"},
                                           {"date", "17.12.2026 09:15"}, {"profile", c.profile}}));
      // The other user's lock is left as it was.
      EXPECT_NE(fixtures::read_file(lock).find(",autre,poste7,"), std::string::npos);
    } else {
      EXPECT_EQ(loaded["locked_by"], nullptr);
    }
  }
}

TEST_F(DocumentLoad, SpecialLockFilesAndReadOnlyFiles) {
  // LibreOffice would block for ever reading a FIFO or a device in the lock's place: the
  // load is refused at once instead.
  std::string fifo_doc = fixtures::text_document(dir.path(), "fifo.fodt");
  ASSERT_EQ(::mkfifo(lock_file(fifo_doc)->c_str(), 0600), 0);
  std::string device_doc = fixtures::text_document(dir.path(), "zero.fodt");
  // The lock's name is a link here, so the check has to look at what the link leads to: a device
  // that never reaches its end.
  fs::create_symlink("/dev/zero", *lock_file(device_doc));
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {fifo_doc, "« fifo.fodt » ne peut pas être ouvert : son fichier de verrou "
                 "« .~lock.fifo.fodt# » n'est pas un fichier ordinaire."},
      {device_doc, "« zero.fodt » ne peut pas être ouvert : son fichier de verrou "
                   "« .~lock.zero.fodt# » n'est pas un fichier ordinaire."},
  };
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  // Both refusals leave the engine without a document, so the same engine can still load the
  // read-only file below.
  for (const auto& c : cases) EXPECT_EQ(error_of(load(*engine, c.path)), c.error);

  // A file without any write bit is read-only without any lock.
  std::string frozen = fixtures::text_document(dir.path(), "fige.fodt");
  // Done once the fixture has written the file, as the mode takes away its own write access too.
  ASSERT_EQ(::chmod(frozen.c_str(), 0444), 0);
  json loaded = load(*engine, frozen);
  ASSERT_EQ(error_of(loaded), "");
  EXPECT_EQ(loaded["read_only"], true);
  // Read-only because of the file's mode, so there is no owner to name.
  EXPECT_EQ(loaded["locked_by"], nullptr);
}

TEST_F(DocumentLoad, LoadFailures) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  EXPECT_EQ(error_of(ask(*engine, {{"cmd", "load"}})), "champ path manquant");
  EXPECT_EQ(error_of(ask(*engine, {{"cmd", "load"}, {"path", 7}})), "champ path manquant");
  // The explicit length of 4 keeps the NUL inside the path; without it the string would end at
  // "/a". Finding the prefix at position 0 checks how the message starts and leaves the rest open.
  EXPECT_EQ(error_of(ask(*engine, {{"cmd", "load"}, {"path", std::string("/a\0b", 4)}})).rfind(
                "chemin invalide : ", 0),
            0u);
  // The file's path and, in French, why it did not open: LibreOffice's own words
  // ("loadComponentFromURL returned an empty reference") go to the log only.
  std::string docx = dir / "coupé.docx";
  convert(fixtures::text_document(dir.path()), docx, "docx");
  std::string bytes = fixtures::read_file(docx);
  // A docx is a ZIP archive with its directory at the end, so the first half alone can't be opened
  // as one.
  fixtures::write_file(docx, bytes.substr(0, bytes.size() / 2));
  // Marks where the log ends before the load, so that the search below finds only what this load
  // added.
  std::size_t logged = engine->stderr_text().size();
  EXPECT_EQ(error_of(load(*engine, docx)), docx + " : ce document est endommagé ou son format n'est pas reconnu");
  // The log does not travel with the reply, so its text is waited for before the log is searched.
  EXPECT_TRUE(engine->wait_stderr("loadComponentFromURL returned an empty reference"));
  EXPECT_NE(engine->stderr_text().find("ulvo-engine : échec de l'ouverture de " + docx, logged), std::string::npos);
  EXPECT_EQ(error_of(load(*engine, dir / "absent.odt")), dir / "absent.odt" + " : fichier ou dossier introuvable");
  // Still no document, and the engine still loads.
  EXPECT_EQ(error_of(ask(*engine, {{"cmd", "info"}})), "aucun document chargé");
  // This load would be refused if one of the failures above had left a document in the engine.
  EXPECT_EQ(error_of(load(*engine, fixtures::drawing(dir.path()))), "");
}

}  // namespace
}  // namespace ulvo::engine::doctest
