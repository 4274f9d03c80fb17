#pragma once
// Preparation of the engine's own LibreOffice profile: the folder, the crash report of an
// earlier run, and the settings merged into "user/registrymodifications.xcu".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/args.hpp"

namespace ulvo::engine {

// One setting: the element keyed by `path` and `name` is removed, then written anew with
// `value` (a complete value element) when there is one.
struct Item {
  std::string name;
  std::optional<std::string> value;
  std::string path;
  bool list = false;
};

// "&", "<", ">" and quotation marks escaped for the XML text.
std::string xml_escape(std::string_view text);
// "<value>" + escaped text + "</value>"
std::string xml_value(std::string_view text);

// The settings merged into every profile, in merge order.
std::vector<Item> profile_items(const std::string& doc_lang,
                                const std::optional<std::string>& grammar_url);

// The settings file's content when it has no usable one.
std::string_view settings_skeleton();

// `text` with every managed element removed and the current ones appended before
// "</oor:items>".
std::string merge_settings(std::string text, const std::vector<Item>& items);

// "file://" URL of an absolute folder path, ending in "/"; the empty text for a relative one.
std::string folder_url(std::string_view absolute_path);

// Prepares the profile folder `args.profile` and returns the profile URL for LibreOffice.
// Problems are reported on standard error and never stop the start-up.
std::string prepare_profile(const Args& args);

}  // namespace ulvo::engine
