/*
 * Builds the list of settings the engine imposes on its LibreOffice profile and merges it into the
 * profile's settings file as plain text, without an XML parser. Preparation creates the folders,
 * removes an old crash report, then reads, merges and, if something changed, replaces the file.
 * Settings outside the list are kept as long as the file is usable. The last step turns the folder
 * into the URL given to LibreOffice, and is reached even when the settings could not be written.
 */
#include "engine/profile.hpp"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/atomic_file.hpp"
#include "common/percent.hpp"
#include "common/private_temp.hpp"
#include "common/sys_error.hpp"
#include "common/text.hpp"

namespace ulvo::engine {
namespace {

// Serves twice: a text without it counts as unusable, and new elements go just before its last
// occurrence.
constexpr std::string_view items_end = "</oor:items>";
constexpr const char* grammar_checker = "org.openoffice.lingu.LanguageToolGrammarChecker";
constexpr const char* french_locales[] = {"fr-CA", "fr-FR", "fr-BE", "fr-CH", "fr-LU", "fr-MC"};
// The office's content providers that reach the network: http, its WebDAV names, https and
// its WebDAV names, ftp.
constexpr const char* network_content_providers[] = {"Provider3",  "Provider4",   "Provider4a",
                                                     "Provider12", "Provider12a", "Provider12b",
                                                     "Provider6"};

// This text is both the search key and the start of the element written, so the two cannot drift
// apart. It stops after the quote that closes the name, so "fr-CA" does not match a longer name
// and any attributes may follow. An element with its attributes in another order or spacing is not
// found.
std::string item_key(const Item& item) {
  return "<item oor:path=\"" + item.path + "\"><prop oor:name=\"" + item.name + "\"";
}

// Each copy is erased from the key to the next "</item>", with one newline after it so that
// repeated merges leave no blank lines. A copy that is never closed stops the search and stays.
void remove_all_copies(std::string& text, const std::string& key) {
  while (true) {
    auto start = text.find(key);
    if (start == std::string::npos) return;
    auto close = text.find("</item>", start + key.size());
    if (close == std::string::npos) return;
    auto end = close + std::string_view("</item>").size();
    if (end < text.size() && text[end] == '\n') ++end;
    text.erase(start, end - start);
  }
}

std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return content.str();
}

void report_settings_failure(const std::string& error) {
  std::fprintf(stderr, "ulvo-engine : réglages non appliqués au profil : %s\n", error.c_str());
}

}  // namespace

// Each input character is looked at once, so the ampersands of the entities are not escaped again:
// "a<b&c" gives "a&lt;b&amp;c". Apostrophes pass unchanged.
std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string xml_value(std::string_view text) { return "<value>" + xml_escape(text) + "</value>"; }

// The list names the same settings with or without a grammar address. Without one, most
// proofreading items carry no value, which makes the merge remove what an earlier run with an
// address left in the profile.
std::vector<Item> profile_items(const std::string& doc_lang,
                                const std::optional<std::string>& grammar_url) {
  const bool g = grammar_url.has_value();
  const std::string product = "/org.openoffice.Setup/Product";
  const std::string language_tool = "/org.openoffice.Office.Linguistic/GrammarChecking/LanguageTool";
  const std::string service_manager = "/org.openoffice.Office.Linguistic/ServiceManager";
  auto only_with_g = [g](std::string value) { return g ? std::optional(value) : std::nullopt; };

  std::vector<Item> items = {
      {"ooName", xml_value("UlvoOffice"), product, false},
      {"ooVendor", xml_value("Projet Pelmora"), product, false},
      {"DefaultLocale", xml_value(doc_lang), "/org.openoffice.Office.Linguistic/General", false},
      {"UIComponent", "<value></value>",
       "/org.openoffice.TypeDetection.Filter/Filters/"
       "org.openoffice.TypeDetection.Filter:Filter['Text - txt - csv (StarCalc)']",
       false},
  };
  // A document may name images, objects and sections by URL. The office fetches none of
  // them on its own: links from documents outside trusted locations (there are none) stay
  // unresolved, and its content providers for network schemes are switched off, which also
  // covers the style images (backgrounds, bullets, fills) that the first setting misses.
  items.push_back({"BlockUntrustedRefererLinks", "<value>true</value>",
                   "/org.openoffice.Office.Common/Security/Scripting", false});
  // An empty service name leaves the provider's entry in place with no service behind it.
  for (const char* provider : network_content_providers) {
    items.push_back({"ServiceName", "<value></value>",
                     std::string("/org.openoffice.ucb.Configuration/ContentProviders/Local/"
                                 "SecondaryKeys/Office/ProviderData/"
                                 "org.openoffice.ucb.Configuration:ContentProviderData['") +
                         provider + "']",
                     false});
  }
  // The switch itself is written in both cases, as "true" or "false"; the address and the
  // certificate check are only removed when there is no grammar address.
  items.insert(items.end(), {
      {"IsEnabled", std::string("<value>") + (g ? "true" : "false") + "</value>", language_tool,
       false},
      {"BaseURL", g ? std::optional(xml_value(*grammar_url)) : std::nullopt, language_tool, false},
      {"SSLCertVerify", only_with_g("<value>true</value>"), language_tool, false},
  });
  // The finished value is "<value>fr fr-CA fr-FR fr-BE fr-CH fr-LU fr-MC</value>".
  std::string locales = "<value>fr";
  for (const char* l : french_locales) locales += std::string(" ") + l;
  locales += "</value>";
  items.push_back({"Locales", only_with_g(locales),
                   service_manager + "/GrammarCheckers/" + grammar_checker, false});
  const std::string checker_list = std::string("<value><it>") + grammar_checker + "</it></value>";
  for (const char* l : french_locales) {
    items.push_back({l, only_with_g(checker_list), service_manager + "/GrammarCheckerList", true});
    items.push_back(
        {l, only_with_g(checker_list), service_manager + "/LastFoundGrammarCheckers", true});
  }
  // With a grammar address, the list of spell checkers for these locales is written empty while
  // the last found one is still named. Without an address both entries are removed.
  for (const char* l : french_locales) {
    items.push_back({l, only_with_g("<value></value>"), service_manager + "/SpellCheckerList", true});
    items.push_back({l, only_with_g("<value><it>org.openoffice.lingu.MySpellSpellChecker</it></value>"),
                     service_manager + "/LastFoundSpellCheckers", true});
  }
  return items;
}

