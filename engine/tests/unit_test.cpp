// Pure parts of the engine: command line and configuration, argument readers, profile.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/args.hpp"
#include "engine/document/language.hpp"
#include "engine/engine.hpp"
#include "engine/memory.hpp"
#include "engine/profile.hpp"
#include "engine/tests/harness.hpp"

namespace {

using namespace ulvo::engine;
using nlohmann::json;

// The map is moved into the closure, so the returned lookup owns its variables and stays valid
// after this call. A name missing from the map gives nullopt, while a variable set to "" gives an
// empty string; the tests below rely on telling the two apart.
EnvLookup lookup_in(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(EngineArgs, CommandLine) {
  // The program folder is set here so that a failure can only come from the arguments, not from
  // the missing mandatory variable.
  auto env = lookup_in({{"ULVO_ENGINE_PROGRAM_DIR", "/lo"}});
  EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse_args({"--version"}, env)));
  // What follows "--version" is ignored, but the option counts only in first position and in lower
  // case, as the refused lists below show. An empty argument is still an argument and is refused
  // too.
  EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse_args({"--version", "x"}, env)));
  for (auto args : std::vector<std::vector<std::string>>{{"x", "--version"}, {"--Version"}, {""}}) {
    auto parsed = parse_args(args, env);
    // ASSERT stops the test here, because std::get on the wrong alternative would throw.
    ASSERT_TRUE(std::holds_alternative<ArgsError>(parsed));
    EXPECT_EQ(std::get<ArgsError>(parsed).message,
              "aucun argument attendu : la configuration passe par les variables ULVO_ENGINE_*");
  }
  EXPECT_TRUE(std::holds_alternative<Args>(parse_args({}, env)));
}

TEST(EngineArgs, VariablesAndDefaults) {
  // "\xff" can't occur in UTF-8. A value that isn't valid text is treated like an empty one, and
  // for this mandatory variable both lead to the same error as leaving it out.
  for (std::string dir : {"", "\xff"}) {
    auto parsed = parse_args({}, lookup_in({{"ULVO_ENGINE_PROGRAM_DIR", dir}}));
    ASSERT_TRUE(std::holds_alternative<ArgsError>(parsed));
    EXPECT_EQ(std::get<ArgsError>(parsed).message, "ULVO_ENGINE_PROGRAM_DIR est obligatoire");
  }
  // Optional variables that are empty or not UTF-8 fall back as if unset: the empty profile
  // becomes nullopt and the "\xfe" document language becomes fr-CA. If parsing returned an error
  // instead, std::get would throw and fail the test.
  auto defaults = std::get<Args>(parse_args(
      {}, lookup_in({{"ULVO_ENGINE_PROGRAM_DIR", "/lo"}, {"ULVO_ENGINE_LANG", ""},
                     {"ULVO_ENGINE_PROFILE", ""}, {"ULVO_ENGINE_DOC_LANG", "\xfe"}})));
  EXPECT_EQ(defaults.program_dir, "/lo");
  EXPECT_EQ(defaults.profile, std::nullopt);
  EXPECT_EQ(defaults.lang, "fr-FR");
  EXPECT_EQ(defaults.author, "");
  EXPECT_EQ(defaults.profile_root, std::nullopt);
  // The document language has its own default, distinct from the fr-FR of lang; setting one
  // doesn't change the other.
  EXPECT_EQ(defaults.doc_lang, "fr-CA");
  EXPECT_EQ(defaults.grammar_url, std::nullopt);

  auto set = std::get<Args>(parse_args(
      {}, lookup_in({{"ULVO_ENGINE_PROGRAM_DIR", " /lo "}, {"ULVO_ENGINE_PROFILE", "/p"},
                     {"ULVO_ENGINE_LANG", "en-US"}, {"ULVO_ENGINE_AUTHOR", "Zoé"},
                     {"ULVO_ENGINE_PROFILE_ROOT", "/r"}, {"ULVO_ENGINE_DOC_LANG", "fr-BE"},
                     {"ULVO_ENGINE_GRAMMAR_URL", "http://127.0.0.1:1/t/v2/"}})));
  // Values are taken as given, surrounding spaces included, since a path may legitimately contain
  // them.
  EXPECT_EQ(set.program_dir, " /lo ");
  EXPECT_EQ(set.profile, "/p");
  EXPECT_EQ(set.lang, "en-US");
  EXPECT_EQ(set.author, "Zoé");
  EXPECT_EQ(set.profile_root, "/r");
  EXPECT_EQ(set.doc_lang, "fr-BE");
  EXPECT_EQ(set.grammar_url, "http://127.0.0.1:1/t/v2/");
}

