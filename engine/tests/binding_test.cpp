// The loader and the binding, in this process, against the fake office library.
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <future>

#include <gtest/gtest.h>

#include "engine/document/watch.hpp"
#include "engine/handlers.hpp"
#include "engine/lok/lok.hpp"
#include "engine/loop.hpp"
#include "engine/tests/fake_office.hpp"
#include "engine/tests/harness.hpp"

namespace {
namespace protocol = ulvo::protocol;
namespace lok = ulvo::lok;

using namespace ulvo::engine::testing;

// Sets the fake library's variables for one test and removes them afterwards. The test
// program runs no other thread, so changing the environment here is safe.
class Binding : public ::testing::Test {
 protected:
  // Runs even when an ASSERT has ended the test early, so no variable leaks into the next test.
  void TearDown() override {
    for (const char* name : {"FAKE_LOK_REFUSE", "FAKE_LOK_OFFICE_SIZE", "FAKE_LOK_DOCUMENT_SIZE",
                             "FAKE_LOK_MISSING", "FAKE_LOK_ERROR", "FAKE_LOK_TILE_MODE",
                             "ULVO_LOK_ANY_LAYOUT"})
      ::unsetenv(name);
  }
  static void set(const char* name, const char* value) { ::setenv(name, value, 1); }

  // Throws instead of asserting, because ASSERT macros only work in functions that return void.
  // GoogleTest reports the exception as a failure of the running test.
  static lok::Office office(const FakeProgramDir& dir) {
    auto office = lok::Office::init(dir.path(), std::nullopt);
    if (!office) throw std::runtime_error(office.error());
    return std::move(office.value());
  }
  static lok::Document document(const lok::Office& office) {
    auto doc = office.load("file:///tmp/essai.odt", "Language=fr-FR");
    if (!doc) throw std::runtime_error(doc.error());
    return std::move(doc.value());
  }
};

TEST_F(Binding, LoaderFindsOrExplainsTheLibrary) {
  FakeProgramDir merged("libmergedlo.so");
  auto found = lok::Office::init(merged.path(), std::nullopt);
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(found->library_path(), merged.path() + "/libmergedlo.so");

  TempFolder empty;
  auto none = lok::Office::init(empty.path, std::nullopt);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "aucune bibliothèque LibreOffice trouvée");

  // A "libsofficeapp.so" that is no library: its loader message wins when nothing else loads.
  TempFolder broken;
  // A plain text file under a library's name: it exists, so the failure comes from its content and
  // the message is the system loader's own.
  std::ofstream(broken.path + "/libsofficeapp.so") << "pas une bibliothèque";
  auto unloadable = lok::Office::init(broken.path, std::nullopt);
  ASSERT_FALSE(unloadable.ok());
  // rfind from position 0 tests for a prefix. What follows the path is the loader's wording, which
  // differs between systems, so it is not compared.
  EXPECT_EQ(unloadable.error().rfind(broken.path + "/libsofficeapp.so: ", 0), 0u)
      << unloadable.error();

  // ... and the next name is still tried.
  FakeProgramDir both("libmergedlo.so");
  std::ofstream(both.path() + "/libsofficeapp.so") << "pas une bibliothèque";
  auto second = lok::Office::init(both.path(), std::nullopt);
  ASSERT_TRUE(second.ok()) << second.error();
  // The path is that of the good library, so the failure of its neighbour leaves no trace in the
  // result.
  EXPECT_EQ(second->library_path(), both.path() + "/libmergedlo.so");

  FakeProgramDir no_hook("libsofficeapp.so", FakeLibrary::without_hook);
  // This library loads but lacks the entry point, so the error names the function as well as the
  // path.
  auto hookless = lok::Office::init(no_hook.path(), std::nullopt);
  ASSERT_FALSE(hookless.ok());
  EXPECT_EQ(hookless.error().rfind(no_hook.path() + "/libsofficeapp.so: libreofficekit_hook_2 introuvable: ", 0), 0u)
      << hookless.error();

  set("FAKE_LOK_REFUSE", "1");
  // The same directory succeeded at the top of the test, so the refusal comes from the variable
  // alone. Setting it earlier would have spoilt the other cases.
  auto refused = lok::Office::init(merged.path(), std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), merged.path() + "/libmergedlo.so: initialisation de LibreOfficeKit refusée");
}

