// What the program asks and proposes when it must close a window without its page.
#include <gtest/gtest.h>

#include <unistd.h>

#include "app/backend/app/pageless_close.hpp"

namespace ulvo::app {
namespace {

using nlohmann::json;

// Names arrive ready to show, without folders. A single name stands inside the sentence, while
// several switch it to the plural with one quoted name per line.
TEST(PagelessClose, QuestionNamesEveryUnsavedDocument) {
  auto one = unsaved_quit_question(apps::AppKind::writer, {"lettre.odt"});
  EXPECT_EQ(one.title, "Quitter UlvoWriter");
  EXPECT_EQ(one.text,
            "Les modifications de « lettre.odt » ne sont pas enregistrées.\n\n"
            "L'affichage ne répond plus. Voulez-vous les enregistrer avant de quitter ?");
  // The comparison covers the order of the buttons as well as their labels.
  EXPECT_EQ(one.buttons, (std::vector<std::string>{"Enregistrer", "Quitter sans enregistrer", "Annuler"}));

  auto two = unsaved_quit_question(apps::AppKind::office, {"budget.xlsx", "Sans titre"});
  EXPECT_EQ(two.title, "Quitter UlvoOffice");
  EXPECT_EQ(two.text,
            "Les modifications de ces documents ne sont pas enregistrées :\n« budget.xlsx »\n« Sans titre »\n\n"
            "L'affichage ne répond plus. Voulez-vous les enregistrer avant de quitter ?");
}

TEST(PagelessClose, SavedInPlaceUnlessThePageWouldAskForAFile) {
  // The per-user folder name ends in the effective user id, so the path is built at run time; a
  // fixed number would match for one user only.
  const std::string untitled = "/tmp/UlvoOffice-" + std::to_string(::geteuid()) + "/Sans titre 3.docx";
  struct Case {
    json info;
    std::optional<std::string> proposal;
  };
  // No proposal means the document is saved where it is. A missing "read_only" counts as false,
  // and the extension's case is ignored, so "plan.FODG" stays in place. A drawing in another
  // format gets ".odg" beside the original: "/d/plan.vsdx" gives "/d/plan.odg". An untitled file
  // loses its temporary folder and its number: "Sans titre 1.xlsx" gives "Sans titre.xlsx".
  const Case cases[] = {
      {{{"path", "/d/rapport.docx"}, {"type", "text"}, {"read_only", false}}, std::nullopt},
      {{{"path", "/d/plan.odg"}, {"type", "drawing"}, {"read_only", false}}, std::nullopt},
      {{{"path", "/d/plan.FODG"}, {"type", "drawing"}}, std::nullopt},
      {{{"path", "/d/rapport.docx"}, {"type", "text"}, {"read_only", true}}, "/d/rapport.docx"},
      {{{"path", "/d/plan.vsdx"}, {"type", "drawing"}, {"read_only", false}}, "/d/plan.odg"},
      {{{"path", "/d/schéma"}, {"type", "drawing"}}, "/d/schéma.odg"},
      {{{"path", "/tmp/UlvoOffice/Sans titre 1.xlsx"}, {"type", "spreadsheet"}}, "Sans titre.xlsx"},
      {{{"path", untitled}, {"type", "text"}}, "Sans titre.docx"},
      {{{"path", "/d/notes"}, {"type", "text"}, {"read_only", true}}, "/d/notes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info.dump());
    EXPECT_EQ(save_as_proposal(c.info), c.proposal);
  }
}

TEST(PagelessClose, ChosenNameWithoutExtensionTakesTheProposedOne) {
  // Only a dot inside the last path component, after its first character, starts an extension:
  // ".cache" becomes ".cache.odg", and the dot of "/e.d" does not count. A proposal without an
  // extension adds nothing.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/e/lettre", "Sans titre.docx", "/e/lettre.docx"},
      {"/e/lettre.odt", "Sans titre.docx", "/e/lettre.odt"},
      {"/e/.cache", "/d/plan.odg", "/e/.cache.odg"},
      {"/e.d/lettre", "/d/notes", "/e.d/lettre"},
  };
  for (const auto& [chosen, proposal, expected] : cases) EXPECT_EQ(with_extension(chosen, proposal), expected) << chosen;
}

// The number and the extension are dropped only for an untitled file of the temporary folder;
// other paths lose just their folder.
TEST(PagelessClose, ShownNames) {
  EXPECT_EQ(shown_name("/tmp/UlvoOffice/Sans titre 12.odt"), "Sans titre");
  EXPECT_EQ(shown_name("/home/u/Documents/été.docx"), "été.docx");
  EXPECT_EQ(shown_name("seul.ods"), "seul.ods");
}

}  // namespace
}  // namespace ulvo::app