TEST(EngineArgs, MemoryLimit) {
  // A count of MiB; anything else leaves the engine unbounded.
  struct Case {
    std::optional<std::string> value;
    // nullopt stands for no limit.
    std::optional<std::uint64_t> mib;
  };
  // The whole value must be decimal digits: a sign, a fraction, a leading space or a unit suffix
  // rejects it rather than being partly read, so "2G" doesn't become 2. Zero means no limit too.
  // 9999999999999 would fit in the 64-bit field, yet it is refused, so the accepted range is
  // narrower than the type.
  for (const auto& c : std::vector<Case>{{"700", 700}, {"4096", 4096}, {std::nullopt, std::nullopt},
                                         {"", std::nullopt}, {"0", std::nullopt}, {"-5", std::nullopt},
                                         {"1.5", std::nullopt}, {" 700", std::nullopt}, {"2G", std::nullopt},
                                         {"9999999999999", std::nullopt}}) {
    std::map<std::string, std::string> vars{{"ULVO_ENGINE_PROGRAM_DIR", "/lo"}};
    // The variable is added only when the case has a value, which keeps "absent" and "" as two
    // separate inputs.
    if (c.value) vars["ULVO_ENGINE_MEMORY_LIMIT"] = *c.value;
    SCOPED_TRACE(c.value.value_or("(absent)"));
    EXPECT_EQ(std::get<Args>(parse_args({}, lookup_in(vars))).memory_limit_mib, c.mib);
  }
  // How the bound reads in the answer of a load that passed it.
  struct Text {
    std::uint64_t mib;
    const char* text;
  };
  // Below 1024 the count is shown in Mio; from 1024 on it is divided by 1024 and rounded to one
  // decimal, with a French comma and no ",0". So 3925 / 1024 = 3.83 gives "3,8 Gio", and 4045 /
  // 1024 = 3.95 rounds up to 4.0 and reads "4 Gio".
  for (auto t : std::vector<Text>{{700, "700 Mio"}, {1023, "1023 Mio"}, {1024, "1 Gio"}, {2048, "2 Gio"},
                                  {3925, "3,8 Gio"}, {4045, "4 Gio"}, {1536, "1,5 Gio"}})
    EXPECT_EQ(memory_text(t.mib), t.text) << t.mib;
  EXPECT_EQ(memory_exhausted_text(3925), "document trop volumineux pour la mémoire permise (3,8 Gio par document)");
}

TEST(EngineArgs, ArgumentReaders) {
  // nlohmann keeps integers and floating-point numbers apart: 2.0 and 1e3 parse as floating point,
  // and 9223372036854775808, one above the int64 maximum, parses as unsigned.
  json r = json::parse(R"({"big": 4294967297, "wrap": 2147483648, "neg": -5, "frac": 2.0,
      "exp": 1e3, "text": "5", "huge": 9223372036854775808, "max": 9223372036854775807,
      "zero": 0, "t": true, "f": false, "s": "", "n": null, "scale": 2, "half": 0.5})");
  // Counts are never negative: what would be, as sent or once narrowed, reads 1.
  struct IntCase {
    const char* key;
    std::int32_t as_int;
    std::int32_t count;
  };
  // Integers are narrowed to their low 32 bits: 4294967297 is 2^32 + 1 and reads 1, 2147483648 is
  // 2^31 and reads INT32_MIN, and the int64 maximum has all low bits set and reads -1. Anything
  // that isn't an integer within int64 gives 0 from read_int but 1 from read_count. An explicit
  // zero stays 0 as a count, unlike an absent key.
  for (auto c : std::vector<IntCase>{{"big", 1, 1}, {"wrap", INT32_MIN, 1}, {"neg", -5, 1},
                                     {"frac", 0, 1}, {"exp", 0, 1}, {"text", 0, 1}, {"huge", 0, 1},
                                     {"max", -1, 1}, {"zero", 0, 0}, {"absent", 0, 1}, {"t", 0, 1}}) {
    EXPECT_EQ(read_int(r, c.key), c.as_int) << c.key;
    EXPECT_EQ(read_count(r, c.key), c.count) << c.key;
  }
  // An empty string is a value; null or a number gives nullopt, with no conversion to text.
  EXPECT_EQ(read_string(r, "s"), "");
  EXPECT_EQ(read_string(r, "text"), "5");
  EXPECT_EQ(read_string(r, "n"), std::nullopt);
  EXPECT_EQ(read_string(r, "zero"), std::nullopt);
  EXPECT_TRUE(read_bool(r, "t"));
  // Only the JSON value true counts. Nonempty strings aren't treated as true.
  for (const char* key : {"f", "s", "zero", "absent", "text"}) EXPECT_FALSE(read_bool(r, key)) << key;
  // Unlike read_int with 2.0, read_number accepts either kind of number, so the integer 2 reads
  // 2.0. The third argument is returned when the value has another type, as with "text" below.
  EXPECT_EQ(read_number(r, "scale", 1.0), 2.0);
  EXPECT_EQ(read_number(r, "half", 1.0), 0.5);
  EXPECT_EQ(read_number(r, "text", 1.0), 1.0);
  // Readers never fail on a request that is not an object.
  EXPECT_EQ(read_int(json::array({1}), "x"), 0);
  // A JSON string has no keys, and nlohmann's value() would throw on it, so the readers have to
  // handle that type themselves.
  EXPECT_EQ(read_string(json("x"), "x"), std::nullopt);
}