// Each function table announces its own size in bytes. One that differs from the headers' size is
// refused, at init for the office table and at load for the document table, unless
// ULVO_LOK_ANY_LAYOUT is set.
TEST_F(Binding, TableLayoutsMustMatchTheHeader) {
  FakeProgramDir dir;
  set("FAKE_LOK_OFFICE_SIZE", "224");
  auto refused = lok::Office::init(dir.path(), std::nullopt);
  ASSERT_FALSE(refused.ok());
  // The expected size and version come from the binding's own constants, so the text stays right
  // when the headers change.
  EXPECT_EQ(refused.error(),
            "LibreOfficeKit incompatible (LibreOfficeKitClass : 224 octets annoncés, " +
                std::to_string(lok::sys::office_table_size) + " attendus pour LibreOffice " +
                std::string(lok::sys::target_version()) + ")");
  set("ULVO_LOK_ANY_LAYOUT", "");
  // 224 is still announced here; only the override has changed, and it turns the refusal into a
  // success.
  EXPECT_TRUE(lok::Office::init(dir.path(), std::nullopt).ok());
  ::unsetenv("ULVO_LOK_ANY_LAYOUT");
  ::unsetenv("FAKE_LOK_OFFICE_SIZE");

  // Created once both variables are gone, so this office passes its check and only the document's
  // table is wrong below.
  auto office = Binding::office(dir);
  set("FAKE_LOK_DOCUMENT_SIZE", "8");
  auto doc = office.load("file:///tmp/essai.odt", "");
  ASSERT_FALSE(doc.ok());
  EXPECT_EQ(doc.error(), "LibreOfficeKit incompatible (LibreOfficeKitDocumentClass : 8 octets annoncés, " +
                             std::to_string(lok::sys::document_table_size) + " attendus pour LibreOffice " +
                             std::string(lok::sys::target_version()) + ")");
  set("ULVO_LOK_ANY_LAYOUT", "1");
  // On a 64-bit build, 8 bytes cover no more than the size field that opens the table, so each
  // function of this document counts as absent. The calls below must then give an empty name or an
  // error instead of jumping through the table.
  auto accepted = office.load("file:///tmp/essai.odt", "");
  ASSERT_TRUE(accepted.ok()) << accepted.error();
  // Entries beyond the announced size are never called.
  EXPECT_EQ(accepted->part_name(0), "");
  EXPECT_FALSE(accepted->save_as("file:///tmp/x.odt", std::nullopt, std::nullopt).ok());
}

// The size checks compare what a library announces with these constants. If they drifted from the
// structs in the headers, a matching library would be refused.
TEST_F(Binding, BuildTargetsTheHeadersLayout) {
  EXPECT_EQ(lok::sys::office_table_size, sizeof(LibreOfficeKitClass));
  EXPECT_EQ(lok::sys::document_table_size, sizeof(LibreOfficeKitDocumentClass));
  EXPECT_FALSE(lok::sys::target_version().empty());
}

TEST_F(Binding, LoadFailuresCarryLibreOfficesText) {
  FakeProgramDir dir;
  {
    // The block destroys this office before the variable changes, so the next one starts under the
    // new setting.
    auto office = Binding::office(dir);
    auto doc = office.load("file:///tmp/absent.odt", "");
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error(), "fichier introuvable");
    // The text can still be asked for after load has reported it.
    EXPECT_EQ(office.last_error(), "fichier introuvable");
  }
  set("FAKE_LOK_ERROR", "null");
  {
    auto office = Binding::office(dir);
    // Here the library has no error text to give. load still needs a message and falls back on a
    // fixed one, while last_error reports none.
    EXPECT_EQ(office.load("file:///tmp/absent.odt", "").error(), "erreur inconnue");
    EXPECT_EQ(office.last_error(), std::nullopt);
  }
  set("FAKE_LOK_MISSING", "documentLoadWithOptions,getVersionInfo");
  auto office = Binding::office(dir);
  // A function missing from the table is handled by what it costs: load cannot go on and names it
  // in the error, whereas version_info just gives none.
  EXPECT_EQ(office.load("file:///tmp/essai.odt", "").error(),
            "fonction LibreOfficeKit absente : documentLoadWithOptions");
  EXPECT_EQ(office.version_info(), std::nullopt);
}

