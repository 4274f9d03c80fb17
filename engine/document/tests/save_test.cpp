// "save", "save_as_location" and "save_in_place" on real documents: formats, lock files,
// protected copies, the modified state after a failed save, and saving onto full and
// read-only disks.
#include <filesystem>
#include <tuple>

#include "common/process.hpp"
#include "common/testing/small_disk.hpp"
#include "engine/document/files.hpp"
#include "engine/document/tests/lo_support.hpp"

namespace ulvo::engine::doctest {
namespace {

namespace fs = std::filesystem;
using DocumentSave = LoTest;

// Gives the tool's output, or an empty string when it cannot be run or exits with an error. The
// caller's search for the page count then fails instead of the helper throwing.
std::string pdfinfo(const std::string& path) {
  SpawnOptions options;
  options.argv = {"pdfinfo", path};
  CaptureOptions capture;
  capture.time_limit = 60s;
  auto run = run_capture(options, capture);
  if (!run || !run->status.success()) return "";
  return run->out;
}

TEST_F(DocumentSave, SaveToPdf) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::text_document(dir.path()))), "");
  std::string pdf = dir / "export.pdf";
  json reply = ask(*engine, {{"cmd", "save"}, {"path", pdf}, {"format", "pdf"}});
  ASSERT_EQ(error_of(reply), "");
  EXPECT_EQ(reply["path"], pdf);
  std::string info = pdfinfo(pdf);
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;

  EXPECT_EQ(error_of(ask(*engine, {{"cmd", "save"}})), "champ path manquant");
  // A folder that is a plain file cannot hold the copy.
  fixtures::write_file(dir / "fichier", "x");
  std::string refused = error_of(ask(*engine, {{"cmd", "save"}, {"path", dir / "fichier/x.pdf"},
                                               {"format", "pdf"}}));
  EXPECT_EQ(refused, dir / "fichier/x.pdf" + " : un élément du chemin n'est pas un dossier");
}

// The first engine stays alive to the end of the test, because the second one must find its lock
// on the target still in place.
TEST_F(DocumentSave, SaveAsLocationMovesTheLock) {
  std::string source = fixtures::text_document(dir.path(), "Rapport.fodt");
  std::string target = dir / "Rapport final.docx";
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, source)), "");
  // Checked before the save; otherwise the missing source lock afterwards would prove nothing.
  ASSERT_TRUE(lock_owner(source)) << "LibreOffice locks the document it opens";

  json reply = ask(*engine, {{"cmd", "save_as_location"}, {"path", target}});
  ASSERT_EQ(error_of(reply), "");
  EXPECT_EQ(reply["path"], target);
  // The old lock must go, or the source would look open to others although the engine now works on
  // the target.
  EXPECT_FALSE(fs::exists(*lock_file(source)));
  auto owner = lock_owner(target);
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->profile + "/", *file_url(engine->profile()) + "/");

  // Another engine sees the copy as locked by the first one.
  auto other = start_engine();
  ASSERT_TRUE(other);
  json copy = load(*other, target);
  // A foreign lock does not make a load fail: the document opens read-only and the reply names the
  // profile that holds the lock.
  ASSERT_EQ(error_of(copy), "");
  EXPECT_EQ(copy.value("type", ""), "text");
  EXPECT_EQ(copy.value("parts", 0), 3);
  EXPECT_EQ(copy["read_only"], true);
  EXPECT_EQ(copy["locked_by"]["profile"], owner->profile);
}