TEST(EngineArgs, RequestNames) {
  // Comparing sets ignores the order of the table. Adding, removing or renaming a request requires
  // the same change in the expected list.
  std::set<std::string_view> names;
  for (const auto& r : request_names()) names.insert(r.name);
  std::set<std::string_view> expected = {
      "hello", "quit", "load", "info", "save", "save_as_location", "save_in_place", "paint",
      "paint_window", "key", "mouse", "text", "window_key", "window_mouse", "window_text",
      "window_close", "dialog_event", "uno", "command_values", "selection", "set_text_selection",
      "reset_selection", "paste", "set_part", "set_part_mode", "client_zoom", "visible_area"};
  EXPECT_EQ(names, expected);
}

// Profile settings

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search resumes one character after each match, so overlapping matches count: "aa" is found
  // twice in "aaa". The markers searched for below can't overlap themselves.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(EngineProfile, Skeleton) {
  // Tests below cut the skeleton at fixed offsets, so a change in its length means revising those
  // offsets as well.
  EXPECT_EQ(settings_skeleton().size(), 210u);
  // The apostrophe is left alone while the double quote is escaped.
  EXPECT_EQ(xml_value("a&<b>\"'"), "<value>a&amp;&lt;b&gt;&quot;'</value>");
}

TEST(EngineProfile, MergeOfEmptyFile) {
  auto without = merge_settings("", profile_items("fr-CA", std::nullopt));
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(without.rfind(std::string(settings_skeleton()).substr(0, 196), 0), 0u);
  EXPECT_EQ(count(without, "<item "), 13u);
  // Links in documents stay unresolved and the network content providers are off, with
  // and without proofreading.
  const std::string providers =
      "<item oor:path=\"/org.openoffice.ucb.Configuration/ContentProviders/Local/SecondaryKeys/"
      "Office/ProviderData/org.openoffice.ucb.Configuration:ContentProviderData['";
  // One contiguous string pins the order and adjacency of these items as well as their content. It
  // stops after the name IsEnabled, before its value, so that the same text can be searched for
  // with proofreading on and off.
  const std::string links =
      "<item oor:path=\"/org.openoffice.TypeDetection.Filter/Filters/org.openoffice.TypeDetection."
      "Filter:Filter['Text - txt - csv (StarCalc)']\"><prop oor:name=\"UIComponent\" oor:op=\"fuse\">"
      "<value></value></prop></item>\n"
      "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop "
      "oor:name=\"BlockUntrustedRefererLinks\" oor:op=\"fuse\"><value>true</value></prop></item>\n" +
      providers + "Provider3']\"><prop oor:name=\"ServiceName\" oor:op=\"fuse\"><value></value></prop></item>\n" +
      providers + "Provider4']\"><prop oor:name=\"ServiceName\" oor:op=\"fuse\"><value></value></prop></item>\n" +
      providers + "Provider4a']\"><prop oor:name=\"ServiceName\" oor:op=\"fuse\"><value></value></prop></item>\n" +
      providers + "Provider12']\"><prop oor:name=\"ServiceName\" oor:op=\"fuse\"><value></value></prop></item>\n" +
      providers + "Provider12a']\"><prop oor:name=\"ServiceName\" oor:op=\"fuse\"><value></value></prop></item>\n" +
      providers + "Provider12b']\"><prop oor:name=\"ServiceName\" oor:op=\"fuse\"><value></value></prop></item>\n" +
      providers + "Provider6']\"><prop oor:name=\"ServiceName\" oor:op=\"fuse\"><value></value></prop></item>\n"
      "<item oor:path=\"/org.openoffice.Office.Linguistic/GrammarChecking/LanguageTool\"><prop oor:name=\"IsEnabled\"";
  EXPECT_NE(without.find(links), std::string::npos) << without;
  // Proofreading is switched off by an explicit false, not by leaving the item out, and this item
  // is the last before the closing tag.
  EXPECT_NE(without.find("<item oor:path=\"/org.openoffice.Office.Linguistic/GrammarChecking/"
                         "LanguageTool\"><prop oor:name=\"IsEnabled\" oor:op=\"fuse\">"
                         "<value>false</value></prop></item>\n</oor:items>\n"),
            std::string::npos);

  // The "&" in the address checks that configuration values are escaped on their way into the XML.
  auto with = merge_settings("", profile_items("fr-CA", "http://127.0.0.1:9/a&b/v2/"));
  // Proofreading brings the total from 13 items to 40, that is 27 more.
  EXPECT_EQ(count(with, "<item "), 40u);
  EXPECT_EQ(count(with, "</item>\n"), 40u);
  EXPECT_NE(with.find(links), std::string::npos);
  EXPECT_NE(with.find("<value>http://127.0.0.1:9/a&amp;b/v2/</value>"), std::string::npos);
  EXPECT_NE(with.find("<prop oor:name=\"Locales\" oor:op=\"fuse\"><value>fr fr-CA fr-FR fr-BE fr-CH fr-LU fr-MC</value>"),
            std::string::npos);
  // fr-MC is the last of the locales above, so this match can run up to the closing tag. It has an
  // empty SpellCheckerList, while the checker is named in LastFoundSpellCheckers.
  EXPECT_NE(with.find("<item oor:path=\"/org.openoffice.Office.Linguistic/ServiceManager/SpellCheckerList\">"
                      "<prop oor:name=\"fr-MC\" oor:op=\"fuse\" oor:type=\"oor:string-list\"><value></value></prop></item>\n"
                      "<item oor:path=\"/org.openoffice.Office.Linguistic/ServiceManager/LastFoundSpellCheckers\">"
                      "<prop oor:name=\"fr-MC\" oor:op=\"fuse\" oor:type=\"oor:string-list\">"
                      "<value><it>org.openoffice.lingu.MySpellSpellChecker</it></value></prop></item>\n</oor:items>"),
            std::string::npos);
  // A second merge with the same configuration changes nothing.
  EXPECT_EQ(merge_settings(with, profile_items("fr-CA", "http://127.0.0.1:9/a&b/v2/")), with);
  // Switching proofreading off removes its entries.
  auto off = merge_settings(with, profile_items("fr-CA", std::nullopt));
  // The result must be identical byte for byte, so the merge also has to drop items that the new
  // configuration no longer mentions, not just overwrite those it does.
  EXPECT_EQ(off, without);
}