TEST_F(Binding, StraightRgbaConversion) {
  struct Case {
    std::string in;
    bool bgra;
    std::string out;
  };
  auto px = [](std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s += static_cast<char>(b);
    return s;
  };
  // Colours arrive multiplied by alpha and leave divided by it, rounded and capped. 64 at alpha
  // 128 is 64 x 255 / 128 = 127.5, so 128; 1 gives 1.99, so 2; 200 would give 398 and stops at
  // 255. BGRA input also swaps red and blue. With alpha 0 there is nothing to divide by, so the
  // colours stay. The two bytes after the last whole pixel are left alone.
  std::vector<Case> cases = {
      {px({10, 20, 30, 255}), true, px({30, 20, 10, 255})},
      {px({10, 20, 30, 255}), false, px({10, 20, 30, 255})},
      {px({1, 2, 3, 0}), true, px({3, 2, 1, 0})},
      {px({64, 64, 64, 128}), false, px({128, 128, 128, 128})},
      {px({200, 0, 1, 128}), false, px({255, 0, 2, 128})},
      {px({64, 64, 64, 128, 9, 8}), false, px({128, 128, 128, 128, 9, 8})},
      {px({1, 1, 1, 1}), false, px({255, 255, 255, 1})},
  };
  for (auto& c : cases) {
    std::string pixels = c.in;
    // Works in place, hence the copy: the case keeps its input.
    lok::to_straight_rgba(pixels, c.bgra);
    EXPECT_EQ(pixels, c.out);
  }
}

TEST_F(Binding, PaintingConvertsAndSizesThePixels) {
  FakeProgramDir dir;
  auto office = Binding::office(dir);
  auto doc = document(office);
  std::string tile = doc.paint(4, 1, 0, 0, 3840, 960);
  // 4 x 1 pixels of four bytes each.
  ASSERT_EQ(tile.size(), 16u);
  // Three pixels seen after conversion: an opaque one with red and blue swapped to 30, 20, 10, a
  // half-transparent one raised to 128, and one with alpha 0. The length is given because the last
  // byte is zero, where a C string would end.
  EXPECT_EQ(tile.substr(0, 12), std::string("\x1e\x14\x0a\xff\x80\x80\x80\x80\x03\x02\x01\x00", 12));
  EXPECT_EQ(tile.substr(12), std::string(4, '\0'));
  EXPECT_EQ(doc.paint_part(2, 1, 1, 0, 0, 10, 10).size(), 4u);
  // A width of 0 or less gives no pixels. A negative one must be caught before it is turned into a
  // buffer size, where it would become huge.
  EXPECT_EQ(doc.paint(0, 5, 0, 0, 1, 1), "");
  EXPECT_EQ(doc.paint(-3, 5, 0, 0, 1, 1), "");

  struct Size {
    int w, h;
    double scale;
    int pw, ph;
  };
  // Sides are multiplied by the scale: 10 x 1.25 = 12.5 becomes 13, while 100 x 1.5 is exactly
  // 150. A scale of 0 or not-a-number must give an empty picture, not an undefined conversion to
  // int.
  for (auto s : std::vector<Size>{{100, 50, 1.5, 150, 75}, {10, 10, 1.25, 13, 13}, {7, 3, 1.0, 7, 3},
                                  {5, 5, 0.0, 0, 0}, {5, 5, std::nan(""), 0, 0}}) {
    auto window = doc.paint_window(1, 0, 0, s.w, s.h, s.scale);
    EXPECT_EQ(window.width, s.pw);
    EXPECT_EQ(window.height, s.ph);
    EXPECT_EQ(window.pixels.size(), static_cast<std::size_t>(s.pw) * s.ph * 4);
  }

  set("FAKE_LOK_TILE_MODE", "0");
  // The document was opened and painted before the variable changed, so the tile mode is asked for
  // again when painting. In mode 0 the bytes are already in RGBA order and 10, 20, 30 stays as it
  // is.
  EXPECT_EQ(doc.paint(1, 1, 0, 0, 1, 1), std::string("\x0a\x14\x1e\xff", 4));
  set("FAKE_LOK_MISSING", "getTileMode,paintTile");
  auto bare_office = Binding::office(dir);
  auto bare = document(bare_office);
  // Without paintTile the buffer keeps its zeros but has its full 2 x 1 x 4 = 8 bytes, so callers
  // can rely on the size.
  EXPECT_EQ(bare.paint(2, 1, 0, 0, 1, 1), std::string(8, '\0'));
}