std::string_view settings_skeleton() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\""
         " xmlns:xs=\"http://www.w3.org/2001/XMLSchema\""
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
         "</oor:items>\n";
}

// Merging twice gives the same text: the managed elements are taken out and put back in the same
// order at the end. That lets the caller compare texts to see whether the file needs writing. A
// text without the closing tag is replaced by the skeleton, and its content is lost.
std::string merge_settings(std::string text, const std::vector<Item>& items) {
  if (text.find(items_end) == std::string::npos) text = std::string(settings_skeleton());
  for (const auto& item : items) {
    std::string key = item_key(item);
    remove_all_copies(text, key);
    if (!item.value) continue;
    std::string element = key + " oor:op=\"fuse\"" +
                          (item.list ? " oor:type=\"oor:string-list\"" : "") + ">" +
                          *item.value + "</prop></item>\n";
    auto at = text.rfind(items_end);
    text.insert(at == std::string::npos ? text.size() : at, element);
  }
  return text;
}

// A path that already ends in a slash gets no second one.
std::string folder_url(std::string_view absolute_path) {
  if (absolute_path.empty() || absolute_path.front() != '/') return "";
  std::string url = "file://" + percent_encode_path(absolute_path);
  if (url.back() != '/') url += '/';
  return url;
}

// `args.profile` must hold a value: it is read without a test.
std::string prepare_profile(const Args& args) {
  const std::string& p = *args.profile;
  (void)ulvo::make_private_folders(p);

  std::error_code ec;
  std::filesystem::path crash = std::filesystem::path(p) / "crash";
  // symlink_status looks at the entry itself, so a link named "crash" counts even when its target
  // is gone, and remove_all then deletes the link, not what it points to.
  if (std::filesystem::symlink_status(crash, ec).type() != std::filesystem::file_type::not_found &&
      !ec) {
    std::fprintf(stderr, "ulvo-engine : rapport de plantage précédent retiré du profil\n");
    std::filesystem::remove_all(crash, ec);
  }

  auto items = profile_items(args.doc_lang, args.grammar_url);
  std::string user = p + "/user";
  if (int error = ulvo::make_private_folders(user); error != 0) {
    report_settings_failure(ulvo::errno_text(error));
  } else {
    std::string file = user + "/registrymodifications.xcu";
    auto read = read_text(file);
    // A missing, unreadable or badly encoded file counts as empty, so the merge starts from the
    // skeleton and the file is written anew.
    std::string before = read && ulvo::is_valid_utf8(*read) ? *read : std::string();
    std::string after = merge_settings(before, items);
    if (after != before) {
      // The file will hold the proofreading address and its token: private, and replaced
      // whole so that a crash never leaves it cut short.
      if (auto written = ulvo::replace_file(file, after, {.mode = 0600}); !written)
        report_settings_failure(written.error());
    }
  }
  if (args.grammar_url)
    std::fprintf(stderr, "ulvo-engine : correction du français par UlvoCorrect\n");

  char resolved[PATH_MAX];
  // realpath needs an existing folder, so it comes after the folders are made. If it fails, the
  // path is used as given, and a relative one then yields the empty URL.
  std::string absolute = ::realpath(p.c_str(), resolved) ? std::string(resolved) : p;
  return folder_url(absolute);
}

}  // namespace ulvo::engine