TEST(EngineProfile, MergeReplacesEveryCopy) {
  // The key stops after the property name, so it matches an element with or without the oor:op
  // attribute.
  std::string key = "<item oor:path=\"/org.openoffice.Office.Linguistic/General\"><prop oor:name=\"DefaultLocale\"";
  std::string other = "<item oor:path=\"/x\"><prop oor:name=\"y\" oor:op=\"fuse\"><value>1</value></prop></item>\n";
  // The skeleton's first 197 characters plus the 13 of "</oor:items>\n" make its 210. Between them
  // sit two old copies of the same setting, written differently, around an unrelated item; the
  // second copy has no newline after it.
  std::string text = std::string(settings_skeleton().substr(0, 197)) + key +
                     " oor:op=\"fuse\"><value>de</value></prop></item>\n" + other + key +
                     "><value>it</value></prop></item>" + "</oor:items>\n";
  // "fr&BE" is no real locale; it makes the replaced value need escaping.
  auto merged = merge_settings(text, profile_items("fr&BE", std::nullopt));
  EXPECT_EQ(count(merged, key), 1u);
  // The unrelated item survives exactly once, its newline included, although copies were removed
  // on both sides of it.
  EXPECT_EQ(count(merged, other), 1u);
  EXPECT_NE(merged.find(key + " oor:op=\"fuse\"><value>fr&amp;BE</value></prop></item>\n"), std::string::npos);
  EXPECT_EQ(merged.find("<value>de</value>"), std::string::npos);
  EXPECT_EQ(merged.find("<value>it</value>"), std::string::npos);

  // An element with no "</item>" after it stays; the new one is added all the same.
  std::string open_ended = std::string(settings_skeleton().substr(0, 197)) + "</oor:items>\n" + key + "<value>x";
  auto kept = merge_settings(open_ended, profile_items("fr-CA", std::nullopt));
  // One is the unfinished element, whose end can't be found and which is therefore left in place;
  // the other is the item just added.
  EXPECT_EQ(count(kept, key), 2u);

  // A file cut short loses its content to the skeleton.
  auto rebuilt = merge_settings("<?xml version=\"1.0\"?><oor:items>" + other, profile_items("fr-CA", std::nullopt));
  // Without the closing "</oor:items>" nothing of the old text is kept, not even the complete item
  // it held.
  EXPECT_EQ(rebuilt, merge_settings("", profile_items("fr-CA", std::nullopt)));
}