TEST_F(Binding, TextsToAndFromLibreOffice) {
  // The NUL is dropped and the rest is kept: the text is not cut at "a". The explicit length is
  // what puts the NUL into the std::string.
  EXPECT_EQ(lok::cstr(std::string("a\0b", 3)), "ab");
  EXPECT_EQ(lok::cstr(""), "");
  FakeProgramDir dir;
  auto office = Binding::office(dir);
  auto doc = document(office);
  // The name ends in U+FFFD, the character that stands in for bytes that are not valid UTF-8.
  EXPECT_EQ(doc.part_name(0), "Feuille\xEF\xBF\xBD");
  EXPECT_EQ(doc.part_name(1), "");
  EXPECT_EQ(doc.part_hash(0), "");
  EXPECT_EQ(doc.text_selection("text/plain;charset=utf-8"), "sélection");
  // None, where the part readers above give an empty text: here a caller can tell that there was
  // no answer.
  EXPECT_EQ(doc.command_values(".uno:CharFontName"), std::nullopt);
  // Pasted data may hold a NUL, so its three bytes are built with an explicit length.
  EXPECT_TRUE(doc.paste("text/plain", std::string("x\0y", 3)));
  EXPECT_TRUE(doc.save_as("file:///tmp/x.odt", "odt", std::nullopt).ok());
  auto refused = doc.save_as("file:///tmp/refus.odt", std::nullopt, std::nullopt);
  ASSERT_FALSE(refused.ok());
  // The message is made from the destination URL, so it tells which file failed.
  EXPECT_EQ(refused.error(), "échec de l'enregistrement vers file:///tmp/refus.odt");
}

TEST_F(Binding, ClipboardItemsGoBothWays) {
  FakeProgramDir dir;
  auto office = Binding::office(dir);
  auto doc = document(office);
  EXPECT_EQ(doc.clipboard(), std::nullopt);  // nothing copied yet
  std::vector<lok::ClipboardItem> items = {{"text/plain;charset=utf-8", "copié"},
                                           {"application/x-essai", std::string("a\0b", 3)}};
  doc.set_clipboard(items);
  // One item has a NUL inside, so equality shows that lengths travel with the data both ways and
  // are not taken from the end of a C string.
  EXPECT_EQ(doc.clipboard(), items);
  doc.set_clipboard({});
  // An emptied clipboard reads as none, not as an empty list, just like one that was never filled.
  EXPECT_EQ(doc.clipboard(), std::nullopt);

  set("FAKE_LOK_MISSING", "getClipboard,setClipboard");
  auto bare_office = Binding::office(dir);
  auto bare = document(bare_office);
  // With both functions absent, setting does nothing and reading gives none; neither fails.
  bare.set_clipboard(items);
  EXPECT_EQ(bare.clipboard(), std::nullopt);
}