// Each case is tried on the same open document, so a refusal must leave the engine able to take
// the next request. The last one, whose lock belongs to this engine, has to succeed after all the
// refusals.
TEST_F(DocumentSave, SaveAsLocationRefusals) {
  std::string source = fixtures::text_document(dir.path());
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, source)), "");
  std::string own_profile = *file_url(engine->profile());
  // A lock this engine left (a copy of the one LibreOffice made for the open document)
  // lets the save go on.
  std::string mine = dir / "Mien.odt";
  fixtures::write_file(*lock_file(mine), fixtures::read_file(*lock_file(source)));
  auto locked = [&](const std::string& name, const std::string& user, const std::string& profile) {
    std::string path = dir / name;
    fixtures::write_file(*lock_file(path), "x," + user + ",poste," + "hier," + profile + ";\n");
    return path;
  };
  // An empty error means the save must work. The neighbour's profile is this engine's own path
  // plus "-voisin/", so comparing only the beginning of the paths would wrongly take that lock for
  // our own.
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {locked("Martine.docx", "martine", "file:///home/martine/profil/"),
       "« Martine.docx » est déjà ouvert (martine) : fermez-le d'abord ou choisissez un autre nom."},
      {locked("Anonyme.odt", "", "file:///home/x/"),
       "« Anonyme.odt » est déjà ouvert (un autre utilisateur) : fermez-le d'abord ou choisissez "
       "un autre nom."},
      // A sibling engine's profile counts as foreign here.
      {locked("Voisin.odt", "moi", own_profile + "-voisin/"),
       "« Voisin.odt » est déjà ouvert (moi) : fermez-le d'abord ou choisissez un autre nom."},
      {dir / "page.html", "format non pris en charge : " + (dir / "page.html")},
      {dir / "SANS_EXTENSION", "format non pris en charge : " + (dir / "SANS_EXTENSION")},
      {mine, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(error_of(ask(*engine, {{"cmd", "save_as_location"}, {"path", c.path}})), c.error);
    // The file must exist exactly when no error is expected: a refusal comes before anything is
    // written at the target.
    EXPECT_EQ(fs::exists(c.path), c.error.empty());
  }
  EXPECT_EQ(error_of(ask(*engine, {{"cmd", "save_as_location"}})), "champ path manquant");
}

// Modified-state values LibreOffice reported since message `from`, in order.
std::vector<std::string> modified_states(EngineProcess& engine, std::size_t from) {
  // `from` is an index into the engine's message list, so a caller notes the list's size before an
  // action and sees only what arrived after it. Replies and other callbacks lack the name or the
  // prefix and are skipped.
  std::vector<std::string> states;
  auto messages = engine.messages();
  for (std::size_t i = from; i < messages.size(); ++i) {
    const json& m = messages[i].value;
    std::string payload = m.value("payload", "");
    if (m.value("name", "") == "state_changed" && payload.rfind(".uno:ModifiedStatus=", 0) == 0) {
      // 20 is the length of ".uno:ModifiedStatus=", which leaves just "true" or "false".
      states.push_back(payload.substr(20));
    }
  }
  return states;
}

TEST_F(DocumentSave, FailedSaveAsKeepsTheDocumentModified) {
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, fixtures::text_document(dir.path()))), "");
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "text"}, {"text", "Changé "}})), "");
  ASSERT_TRUE(wait_callback(*engine, "state_changed", ".uno:ModifiedStatus=true"));

  std::size_t from = engine->messages().size();
  fixtures::write_file(dir / "fichier", "x");
  std::string target = dir / "fichier/copie.odt";
  EXPECT_EQ(error_of(ask(*engine, {{"cmd", "save_as_location"}, {"path", target}})),
            target + " : un élément du chemin n'est pas un dossier");
  // Closing must still ask about the changes: the document is not left unmodified. (This
  // LibreOffice ignores ".uno:ModifiedStatus" from LibreOfficeKit, so neither the clearing
  // nor the setting back shows; what counts is the state after the failure.)
  auto after = modified_states(*engine, from);
  EXPECT_TRUE(after.empty() || after.back() == "true") << after.size();

  // A save that works leaves it unmodified.
  ASSERT_EQ(error_of(ask(*engine, {{"cmd", "save_as_location"}, {"path", dir / "copie.odt"}})), "");
  EXPECT_TRUE(wait_callback(*engine, "state_changed", ".uno:ModifiedStatus=false"));
}