TEST(EngineProfile, FolderUrl) {
  // Encoding works on UTF-8 bytes, with uppercase hex: "é" is C3 A9 and becomes %C3%A9. A "%"
  // already in the path is encoded too, as %25, while slashes stay and one is added at the end.
  EXPECT_EQ(folder_url("/tmp/a b/é#%?{}`<>\"x"),
            "file:///tmp/a%20b/%C3%A9%23%25%3F%7B%7D%60%3C%3E%22x/");
  // A slash already at the end isn't doubled.
  EXPECT_EQ(folder_url("/tmp/p/"), "file:///tmp/p/");
  // A relative path has no file URL, and the empty string reports that.
  EXPECT_EQ(folder_url("relative/p"), "");
  EXPECT_EQ(folder_url(std::string("/a\x01\x7f", 4)), "file:///a%01%7F/");
}

TEST(EngineProfile, PreparationOnDisk) {
  ulvo::engine::testing::TempFolder temp;
  Args args;
  // Neither folder exists yet, so the preparation has to create the parent as well; the space
  // checks the encoding of the returned URL.
  args.profile = temp.path + "/profils/un profil";
  args.doc_lang = "fr-CA";

  std::string url = prepare_profile(args);
  EXPECT_EQ(url, "file://" + temp.path + "/profils/un%20profil/");
  std::string file = *args.profile + "/user/registrymodifications.xcu";
  struct stat st;
  // ASSERT matters here: if stat failed, the mode read next would be uninitialised.
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask removes the file type bits. The settings are readable by their owner alone, and the
  // folders, including the intermediate one checked below, are just as closed.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((*args.profile + "/user").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((temp.path + "/profils").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::stringstream content;
  content << std::ifstream(file).rdbuf();
  EXPECT_EQ(content.str(), merge_settings("", profile_items("fr-CA", std::nullopt)));

  // Nothing changed: the file is not written again. An old crash report goes.
  std::filesystem::create_directories(*args.profile + "/crash/dump");
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The inode number identifies the file itself, not its path, so it tells whether another file
  // has taken its place.
  auto inode = st.st_ino;
  prepare_profile(args);
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);
  EXPECT_FALSE(std::filesystem::exists(*args.profile + "/crash"));

  // A changed configuration replaces the file whole.
  args.grammar_url = "http://127.0.0.1:5/jeton/v2/";
  prepare_profile(args);
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // A different inode shows that a new file took over the path instead of the old one being
  // rewritten in place. The new file needs its restrictive mode set again, hence the next check.
  EXPECT_NE(st.st_ino, inode);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::stringstream changed;
  changed << std::ifstream(file).rdbuf();
  EXPECT_EQ(count(changed.str(), "<item "), 40u);
  // The settings file is the only entry, so no temporary file remains after the replacement.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(*args.profile + "/user"), {}), 1);

  // A settings file that is not UTF-8 counts as empty.
  std::ofstream(file, std::ios::trunc) << "\xff</oor:items>";
  // The stream was a temporary, already flushed and closed at the end of its statement, so the
  // content is on disk here. That content has the closing tag, so the invalid byte is what makes
  // it count as empty.
  prepare_profile(args);
  std::stringstream rebuilt;
  rebuilt << std::ifstream(file).rdbuf();
  // The address set earlier still applies, so the rebuilt file includes the proofreading items.
  EXPECT_EQ(rebuilt.str(), merge_settings("", profile_items("fr-CA", args.grammar_url)));
}