TEST_F(Binding, CallbacksReachTheRegisteredCallable) {
  FakeProgramDir dir;
  auto office = Binding::office(dir);
  auto doc = document(office);
  std::vector<std::pair<int, std::string>> calls;
  // The strong reference is moved into the callable, which becomes its only owner. The weak
  // pointer then shows when the binding destroys that callable.
  auto first_alive = std::make_shared<int>(1);
  std::weak_ptr<int> first = first_alive;
  doc.register_callback([&calls, keep = std::move(first_alive)](std::int32_t type, const std::string& payload) {
    calls.emplace_back(type, "first:" + payload);
  });
  // The fake calls the new callable at once with a null payload.
  ASSERT_EQ(calls.size(), 1u);
  // The null payload reaches the callable as an empty text, so callables need no null check.
  EXPECT_EQ(calls[0], (std::pair<int, std::string>{5, "first:"}));
  EXPECT_FALSE(first.expired());

  doc.register_callback([&calls](std::int32_t type, const std::string& payload) {
    calls.emplace_back(type, "second:" + payload);
  });
  // Registering again must destroy the previous callable, or whatever it captured would live on
  // with the document.
  EXPECT_TRUE(first.expired());
  // Two calls in all: the second registration reached the new callable and not the old one as
  // well.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].second, "second:");

  // The trampoline copes with payloads that are not UTF-8 and callables that throw.
  lok::Callback thrower = [](std::int32_t, const std::string&) { throw std::runtime_error("x"); };
  // The trampoline is called from C code, which an exception must not cross. The check is simply
  // that this line returns.
  lok::trampoline(1, "a", &thrower);
  std::string seen;
  lok::Callback keep = [&seen](std::int32_t, const std::string& p) { seen = p; };
  // C3 opens a two-byte sequence that "(" cannot continue, so C3 alone is replaced and the "("
  // survives.
  lok::trampoline(1, "\xc3(", &keep);
  EXPECT_EQ(seen, "\xEF\xBF\xBD(");
}

// An engine over the fake office whose frames are kept in memory.
struct MemoryEngine {
  // The sink keeps `this`, so a MemoryEngine has to stay where it was built: a moved or copied one
  // would go on writing into the old object's text.
  explicit MemoryEngine(lok::Office office)
      : writer(std::make_shared<ulvo::engine::FrameWriter>(
            protocol::WriteFn([this](const char* data, std::size_t n) -> long {
              written.append(data, n);
              return static_cast<long>(n);
            }))),
        engine(std::move(office), writer, ulvo::engine::Args{}) {}

  // Every frame written since the last call.
  std::vector<nlohmann::json> take_frames() {
    std::size_t at = 0;
    protocol::Reader reader(protocol::ReadFn([&](char* out, std::size_t n) -> long {
      // Hands out no more than what is left. At the end this is 0, which the reader takes as the
      // end of input.
      std::size_t take = std::min(n, written.size() - at);
      std::memcpy(out, written.data() + at, take);
      at += take;
      return static_cast<long>(take);
    }));
    std::vector<nlohmann::json> frames;
    while (true) {
      auto frame = protocol::read_frame(reader);
      // Two ways to stop: an empty optional is the normal end, while a read error also fails the
      // test.
      if (!frame || !frame->has_value()) {
        EXPECT_TRUE(frame.ok()) << frame.error();
        break;
      }
      // None of the frames these tests collect carries a binary part.
      EXPECT_EQ((*frame)->bytes, "");
      frames.push_back((*frame)->message);
    }
    // Forgets what was read, so each call returns only the frames written since the one before.
    written.clear();
    return frames;
  }

  // Declared before the writer and the engine, so it is built first and destroyed last: a frame
  // written while the engine is being destroyed still has somewhere to go.
  std::string written;
  ulvo::engine::SharedWriter writer;
  ulvo::engine::Engine engine;
};

nlohmann::json callback_event(int type, const std::string& name, const std::string& payload) {
  return {{"event", "callback"}, {"type", type}, {"name", name}, {"payload", payload}};
}