// The inner block ends the first engine before the second starts, so the text read at the end can
// only come from the file on disk.
TEST_F(DocumentSave, SaveInPlaceSeenByASecondEngine) {
  std::string path = fixtures::text_document(dir.path(), "EnPlace.fodt");
  {
    auto engine = start_engine();
    ASSERT_TRUE(engine);
    ASSERT_EQ(error_of(load(*engine, path)), "");
    ASSERT_EQ(error_of(ask(*engine, {{"cmd", "text"}, {"text", "Enregistré "}})), "");
    ASSERT_TRUE(wait_callback(*engine, "state_changed", ".uno:ModifiedStatus=true"));
    // Each request gets its own answer, under its own id.
    for (int id : {41, 42}) {
      // Compares the whole reply, so an extra field fails as much as a wrong id. The second
      // request also shows that saving again with no new edit still succeeds.
      Message reply = call(*engine, {{"cmd", "save_in_place"}, {"id", id}});
      EXPECT_EQ(reply.value, (json{{"id", id}, {"ok", true}}));
    }
  }
  auto other = start_engine();
  ASSERT_TRUE(other);
  // The load must not depend on whether the first engine removed its lock when it ended.
  ASSERT_EQ(error_of(load(*other, path, {{"ignore_lock", true}})), "");
  // The text was typed at the start of the document, so it must come right before the fixture's
  // first words.
  EXPECT_EQ(document_text(*other).rfind("Enregistré Bonjour le monde", 0), 0u);
}

// The "error" callbacks the engine passed on since message `from`.
std::vector<std::string> error_notices(EngineProcess& engine, std::size_t from) {
  std::vector<std::string> notices;
  auto messages = engine.messages();
  for (std::size_t i = from; i < messages.size(); ++i) {
    if (messages[i].value.value("name", "") == "error") notices.push_back(messages[i].value.value("payload", ""));
  }
  return notices;
}

// Saving in place onto a full disk fails with the file's path and the cause in French, as
// the one message about it; the lock LibreOffice removes meanwhile is put back, so another
// user still sees the document as taken. With room again the save works, and closing the
// document removes the lock as usual. For a .docx LibreOffice's error names the lack of
// space; for an .odt it reports a general error and the cause comes from the disk.
TEST_F(DocumentSave, SaveInPlaceOntoAFullDiskKeepsTheLockAndSaysWhy) {
  ulvo::testing::SmallDisk disk(2048);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  std::string source = fixtures::text_document(dir.path());
  for (const char* format : {"docx", "odt"}) {
    SCOPED_TRACE(format);
    std::string path = disk / (std::string("lettre.") + format);
    convert(source, path, format);
    auto engine = start_engine();
    ASSERT_TRUE(engine);
    ASSERT_EQ(error_of(load(*engine, path)), "");
    auto owner = lock_owner(path);
    ASSERT_TRUE(owner) << "LibreOffice locks the document it opens";
    ASSERT_EQ(error_of(ask(*engine, {{"cmd", "text"}, {"text", "Changé "}})), "");
    ASSERT_TRUE(wait_callback(*engine, "state_changed", ".uno:ModifiedStatus=true"));

    ASSERT_TRUE(disk.fill());
    std::size_t from = engine->messages().size();
    EXPECT_EQ(error_of(ask(*engine, {{"cmd", "save_in_place"}})), path + " : plus de place sur le disque");
    // Callbacks LibreOffice queued before the select-all's result have been passed on by then.
    EXPECT_NE(document_text(*engine), "");
    EXPECT_EQ(error_notices(*engine, from), std::vector<std::string>{});
    EXPECT_EQ(lock_owner(path), owner);
    auto other = start_engine();
    ASSERT_TRUE(other);
    json seen = load(*other, path);
    ASSERT_EQ(error_of(seen), "");
    EXPECT_EQ(seen["read_only"], true);
    EXPECT_EQ(seen["locked_by"], to_json(*owner));
    other.reset();

    disk.empty();
    EXPECT_EQ(error_of(ask(*engine, {{"cmd", "save_in_place"}})), "");
    // A save that works may have the office write its lock anew, with the time of the save.
    auto after = lock_owner(path);
    ASSERT_TRUE(after);
    EXPECT_EQ(std::tie(after->user, after->host, after->profile), std::tie(owner->user, owner->host, owner->profile));
    ask(*engine, {{"cmd", "quit"}});
    ASSERT_TRUE(engine->wait_exit(60s));
    EXPECT_FALSE(lock_present(path));

    auto reader = start_engine();
    ASSERT_TRUE(reader);
    ASSERT_EQ(error_of(load(*reader, path)), "");
    EXPECT_EQ(document_text(*reader).rfind("Changé Bonjour le monde", 0), 0u);
    reader.reset();
    fs::remove(path);
  }
}