TEST(EngineProfile, UnusableFoldersDoNotStopTheStart) {
  ulvo::engine::testing::TempFolder temp;
  Args args;
  args.profile = temp.path + "/p";
  std::filesystem::create_directories(*args.profile);
  // A plain file occupies the name where the settings folder is needed, so that folder can't be
  // created.
  std::ofstream(*args.profile + "/user") << "un fichier";
  std::ofstream(*args.profile + "/crash") << "un fichier";
  // The URL is returned even though no settings could be written.
  EXPECT_EQ(prepare_profile(args), "file://" + temp.path + "/p/");
  // The crash entry is removed whether it is a folder or, as here, a plain file.
  EXPECT_FALSE(std::filesystem::exists(*args.profile + "/crash"));
  // The obstructing file is left as it is, not deleted to make room.
  EXPECT_TRUE(std::filesystem::is_regular_file(*args.profile + "/user"));
}

TEST(EngineLanguage, ScopesThatNeedATextBeingEdited) {
  // A default-constructed json is null and stands for a command sent without an argument object.
  const json none;
  // Builds the typed form {"Language": {"type": "string", "value": ...}}. A bare string under
  // "Language" isn't accepted as equivalent, as one case below shows.
  auto language = [](const char* value) { return json({{"Language", {{"type", "string"}, {"value", value}}}}); };
  struct Case {
    std::string command;
    json args;
    // True when the Language value starts with Paragraph_ or Current_; Default_ gives false, and
    // what follows the prefix doesn't matter. Command and argument names must match whole, so
    // LanguageStatusX and OtherLanguage don't count.
    bool needs_text;
  } cases[] = {
      {".uno:LanguageStatus?Language:string=Paragraph_Anglais (Canada)", none, true},
      {".uno:LanguageStatus?Language:string=Current_Anglais (Canada)", none, true},
      {".uno:LanguageStatus?Language:string=Paragraph_LANGUAGE_NONE", none, true},
      {".uno:LanguageStatus?Language:string=Current_RESET_LANGUAGES", none, true},
      {".uno:LanguageStatus?Language:string=Default_Français (France)", none, false},
      {".uno:LanguageStatus?Language:string=Default_RESET_LANGUAGES", none, false},
      // Another argument before it, and the argument named without its type.
      {".uno:LanguageStatus?Other:long=1&Language:string=Paragraph_Anglais (Canada)", none, true},
      {".uno:LanguageStatus?Language=Current_Anglais (Canada)", none, true},
      {".uno:LanguageStatus?OtherLanguage:string=Paragraph_Anglais (Canada)", none, false},
      // The argument object.
      {".uno:LanguageStatus", language("Paragraph_Anglais (Canada)"), true},
      {".uno:LanguageStatus", language("Default_Anglais (Canada)"), false},
      {".uno:LanguageStatus", json({{"Language", "Paragraph_Anglais (Canada)"}}), false},
      {".uno:LanguageStatus", none, false},
      // Other commands.
      {".uno:LanguageStatusX?Language:string=Paragraph_Anglais (Canada)", none, false},
      {".uno:FontDialog", language("Paragraph_Anglais (Canada)"), false},
      {".uno:SetLanguage?Language:string=Paragraph_Anglais (Canada)", none, false},
  };
  for (const auto& c : cases) {
    // The cases share a few command names, so the trace adds the argument object to identify the
    // one that failed.
    SCOPED_TRACE(c.command + " " + c.args.dump());
    EXPECT_EQ(sets_language_of_text_being_edited(c.command, c.args), c.needs_text);
  }
}

}  // namespace
