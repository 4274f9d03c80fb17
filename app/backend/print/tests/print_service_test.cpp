/*
 * Checks the printing functions against fake lpstat, lp and xdg-open programs. FAKE_ variables in
 * the environment passed in choose what a tool prints and how it ends, and the log gives back what
 * it was called with: one argument per line, then its LC_ALL, then a closing "--". An empty log
 * therefore shows that a request was refused before the tool started.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "app/backend/print/print_jobs.hpp"
#include "app/backend/print/print_service.hpp"
#include "app/backend/print/tests/fake_tools.hpp"
#include "common/sys_error.hpp"

namespace ulvo::print {
namespace {

using ulvo::testing::FakeTools;

const PrintOptions kOptions{"Bureau", 2, "two-sided-long-edge", true};

TEST(FakePrintTools, PrintersFromBothLpstatCallsWithCLocale) {
  FakeTools fake;
  auto env = fake.env();
  // The French locale must not reach lpstat, whose texts change with the language: both logged
  // calls show LC_ALL=C.
  env_set(env, "LC_ALL", "fr_FR.UTF-8");
  env_set(env, "FAKE_LPSTAT_D", "system default destination: Couleur\n");
  // The padded name and the blank line check that names are trimmed and empty ones dropped.
  env_set(env, "FAKE_LPSTAT_E", "Bureau\n Couleur \n\n");
  auto printers = list_printers(env);
  EXPECT_EQ(printers_json(printers).dump(),
            R"([{"name":"Bureau","default":false},{"name":"Couleur","default":true}])");
  EXPECT_EQ(fake.log("lpstat"), "-d\nLC_ALL=C\n--\n-e\nLC_ALL=C\n--\n");
}

TEST(FakePrintTools, NoPrintServiceGivesNoPrinters) {
  auto env = current_environment();
  // Starting a tool fails with ENOENT under this PATH. Listing turns that into an empty list,
  // while printing and opening report it.
  env_set(env, "PATH", "/nonexistent");
  EXPECT_TRUE(list_printers(env).empty());
  auto printed = print_pdf("/x/R.pdf", kOptions, env);
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error(), "service d'impression indisponible (" + errno_text(ENOENT) + ")");
  auto opened = open_with_system("/x/R.pdf", env);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "ouverture impossible (" + errno_text(ENOENT) + ")");
}

TEST(FakePrintTools, LpNotExecutableCannotBeStarted) {
  FakeTools fake;
  // Without the execute bit the start fails with EACCES, which gives a different text from a
  // missing tool.
  std::filesystem::permissions(fake.bin() + "/lp", std::filesystem::perms(0644));
  auto printed = print_pdf("/x/R.pdf", kOptions, fake.env());
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error(), "service d'impression indisponible (" + errno_text(EACCES) + ")");
}

TEST(FakePrintTools, LpGetsTheArgumentsAndItsAnswerIsTrimmed) {
  FakeTools fake;
  auto env = fake.env();
  env_set(env, "LC_ALL", "fr_FR.UTF-8");
  env_set(env, "FAKE_LP_OUT", "  request id is Bureau-7 (1 file(s))\n");
  // The page text is normalised: " 1 - 3 ; 5 " loses its spaces and its semicolon becomes a comma,
  // giving "1-3,5". The job title is the file name without folder or extension. The path follows
  // "--", where a leading dash is not read as an option. Unlike lpstat, lp keeps the caller's
  // LC_ALL.
  auto printed = print_pdf_pages("/docs/Rapport final.pdf", " 1 - 3 ; 5 ", kOptions, env);
  ASSERT_TRUE(printed) << printed.error();
  EXPECT_EQ(*printed, "request id is Bureau-7 (1 file(s))");
  EXPECT_EQ(fake.log("lp"),
            "-d\nBureau\n-n\n2\n-o\nsides=two-sided-long-edge\n-o\nprint-color-mode=monochrome\n"
            "-t\nRapport final\n-P\n1-3,5\n--\n/docs/Rapport final.pdf\nLC_ALL=fr_FR.UTF-8\n--\n");
}

TEST(FakePrintTools, LpFailuresAndRefusals) {
  struct Case {
    const char* what;
    const char* out;
    const char* err;
    const char* status;
    std::optional<std::string> answer;  // none: failure with `error`
    std::string error;
  } cases[] = {
      {"silent success", "", "", "0", "", ""},
      {"failure text", "ignored", "\n lp: The printer or class does not exist.\n", "1", std::nullopt,
       "lp: The printer or class does not exist."},
      {"silent failure", "", "", "3", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    FakeTools fake;
    auto env = fake.env();
    env_set(env, "FAKE_LP_OUT", c.out);
    env_set(env, "FAKE_LP_ERR", c.err);
    env_set(env, "FAKE_LP_STATUS", c.status);
    auto printed = print_pdf("/x/R.pdf", kOptions, env);
    // Success answers the standard output, which may be empty; failure answers the trimmed error
    // output and drops the standard output.
    if (c.answer) {
      ASSERT_TRUE(printed) << c.what;
      EXPECT_EQ(*printed, *c.answer) << c.what;
    } else {
      ASSERT_FALSE(printed) << c.what;
      EXPECT_EQ(printed.error(), c.error) << c.what;
    }
  }
  // Refused options or pages start nothing; the options are tested first.
  FakeTools fake;
  auto bad_both = print_pdf_pages("/x/R.pdf", "x", {"-P", 1, "one-sided", false}, fake.env());
  EXPECT_EQ(bad_both.error(), "imprimante invalide");
  auto bad_pages = print_pdf_pages("/x/R.pdf", "1,,2", kOptions, fake.env());
  EXPECT_EQ(bad_pages.error(), "pages invalides : « 1,,2 » (exemple : 1-3, 5)");
  EXPECT_EQ(fake.log("lp"), "");
}

TEST(FakePrintTools, XdgOpenGetsTheTargetAndItsEndIsReported) {
  FakeTools fake;
  auto env = fake.env();
  ASSERT_TRUE(open_with_system("/tmp/UlvoOffice/impression-1/R.pdf", env));
  EXPECT_EQ(fake.log("xdg-open"), "/tmp/UlvoOffice/impression-1/R.pdf\nLC_ALL=" +
                                      env_get(env, "LC_ALL").value_or("unset") + "\n--\n");

  env_set(env, "FAKE_XDG_STATUS", "4");
  EXPECT_EQ(open_with_system("https://example.org", env).error(), "ouverture impossible (exit status: 4)");
  // FAKE_XDG_STATUS is still 4 here, yet the signal is what gets reported.
  env_set(env, "FAKE_XDG_SIGNAL", "TERM");
  EXPECT_EQ(open_with_system("x", env).error(), "ouverture impossible (signal: " + std::to_string(SIGTERM) + ")");
}

}  // namespace
}  // namespace ulvo::print

namespace ulvo::print {
namespace {

TEST(FakePrintTools, PrintFileChecksThePathFirst) {
  ulvo::testing::FakeTools fake;
  const PrintOptions bad_options{"", 0, "x", false};
  // The cases fix the order of the checks: file type, then options, then pages. "/x/notes.txt" is
  // refused for its type although its options and pages are wrong too; "/x/R.PDF" passes, as case
  // is ignored, and stops at the printer. "/x/.pdf" counts as a name without extension. The length
  // 10 keeps the NUL byte inside the string.
  struct Case {
    std::string path;
    PrintOptions options;
    std::string pages;
    std::string error;
  } cases[] = {
      {"/x/notes.txt", bad_options, "x", "seuls les fichiers PDF sont imprimés"},
      {"/x/.pdf", kOptions, "", "seuls les fichiers PDF sont imprimés"},
      {std::string("/x/a\0b.pdf", 10), kOptions, "", "chemin invalide : octet nul"},
      {"/x/R.PDF", bad_options, "x", "imprimante invalide"},
      {"/x/R.pdf", kOptions, "1-", "pages invalides : « 1- » (exemple : 1-3, 5)"},
  };
  for (const auto& c : cases) {
    auto printed = print_file(c.path, c.pages, c.options, fake.env());
    ASSERT_FALSE(printed) << c.path;
    EXPECT_EQ(printed.error(), c.error) << c.path;
  }
  EXPECT_EQ(fake.log("lp"), "");

  // A PDF path that does not exist still goes to lp, whose answer is the result.
  auto env = fake.env();
  env_set(env, "FAKE_LP_ERR", "lp: Error - unable to access \"/x/absent.pdf\"\n");
  env_set(env, "FAKE_LP_STATUS", "1");
  EXPECT_EQ(print_file("/x/absent.pdf", "", kOptions, env).error(), "lp: Error - unable to access \"/x/absent.pdf\"");
}

}  // namespace
}  // namespace ulvo::print