// A copy or an export onto a full or read-only disk says where and why, and leaves no lock
// for the file it did not write; the document keeps its own lock.
TEST_F(DocumentSave, CopiesOntoFullAndReadOnlyDisks) {
  ulvo::testing::SmallDisk disk(1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  std::string source = fixtures::text_document(dir.path());
  auto engine = start_engine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(error_of(load(*engine, source)), "");
  ASSERT_TRUE(disk.fill());
  std::size_t from = engine->messages().size();
  struct Case {
    json request;
    std::string error;
  } full[] = {
      {{{"cmd", "save_as_location"}, {"path", disk / "copie.docx"}}, disk / "copie.docx" + " : plus de place sur le disque"},
      {{{"cmd", "save_as_location"}, {"path", disk / "copie.odt"}}, disk / "copie.odt" + " : plus de place sur le disque"},
      {{{"cmd", "save"}, {"path", disk / "copie.pdf"}, {"format", "pdf"}}, disk / "copie.pdf" + " : plus de place sur le disque"},
  };
  for (const auto& c : full) {
    SCOPED_TRACE(c.request.dump());
    EXPECT_EQ(error_of(ask(*engine, c.request)), c.error);
  }
  disk.empty();
  ASSERT_TRUE(disk.make_read_only());
  EXPECT_EQ(error_of(ask(*engine, {{"cmd", "save_as_location"}, {"path", disk / "copie.docx"}})),
            disk / "copie.docx" + " : le disque est en lecture seule");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(disk.path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{});
  EXPECT_TRUE(lock_owner(source));
  // A folder that is a plain file: LibreOffice reports it, after the call, as a file that
  // does not exist; the failure says what it is, and is the only message.
  fixtures::write_file(dir / "fichier", "x");
  EXPECT_EQ(error_of(ask(*engine, {{"cmd", "save_as_location"}, {"path", dir / "fichier/copie.odt"}})),
            dir / "fichier/copie.odt" + " : un élément du chemin n'est pas un dossier");
  EXPECT_NE(document_text(*engine), "");
  EXPECT_EQ(error_notices(*engine, from), std::vector<std::string>{});
}

// The 17 save-as targets, each from a document of its kind. On this LibreOffice the flat
// drawing format fails through LibreOfficeKit.
TEST_F(DocumentSave, EverySaveAsExtension) {
  struct Target {
    const char* extension;
    std::string_view magic;  // first bytes of the file written; empty: the save fails
  };
  constexpr std::string_view zip = "PK\x03\x04";
  constexpr std::string_view ole = "\xD0\xCF\x11\xE0";
  struct Source {
    std::string (*make)(const fs::path&, std::string_view);
    const char* name;
    std::vector<Target> targets;
  } sources[] = {
      {fixtures::text_document, "t.fodt",
       {{"odt", zip}, {"doc", ole}, {"docx", zip}, {"docm", zip}, {"rtf", "{\\rtf"},
        {"txt", "Bonjour le monde"}}},
      {fixtures::spreadsheet, "c.fods",
       {{"ods", zip}, {"xls", ole}, {"xlsx", zip}, {"xlsm", zip}, {"csv", "1,2\n3,4"}}},
      {fixtures::presentation, "p.fodp", {{"odp", zip}, {"ppt", ole}, {"pptx", zip}, {"pptm", zip}}},
      {fixtures::drawing, "d.fodg", {{"odg", zip}, {"fodg", ""}}},
  };
  int count = 0;
  for (const auto& source : sources) {
    auto engine = start_engine();
    ASSERT_TRUE(engine);
    ASSERT_EQ(error_of(load(*engine, source.make(dir.path(), source.name))), "");
    for (const auto& target : source.targets) {
      ++count;
      std::string path = dir / (std::string("copie.") + target.extension);
      SCOPED_TRACE(path);
      std::string error = error_of(ask(*engine, {{"cmd", "save_as_location"}, {"path", path}}));
      if (target.magic.empty()) {
        EXPECT_EQ(error, path + " : le fichier n'a pas pu être écrit");
        continue;
      }
      ASSERT_EQ(error, "");
      std::string bytes = fixtures::read_file(path);
      std::size_t skip = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;  // a text file's BOM
      EXPECT_EQ(bytes.substr(skip, target.magic.size()), target.magic);
    }
  }
  EXPECT_EQ(count, 17);
}

// A copy of a document opened with a password keeps the password, or is refused.
TEST_F(DocumentSave, ProtectedSaveAsKeepsThePassword) {
  struct Target {
    const char* extension;
    // protected_copy needs the password to open, open_copy is written without protection, and
    // refused gives an error and no file.
    enum { protected_copy, open_copy, refused } outcome;
  };
  struct Source {
    std::string (*make)(const fs::path&, std::string_view);
    const char* name;
    // The export filter used to write the protected source, one for each kind of document.
    const char* filter;
    std::vector<Target> targets;
  } sources[] = {
      {fixtures::text_document, "t.fodt", "writer8",
       {{"odt", Target::protected_copy}, {"docx", Target::refused}, {"doc", Target::refused},
        {"rtf", Target::refused}, {"txt", Target::refused}}},
      {fixtures::spreadsheet, "c.fods", "calc8",
       {{"ods", Target::protected_copy}, {"xls", Target::protected_copy},
        {"xlsx", Target::refused}, {"csv", Target::open_copy}}},
      {fixtures::presentation, "p.fodp", "impress8",
       {{"odp", Target::protected_copy}, {"pptx", Target::refused}}},
      {fixtures::drawing, "d.fodg", "draw8",
       {{"odg", Target::protected_copy}, {"fodg", Target::refused}}},
  };
  for (const auto& source : sources) {
    std::string locked = dir / (std::string("protege-") + source.name + ".bin");
    // The fixture is first written in the clear, then turned into a protected file, which is the
    // one the engine opens.
    protect(source.make(dir.path(), source.name), locked, source.filter, "mot2passe");
    auto engine = start_engine();
    ASSERT_TRUE(engine);
    ASSERT_EQ(error_of(load(*engine, locked, {{"password", "mot2passe"}})), "");
    for (const auto& target : source.targets) {
      // The source's extension stays in the name, as in "copie-t.fodt.odt", which keeps targets of
      // different sources apart. The last extension is the one that decides the format.
      std::string name = std::string("copie-") + source.name + "." + target.extension;
      std::string path = dir / name;
      SCOPED_TRACE(path);
      std::string error = error_of(ask(*engine, {{"cmd", "save_as_location"}, {"path", path}}));
      if (target.outcome == Target::refused) {
        EXPECT_EQ(error, "« " + name + " » ne peut pas être protégé par mot de passe au format " +
                             target.extension +
                             " : choisissez un autre format pour garder la protection.");
        // The refusal has to come before writing, or an unprotected copy could be left on disk.
        EXPECT_FALSE(fs::exists(path));
        continue;
      }
      ASSERT_EQ(error, "");
      // A fresh engine for each copy: it has no document loaded and has never been given the
      // password.
      auto reader = start_engine();
      ASSERT_TRUE(reader);
      if (target.outcome == Target::open_copy) {
        EXPECT_EQ(error_of(load(*reader, path)), "");
        continue;
      }
      // The order matters: the first load proves that the copy is protected, and the second that
      // the password is unchanged. It also needs the refused load to leave the reader without a
      // document.
      EXPECT_EQ(error_of(load(*reader, path)), "mot de passe requis");
      EXPECT_EQ(error_of(load(*reader, path, {{"password", "mot2passe"}})), "");
    }
  }
}

}  // namespace
}  // namespace ulvo::engine::doctest
