#pragma once
// The language commands a presentation or a drawing takes only while a text is being edited.
//
// ".uno:LanguageStatus" sets a language for a scope named at the start of its "Language"
// argument: "Paragraph_" (the current paragraph), "Current_" (the selection) or "Default_"
// (all the text). In presentations and drawings LibreOffice 7.4 ends with "Unspecified
// Application Error" when it gets the paragraph or selection scope while no text is being
// edited (nothing selected, or shapes selected without a text cursor); the whole document's
// scope is safe there. The engine refuses the two scopes in that state, with this text.
#include <string_view>

#include <nlohmann/json.hpp>

namespace ulvo::engine {

inline constexpr std::string_view kLanguageNeedsText =
    "Cliquez d'abord dans un texte : cette langue s'applique au texte en cours de modification.";

// True when `command` (with its arguments, the JSON object of the request or null) sets the
// language of the paragraph or of the selection: in the command's query part
// (".uno:LanguageStatus?Language:string=Paragraph_…") or in its "Language" argument.
bool sets_language_of_text_being_edited(std::string_view command, const nlohmann::json& args);

}  // namespace ulvo::engine