// Three saves wait for an answer, and each result for their command must answer just one, in the
// order they were queued. The ids are a number, a text and a number, and come back unchanged.
TEST_F(Binding, DocumentCallbackAnswersDeferredRequestsOldestFirst) {
  FakeProgramDir dir;
  TempFolder files;
  MemoryEngine m(office(dir));
  auto callback = ulvo::engine::document_callback(m.engine);
  std::string lettre = files.path + "/lettre.odt";
  std::string lock = files.path + "/.~lock.lettre.odt#";
  {
    auto& deferred = *m.engine.deferred_requests;
    // The block releases the lock before the callback runs, since the callback works on the same
    // list.
    std::lock_guard guard(deferred.lock);
    deferred.value.push_back({1, ".uno:Save", lettre, std::nullopt});
    // Only this request carries a copy of a lock file. Nothing has created that file in the
    // folder, so finding it later proves that the failure path wrote it back.
    deferred.value.push_back(
        {"deux", ".uno:Save", lettre, ulvo::engine::LockCopy{lock, ",moi,poste,hier,file:///p;", 0600}});
    deferred.value.push_back({3, ".uno:Save", "", std::nullopt});
  }
  std::string ok = R"({"commandName":".uno:Save","success":true})";
  callback(16, ok);
  // The reply to the waiting request goes out before the event itself.
  EXPECT_EQ(m.take_frames(), (std::vector<nlohmann::json>{{{"id", 1}, {"ok", true}},
                                                          callback_event(16, "uno_command_result", ok)}));
  // A failure names the file; the lock LibreOffice removed is back as it was.
  std::string failed = R"({"commandName":".uno:Save","success":false,"result":{"type":"string","value":"é"}})";
  callback(16, failed);
  auto frames = m.take_frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], nlohmann::json({{"error", lettre + " : le fichier n'a pas pu être écrit"},
                                       {"id", "deux"},
                                       {"ok", false}}));
  std::ifstream restored(lock);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(restored), {}), ",moi,poste,hier,file:///p;");
  // "success" given as the text true is no success.
  callback(16, R"({"commandName":".uno:Save","success":"true"})");
  frames = m.take_frames();
  ASSERT_EQ(frames.size(), 2u);
  // The third request was queued without a path, so its message has no file name in front.
  EXPECT_EQ(frames[0], nlohmann::json({{"error", "le fichier n'a pas pu être écrit"}, {"id", 3}, {"ok", false}}));
  // Nothing is left to answer.
  callback(16, ok);
  // The single frame left is the event itself, which goes on whether or not a request was waiting.
  EXPECT_EQ(m.take_frames().size(), 1u);
}

// LibreOffice's error callback during a save tells the save's failure, in French, and is
// not passed on as a notice of its own; outside a save, or after a save that worked, it
// goes on, its message in French when its code names a cause.
TEST_F(Binding, ErrorsDuringASaveBecomeTheSavesFailure) {
  FakeProgramDir dir;
  TempFolder files;
  MemoryEngine m(office(dir));
  // watch_document wraps the document callback, so the watch sees each event first and decides
  // whether to pass it on, hold it or drop it.
  auto callback = ulvo::engine::watch_document(ulvo::engine::document_callback(m.engine));
  auto& watch = *ulvo::engine::current_watch();
  std::string rapport = files.path + "/rapport.docx";
  // Puts the engine in the state of a save under way: the watch is told that one began, and a
  // deferred request waits for its result.
  auto save = [&](const nlohmann::json& id) {
    ulvo::engine::begin_save(watch);
    std::lock_guard guard(m.engine.deferred_requests->lock);
    m.engine.deferred_requests->value.push_back({id, ".uno:Save", rapport, std::nullopt});
  };
  // The raw strings use the delimiter j because the code text contains a closing parenthesis
  // followed by a quote, which would end a plain raw string.
  const std::string full = R"j({"code":"0x909(Error Area:Io Class:Space Code:9)","kind":"","cmd":"",)j"
                           R"j("message":"Ressource épuisée.\nNo more space on device."})j";
  // The message was replaced, so the payload is written anew and its keys come out in byte order.
  // A payload that is not translated, such as the general one below, keeps its own text.
  const std::string french = R"j({"cmd":"","code":"0x909(Error Area:Io Class:Space Code:9)","kind":"",)j"
                             R"j("message":"Plus de place sur le disque."})j";
  const std::string general =
      R"j({"code":"0x20d(Error Area:Io Class:General Code:13)","message":"Erreur générale."})j";
  const std::string failed = R"({"commandName":".uno:Save","success":false,"result":{"type":"void"}})";
  const std::string worked = R"({"commandName":".uno:Save","success":true})";

  save(1);
  callback(22, full);
  // No frame yet: while the save runs, the error is held until the result tells what it meant.
  EXPECT_EQ(m.take_frames(), std::vector<nlohmann::json>{});
  callback(16, failed);
  // The held cause is worked into the reply after the path, with a small first letter and no full
  // stop. No event of type 22 appears, so the user is not told twice.
  EXPECT_EQ(m.take_frames(),
            (std::vector<nlohmann::json>{
                {{"error", rapport + " : plus de place sur le disque"}, {"id", 1}, {"ok", false}},
                callback_event(16, "uno_command_result", failed)}));

  // After a save that worked, what was held goes on.
  save(2);
  callback(22, full);
  callback(16, worked);
  // The held error is released first, then come the reply and the result.
  EXPECT_EQ(m.take_frames(), (std::vector<nlohmann::json>{callback_event(22, "error", french),
                                                          {{"id", 2}, {"ok", true}},
                                                          callback_event(16, "uno_command_result", worked)}));

  // No save under way: passed on at once; a general error keeps LibreOffice's words. An
  // error LibreOffice marks as a save-as's comes after the save-as returned: its failure
  // told it already.
  callback(22, full);
  callback(22, general);
  callback(22, R"({"classification":"error","cmd":"saveas","code":796,"kind":"io","message":"Fichier introuvable."})");
  // Three calls but two frames: the error marked "saveas" is dropped.
  EXPECT_EQ(m.take_frames(),
            (std::vector<nlohmann::json>{callback_event(22, "error", french), callback_event(22, "error", general)}));
}

