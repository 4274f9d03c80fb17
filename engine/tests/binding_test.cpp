// The loader and the binding, in this process, against the fake office library.
#include <stdlib.h>

#include <fstream>

#include <gtest/gtest.h>

#include "engine/lok/lok.hpp"
#include "engine/tests/fake_office.hpp"

namespace {

using namespace ulvo::engine::testing;

// Sets the fake library's variables for one test and removes them afterwards. The test
// program runs no other thread, so changing the environment here is safe.
class Binding : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* name : {"FAKE_LOK_REFUSE", "FAKE_LOK_OFFICE_SIZE", "FAKE_LOK_DOCUMENT_SIZE",
                             "FAKE_LOK_MISSING", "FAKE_LOK_ERROR", "FAKE_LOK_TILE_MODE",
                             "ULVO_LOK_ANY_LAYOUT"})
      ::unsetenv(name);
  }
  static void set(const char* name, const char* value) { ::setenv(name, value, 1); }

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
  std::ofstream(broken.path + "/libsofficeapp.so") << "pas une bibliothèque";
  auto unloadable = lok::Office::init(broken.path, std::nullopt);
  ASSERT_FALSE(unloadable.ok());
  EXPECT_EQ(unloadable.error().rfind(broken.path + "/libsofficeapp.so: ", 0), 0u)
      << unloadable.error();

  // ... and the next name is still tried.
  FakeProgramDir both("libmergedlo.so");
  std::ofstream(both.path() + "/libsofficeapp.so") << "pas une bibliothèque";
  auto second = lok::Office::init(both.path(), std::nullopt);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->library_path(), both.path() + "/libmergedlo.so");

  FakeProgramDir no_hook("libsofficeapp.so", FakeLibrary::without_hook);
  auto hookless = lok::Office::init(no_hook.path(), std::nullopt);
  ASSERT_FALSE(hookless.ok());
  EXPECT_EQ(hookless.error().rfind(no_hook.path() + "/libsofficeapp.so: libreofficekit_hook_2 introuvable: ", 0), 0u)
      << hookless.error();

  set("FAKE_LOK_REFUSE", "1");
  auto refused = lok::Office::init(merged.path(), std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), merged.path() + "/libmergedlo.so: initialisation de LibreOfficeKit refusée");
}

TEST_F(Binding, TableLayoutsMustMatchTheHeader) {
  FakeProgramDir dir;
  set("FAKE_LOK_OFFICE_SIZE", "224");
  auto refused = lok::Office::init(dir.path(), std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "LibreOfficeKit incompatible (LibreOfficeKitClass : 224 octets annoncés, " +
                std::to_string(lok_sys::office_table_size) + " attendus pour LibreOffice " +
                std::string(lok_sys::target_version()) + ")");
  set("ULVO_LOK_ANY_LAYOUT", "");
  EXPECT_TRUE(lok::Office::init(dir.path(), std::nullopt).ok());
  ::unsetenv("ULVO_LOK_ANY_LAYOUT");
  ::unsetenv("FAKE_LOK_OFFICE_SIZE");

  auto office = Binding::office(dir);
  set("FAKE_LOK_DOCUMENT_SIZE", "8");
  auto doc = office.load("file:///tmp/essai.odt", "");
  ASSERT_FALSE(doc.ok());
  EXPECT_EQ(doc.error(), "LibreOfficeKit incompatible (LibreOfficeKitDocumentClass : 8 octets annoncés, " +
                             std::to_string(lok_sys::document_table_size) + " attendus pour LibreOffice " +
                             std::string(lok_sys::target_version()) + ")");
  set("ULVO_LOK_ANY_LAYOUT", "1");
  auto accepted = office.load("file:///tmp/essai.odt", "");
  ASSERT_TRUE(accepted.ok()) << accepted.error();
  // Entries beyond the announced size are never called.
  EXPECT_EQ(accepted->part_name(0), "");
  EXPECT_FALSE(accepted->save_as("file:///tmp/x.odt", std::nullopt, std::nullopt).ok());
}

TEST_F(Binding, BuildTargetsTheHeadersLayout) {
  EXPECT_EQ(lok_sys::office_table_size, sizeof(LibreOfficeKitClass));
  EXPECT_EQ(lok_sys::document_table_size, sizeof(LibreOfficeKitDocumentClass));
  EXPECT_FALSE(lok_sys::target_version().empty());
}

TEST_F(Binding, LoadFailuresCarryLibreOfficesText) {
  FakeProgramDir dir;
  {
    auto office = Binding::office(dir);
    auto doc = office.load("file:///tmp/absent.odt", "");
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error(), "fichier introuvable");
    EXPECT_EQ(office.last_error(), "fichier introuvable");
  }
  set("FAKE_LOK_ERROR", "null");
  {
    auto office = Binding::office(dir);
    EXPECT_EQ(office.load("file:///tmp/absent.odt", "").error(), "erreur inconnue");
    EXPECT_EQ(office.last_error(), std::nullopt);
  }
  set("FAKE_LOK_MISSING", "documentLoadWithOptions,getVersionInfo");
  auto office = Binding::office(dir);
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
    lok::to_straight_rgba(pixels, c.bgra);
    EXPECT_EQ(pixels, c.out);
  }
}

