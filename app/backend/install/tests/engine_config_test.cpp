/*
 * Checks how an engine's settings follow from the environment, the slot, the kind of application
 * and the proofreading state. Each test builds an Install, a temporary tree, and takes from it a
 * context whose lookup answers with that tree. The context carries an explicit environment, even
 * when empty, so variables of the machine running the tests stay out of the results. The last test
 * replaces the lookup to reach each failure.
 */
#include "app/backend/install/engine_config.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace ulvo;
using namespace ulvo::install;
using apps::AppKind;
namespace fs = std::filesystem;

namespace {

// The engine is a one-byte file and office an empty folder, which is enough because engine_config
// only checks that they exist. The options file lies under root too, so the destructor removes it
// with the rest.
struct Install {
  fs::path root;
  fs::path engine, office;
  ulvocorrect::CorrectorState corrector;
  Install() {
    // mkdtemp writes the chosen name over the XXXXXX, so this must be a writable array.
    char templ[] = "/tmp/ulvo-config-XXXXXX";
    root = mkdtemp(templ);
    engine = root / "ulvo-engine";
    office = root / "program";
    std::ofstream(engine) << "x";
    fs::create_directory(office);
    corrector.corrector.options_file = root / "ulvocorrect-options.json";
  }
  ~Install() { fs::remove_all(root); }
  EngineContext context(AppKind kind, Environment env = {}) {
    EngineContext c;
    c.data_dir = root / "data";
    c.kind = kind;
    c.corrector = &corrector;
    // The lambda and the corrector pointer refer to this Install, so a context must not be used
    // once it is destroyed.
    c.locate = [this] { return Result<Locations>(Locations{engine, office, root / "templates"}); };
    c.env = std::move(env);
    return c;
  }
  // When running, the options go into the checker; when stopped, they are written to the options
  // file instead. Either way the checker and url left by the previous call are replaced or
  // cleared.
  void service(bool running, bool enabled) {
    auto& c = corrector.corrector;
    ulvocorrect::Options o;
    o.enabled = enabled;
    if (running) {
      c.checker = std::make_shared<ulvocorrect::Checker>("/bin/cli", o);
      c.url = "http://127.0.0.1:5/jeton/v2";
    } else {
      c.checker.reset();
      c.url.reset();
      ASSERT_TRUE(ulvocorrect::write_options(c.options_file, o).ok());
    }
  }
};

}  // namespace

TEST(EngineConfig, MemoryBound) {
  constexpr std::uint64_t gib = std::uint64_t(1) << 30;
  struct Case {
    Environment env;
    std::uint64_t physical;
    std::uint64_t mib;
  };
  // Only a positive whole number overrides the computed bound; 0, 2G, an empty value and -1 fall
  // back to it. For 23 GiB, a sixth of 23552 MiB is 3925.33, cut to 3925.
  for (const auto& c : std::vector<Case>{
           {{}, 24 * gib, 4096},  // a sixth of the machine
           {{}, 23 * gib, 3925},
           {{}, 8 * gib, 2048},  // never below 2 GiB
           {{}, 0, 2048},
           {{"ULVO_MEMORY_LIMIT=700"}, 24 * gib, 700},
           {{"ULVO_MEMORY_LIMIT=0"}, 24 * gib, 4096},
           {{"ULVO_MEMORY_LIMIT=2G"}, 24 * gib, 4096},
           {{"ULVO_MEMORY_LIMIT="}, 24 * gib, 4096},
           {{"ULVO_MEMORY_LIMIT=-1"}, 24 * gib, 4096},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.env) + " " + std::to_string(c.physical));
    EXPECT_EQ(engine_memory_limit_mib(c.env, c.physical), c.mib);
  }
  // Every engine is started with it.
  Install s;
  auto context = s.context(AppKind::writer, {"ULVO_MEMORY_LIMIT=900"});
  auto c = engine_config(context, 0, false);
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->memory_limit_mib, 900u);
  context = s.context(AppKind::writer);
  // At 12 GiB a sixth is exactly the 2 GiB floor. Setting the size keeps the result independent of
  // the real machine.
  context.physical_memory = 12 * gib;
  EXPECT_EQ(engine_config(context, 0, false)->memory_limit_mib, 2048u);
}