TEST_F(Binding, DocumentCallbackWakesEveryWaiterOfTheCommand) {
  FakeProgramDir dir;
  MemoryEngine m(office(dir));
  auto callback = ulvo::engine::document_callback(m.engine);
  std::vector<std::future<void>> modified;
  std::future<void> other;
  {
    auto& waiters = *m.engine.uno_waiters;
    std::lock_guard guard(waiters.lock);
    for (const char* command : {".uno:ModifiedStatus", ".uno:Save", ".uno:ModifiedStatus"}) {
      ulvo::engine::UnoWaiter w{command, {}};
      // The future has to be taken before the waiter is moved into the list below.
      if (std::string(command) == ".uno:Save") other = w.signal.get_future();
      else modified.push_back(w.signal.get_future());
      waiters.value.push_back(std::move(w));
    }
    // A waiter whose receiver is gone is removed all the same.
    waiters.value.push_back({".uno:ModifiedStatus", {}});
  }
  // Text that is not JSON, an array, an object without a command and a command that is not a text:
  // each is still passed on as an event, but none wakes a waiter.
  for (const std::string& payload : {std::string("pas du JSON"), std::string("[1]"), std::string("{}"),
                                    std::string(R"({"commandName":5})")}) {
    callback(16, payload);
    EXPECT_EQ(m.take_frames(), std::vector<nlohmann::json>{callback_event(16, "uno_command_result", payload)});
  }
  // The three waiters from the loop and the one without a receiver are all still there.
  EXPECT_EQ(m.engine.uno_waiters->value.size(), 4u);
  callback(16, R"({"commandName":".uno:ModifiedStatus","success":true,"result":false})");
  // A wait of zero seconds only looks at the state, so a signal that never came fails the test
  // instead of hanging it.
  for (auto& f : modified) EXPECT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(other.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // Of the four, the three waiting for .uno:ModifiedStatus are gone. Unlike deferred requests,
  // waiters are all answered by one result.
  ASSERT_EQ(m.engine.uno_waiters->value.size(), 1u);
  EXPECT_EQ(m.engine.uno_waiters->value[0].command, ".uno:Save");
  EXPECT_EQ(m.take_frames().size(), 1u);

  callback(99, "x");
  callback(0, "");
  // A type without a known name goes out as "other" with its number kept, so nothing is lost.
  EXPECT_EQ(m.take_frames(), (std::vector<nlohmann::json>{callback_event(99, "other", "x"),
                                                          callback_event(0, "invalidate_tiles", "")}));
}

// Runs `action` with standard error going to a pipe, and returns what it wrote there.
std::string capture_stderr(const std::function<void()>& action) {
  // Meant for short output, as the pipe is read only after `action` has returned. Descriptor 2 is
  // replaced rather than a C++ stream, so what the fake library prints is caught too.
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  int saved = ::dup(2);
  ::dup2(fds[1], 2);
  ::close(fds[1]);
  // Descriptor 2 is now the only write end. Restoring it afterwards closes the pipe, which is what
  // lets the read loop reach its end.
  action();
  ::dup2(saved, 2);
  ::close(saved);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, n);
  ::close(fds[0]);
  return out;
}