TEST_F(Binding, PaintingConvertsAndSizesThePixels) {
  FakeProgramDir dir;
  auto office = Binding::office(dir);
  auto doc = document(office);
  std::string tile = doc.paint(4, 1, 0, 0, 3840, 960);
  ASSERT_EQ(tile.size(), 16u);
  EXPECT_EQ(tile.substr(0, 12), std::string("\x1e\x14\x0a\xff\x80\x80\x80\x80\x03\x02\x01\x00", 12));
  EXPECT_EQ(tile.substr(12), std::string(4, '\0'));
  EXPECT_EQ(doc.paint_part(2, 1, 1, 0, 0, 10, 10).size(), 4u);
  EXPECT_EQ(doc.paint(0, 5, 0, 0, 1, 1), "");
  EXPECT_EQ(doc.paint(-3, 5, 0, 0, 1, 1), "");

  struct Size {
    int w, h;
    double scale;
    int pw, ph;
  };
  for (auto s : std::vector<Size>{{100, 50, 1.5, 150, 75}, {10, 10, 1.25, 13, 13}, {7, 3, 1.0, 7, 3},
                                  {5, 5, 0.0, 0, 0}, {5, 5, std::nan(""), 0, 0}}) {
    auto window = doc.paint_window(1, 0, 0, s.w, s.h, s.scale);
    EXPECT_EQ(window.width, s.pw);
    EXPECT_EQ(window.height, s.ph);
    EXPECT_EQ(window.pixels.size(), static_cast<std::size_t>(s.pw) * s.ph * 4);
  }

  set("FAKE_LOK_TILE_MODE", "0");
  EXPECT_EQ(doc.paint(1, 1, 0, 0, 1, 1), std::string("\x0a\x14\x1e\xff", 4));
  set("FAKE_LOK_MISSING", "getTileMode,paintTile");
  auto bare_office = Binding::office(dir);
  auto bare = document(bare_office);
  EXPECT_EQ(bare.paint(2, 1, 0, 0, 1, 1), std::string(8, '\0'));
}

TEST_F(Binding, TextsToAndFromLibreOffice) {
  EXPECT_EQ(lok::cstr(std::string("a\0b", 3)), "ab");
  EXPECT_EQ(lok::cstr(""), "");
  FakeProgramDir dir;
  auto office = Binding::office(dir);
  auto doc = document(office);
  EXPECT_EQ(doc.part_name(0), "Feuille\xEF\xBF\xBD");
  EXPECT_EQ(doc.part_name(1), "");
  EXPECT_EQ(doc.part_hash(0), "");
  EXPECT_EQ(doc.text_selection("text/plain;charset=utf-8"), "sélection");
  EXPECT_EQ(doc.command_values(".uno:CharFontName"), std::nullopt);
  EXPECT_TRUE(doc.paste("text/plain", std::string("x\0y", 3)));
  EXPECT_TRUE(doc.save_as("file:///tmp/x.odt", "odt", std::nullopt).ok());
  auto refused = doc.save_as("file:///tmp/refus.odt", std::nullopt, std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "échec de l'enregistrement vers file:///tmp/refus.odt");
}

TEST_F(Binding, CallbacksReachTheRegisteredCallable) {
  FakeProgramDir dir;
  auto office = Binding::office(dir);
  auto doc = document(office);
  std::vector<std::pair<int, std::string>> calls;
  auto first_alive = std::make_shared<int>(1);
  std::weak_ptr<int> first = first_alive;
  doc.register_callback([&calls, keep = std::move(first_alive)](std::int32_t type, const std::string& payload) {
    calls.emplace_back(type, "first:" + payload);
  });
  // The fake calls the new callable at once with a null payload.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::pair<int, std::string>{5, "first:"}));
  EXPECT_FALSE(first.expired());

  doc.register_callback([&calls](std::int32_t type, const std::string& payload) {
    calls.emplace_back(type, "second:" + payload);
  });
  EXPECT_TRUE(first.expired());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].second, "second:");

  // The trampoline copes with payloads that are not UTF-8 and callables that throw.
  lok::Callback thrower = [](std::int32_t, const std::string&) { throw std::runtime_error("x"); };
  lok::trampoline(1, "a", &thrower);
  std::string seen;
  lok::Callback keep = [&seen](std::int32_t, const std::string& p) { seen = p; };
  lok::trampoline(1, "\xc3(", &keep);
  EXPECT_EQ(seen, "\xEF\xBF\xBD(");
}

}  // namespace