TEST(EngineConfig, ProfilesLanguageAndAuthor) {
  Install s;
  auto c = engine_config(s.context(AppKind::sheet, {"USER=marie"}), 3, false);
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->program, s.engine);
  EXPECT_EQ(c->program_dir, s.office);
  EXPECT_EQ(c->profile_root, s.root / "data/moteur/sheet");
  EXPECT_EQ(c->profile, s.root / "data/moteur/sheet/profil-3");
  EXPECT_EQ(c->log, s.root / "data/moteur.log");
  EXPECT_EQ(c->lang, "fr-FR");
  EXPECT_EQ(c->author, "marie");
  EXPECT_FALSE(c->grammar_url);
  EXPECT_FALSE(fs::exists(s.root / "data"));  // nothing is created here

  struct Case {
    Environment env;
    std::string lang, author;
  } cases[] = {
      {{"ULVO_LANG=", "ULVO_AUTHOR=Ana", "USER=x"}, "", "Ana"},
      {{"ULVO_LANG=de-DE", "ULVO_AUTHOR=", "USERNAME=y"}, "de-DE", ""},
      {{"ULVO_LANG=\xff", "ULVO_AUTHOR=\xff", "USERNAME=Luc", "USER=x"}, "fr-FR", "Luc"},
      {{}, "fr-FR", ""},
  };
  // Empty variables are kept as empty values, while \xff is not UTF-8 and is passed over: the
  // language becomes fr-FR, and the author comes from USERNAME, which is tried before USER.
  for (const auto& cs : cases) {
    auto got = engine_config(s.context(AppKind::writer, cs.env), 0, false);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->lang, cs.lang);
    EXPECT_EQ(got->author, cs.author);
  }

  auto no_data = s.context(AppKind::writer);
  no_data.data_dir.reset();
  auto bare = engine_config(no_data, 0, false);
  ASSERT_TRUE(bare.ok());
  EXPECT_FALSE(bare->profile || bare->profile_root || bare->log);
}

TEST(EngineConfig, GrammarAddressOnlyWhereProofreadingApplies) {
  Install s;
  struct Case {
    AppKind kind;
    bool flag, running, enabled, expected;
  } cases[] = {
      {AppKind::writer, true, true, true, true},
      {AppKind::office, true, true, true, true},
      {AppKind::office, false, true, true, false},  // the office spare is asked without the flag
      {AppKind::writer, true, true, false, false},
      {AppKind::writer, true, false, true, false},
      {AppKind::sheet, true, true, true, false},
      {AppKind::pdf, true, true, true, false},
  };
  for (const auto& c : cases) {
    // The context points to the shared corrector, so its state must be set for this row before
    // engine_config reads it.
    s.service(c.running, c.enabled);
    auto got = engine_config(s.context(c.kind), 0, c.flag);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->grammar_url.has_value(), c.expected)
        << apps::kind_name(c.kind) << c.flag << c.running << c.enabled;
  }
}

TEST(EngineConfig, MissingProgramsAndLookupErrors) {
  Install s;
  auto ctx = s.context(AppKind::writer);
  ctx.locate = [] { return Result<Locations>(Locations{"/nowhere/ulvo-engine", "/nowhere/program", ""}); };
  auto r = engine_config(ctx, 0, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "moteur introuvable : /nowhere/ulvo-engine");  // the engine first

  // The engine exists this time, so the check goes on to the program folder.
  ctx.locate = [&] { return Result<Locations>(Locations{s.engine, "/nowhere/program", ""}); };
  EXPECT_EQ(engine_config(ctx, 0, false).error(), "moteur de documents introuvable : /nowhere/program");

  // The folder / exists, so the failure can only come from the empty engine path, which leaves
  // nothing after the colon.
  ctx.locate = [] { return Result<Locations>(Locations{"", "/", ""}); };
  EXPECT_EQ(engine_config(ctx, 0, false).error(), "moteur introuvable : ");

  ctx.locate = [] { return Result<Locations>(fail("Aucun fichier ou dossier de ce nom")); };
  EXPECT_EQ(engine_config(ctx, 0, false).error(), "Aucun fichier ou dossier de ce nom");
}