TEST_F(Binding, OfficeCallbackHandsOverThePendingPasswordOnce) {
  FakeProgramDir dir;
  MemoryEngine m(office(dir));
  auto& e = m.engine;
  auto callback = ulvo::engine::office_callback(e.password_asked, e.pending_password, m.writer,
                                                e.office_instance.handle());
  e.pending_password->value = "s3cret";
  // 21 asks for the password to modify and 20 for the one that opens the file. The first call
  // takes the pending password, so the second finds none and must answer with null, which
  // declines.
  std::string err = capture_stderr([&] {
    callback(21, "file:///tmp/a.odt");
    callback(20, "file:///tmp/a.odt");
  });
  EXPECT_FALSE(e.pending_password->value.has_value());
  // The password to modify does not count as the opening password.
  EXPECT_TRUE(e.password_asked->load());
  EXPECT_EQ(m.take_frames(), (std::vector<nlohmann::json>{{{"event", "password_requested"}, {"provided", true}},
                                                          {{"event", "password_requested"}, {"provided", false}}}));
  // Both lines are searched for as one text, which checks their order as well as their content.
  EXPECT_NE(err.find("fake: setDocumentPassword(file:///tmp/a.odt, s3cret)\n"
                     "fake: setDocumentPassword(file:///tmp/a.odt, null)\n"),
            std::string::npos)
      << err;

  // Cleared so that the next call can show that type 21 alone does not set the flag.
  e.password_asked->store(false);
  callback(21, "file:///tmp/a.odt");
  EXPECT_FALSE(e.password_asked->load());
  // A password holding a NUL byte is passed as the empty text.
  e.pending_password->value = std::string("a\0b", 3);
  err = capture_stderr([&] { callback(20, "file:///tmp/a.odt"); });
  EXPECT_NE(err.find("fake: setDocumentPassword(file:///tmp/a.odt, )\n"), std::string::npos) << err;
  // Drops the password events of the two calls above, so the next check sees only its own frame.
  m.take_frames();
  callback(5, "");
  EXPECT_EQ(m.take_frames(), std::vector<nlohmann::json>{callback_event(5, "cursor_visible", "")});
}

TEST_F(Binding, RequestsNeedTheRightDocumentState) {
  FakeProgramDir dir;
  MemoryEngine m(office(dir));
  auto& e = m.engine;
  // Gives the error of a request, or a marker in brackets when it did not fail, so both outcomes
  // can be compared as text.
  auto error_of = [&](const nlohmann::json& request) {
    auto outcome = e.handle(request, "");
    auto* failed = std::get_if<ulvo::engine::Failure>(&outcome);
    return failed ? failed->error : std::string("(réussite)");
  };
  EXPECT_EQ(error_of({{"cmd", "info"}}), "aucun document chargé");
  // The document is put in place directly, without a load request, so the next check meets an
  // engine that already has one.
  e.document = document(e.office_instance);
  EXPECT_EQ(error_of({{"cmd", "load"}, {"path", "/tmp/x.odt"}}), "un document est déjà chargé dans ce moteur");
  // The refused load must leave the open document alone.
  EXPECT_TRUE(e.document.has_value());
  std::string err = capture_stderr([&] { EXPECT_EQ(error_of({{"cmd", "quit"}}), "(réussite)"); });
  // "quit" destroys the document.
  EXPECT_FALSE(e.document.has_value());
  EXPECT_NE(err.find("fake: destroy\n"), std::string::npos);

  auto reply = ulvo::engine::reply_frame(ulvo::engine::reply({{"id", 5}, {"ok", false}, {"x", 1}}), 1.5);
  ASSERT_TRUE(reply);
  // The id is the one passed to reply_frame, so 1.5 replaces 5, and "ok" becomes true whatever the
  // result held. Other keys are kept.
  EXPECT_EQ(reply->result, nlohmann::json({{"id", 1.5}, {"ok", true}, {"x", 1}}));
  // A deferred outcome gives no frame at this point; its reply comes later, when the document
  // callback sees the command's result.
  EXPECT_FALSE(ulvo::engine::reply_frame(ulvo::engine::deferred(), 1));
}

}  // namespace
