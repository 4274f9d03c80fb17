// The page's TypeScript types against the lists the back end is built from: the committed
// files are what the lists give, and every command's and engine request's keys agree
// between the C++ tables and the TypeScript interfaces.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "app/backend/commands/list.hpp"
#include "app/backend/commands/typescript.hpp"
#include "engine/protocol/messages.hpp"

namespace ulvo::commands {
namespace {

// Reads the bytes unchanged, without newline translation, since the test compares whole texts. A
// file that can't be opened gives an empty string, so it shows up as a difference or as "no
// interface", not as an error of its own.
std::string committed(const std::string& name) {
  std::ifstream in(std::string(ULVO_BRIDGE_TYPES_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first line where two texts differ, both ways, for the failure message.
std::string first_difference(const std::string& want, const std::string& have) {
  std::istringstream a(want), b(have);
  std::string la, lb;
  // Both streams advance in every round, so a text that ends early shows as <end> against the
  // other's next line. An empty result means equal lines, not equal bytes: a final newline on one
  // side only is not reported, so equality is decided by the caller's ==.
  for (int line = 1;; ++line) {
    bool more_a = static_cast<bool>(std::getline(a, la));
    bool more_b = static_cast<bool>(std::getline(b, lb));
    if (!more_a && !more_b) return "";
    if (!more_a || !more_b || la != lb)
      return "line " + std::to_string(line) + ": the lists give «" + (more_a ? la : "<end>") +
             "», the committed file has «" + (more_b ? lb : "<end>") + "»";
  }
}

// One key of a TypeScript interface, as written: name and whether it is marked optional.
struct Key {
  std::string name;
  bool optional;
  // Lets whole vectors of keys be compared, which takes in their order and the optional mark as
  // well as the names.
  bool operator==(const Key&) const = default;
};
using Interfaces = std::map<std::string, std::vector<Key>>;

// The members of every `export interface` of a generated file.
Interfaces interfaces(const std::string& text) {
  // Group 2 is set when the interface closes on its own line, as in "export interface XArgs {}";
  // no "}" line follows then.
  static const std::regex head(R"(^export interface (\w+) \{(\})?$)");
  // A quoted key such as "x-path" lands in group 1, a plain one in group 2, and the "?" in group
  // 3. The two-space indent and final semicolon are required, so a change of the generator's
  // layout must be followed here.
  static const std::regex line(R"re(^  (?:"([^"]+)"|(\w+))(\?)?: .*;$)re");
  Interfaces out;
  std::istringstream in(text);
  std::string l;
  std::vector<Key>* current = nullptr;
  std::smatch m;
  while (std::getline(in, l)) {
    if (std::regex_match(l, m, head)) {
      // Indexing creates the entry even when no member follows, so an empty interface is present
      // with no keys. The pointer stays valid because a map does not move its elements on
      // insertion.
      current = &out[m[1]];
      if (m[2].matched) current = nullptr;  // no members
    } else if (l == "}") {
      current = nullptr;
    } else if (current && std::regex_match(l, m, line)) {
      current->push_back({m[1].matched ? m[1].str() : m[2].str(), m[3].matched});
    }
  }
  return out;
}

std::string describe(const std::vector<Key>& keys) {
  std::string out;
  for (const auto& k : keys) out += (out.empty() ? "" : ", ") + k.name + (k.optional ? "?" : "");
  return "{" + out + "}";
}

// Compares the arguments each list entry takes with the interface a map of the TypeScript
// file names for it (`map`: CommandArgs, EngineRequestArgs...).
std::vector<std::string> compare(const Interfaces& ts, const std::string& map,
                                 const std::map<std::string, std::vector<Key>>& list) {
  // Works in two passes: the first takes the names in the map interface and checks each against
  // the list, the second reports list names the first never saw. An empty result means both sides
  // agree.
  std::vector<std::string> out;
  auto found = ts.find(map);
  if (found == ts.end()) return {"no interface " + map};
  std::map<std::string, bool> seen;
  for (const auto& entry : found->second) {
    seen[entry.name] = true;
    auto want = list.find(entry.name);
    if (want == list.end()) {
      out.push_back(map + " has " + entry.name + ", which the list does not");
      continue;
    }
    // The interface is found by the naming rule, not by the type written in the map: doc_open
    // under CommandArgs leads to DocOpenArgs, pdf_write under RawCommandHeaders to
    // PdfWriteHeaders. One that is absent counts as having no keys.
    auto members = ts.find(pascal_case(entry.name) + (map == "RawCommandHeaders" ? "Headers" : "Args"));
    std::vector<Key> have = members == ts.end() ? std::vector<Key>{} : members->second;
    if (have != want->second)
      out.push_back(entry.name + ": the list takes " + describe(want->second) + ", the TypeScript types " +
                    describe(have));
  }
  for (const auto& [name, keys] : list)
    if (!seen.count(name)) out.push_back(map + " lacks " + name);
  return out;
}

std::vector<std::string> check_commands(const std::string& ts, const std::vector<CommandSpec>& specs) {
  std::map<std::string, std::vector<Key>> json_args, raw;
  for (const auto& c : specs) {
    // Taking the reference creates the entry at once, so a command without arguments still has to
    // appear in the TypeScript map. Raw commands go to a table of their own, with every header
    // optional, as the generator writes them.
    auto& keys = (c.raw_body ? raw : json_args)[std::string(c.name)];
    if (c.raw_body)
      for (auto h : c.headers) keys.push_back({std::string(h), true});
    else
      for (const auto& a : c.args) keys.push_back({std::string(a.key), is_optional(a.type)});
  }
  Interfaces parsed = interfaces(ts);
  auto out = compare(parsed, "CommandArgs", json_args);
  for (auto& d : compare(parsed, "RawCommandHeaders", raw)) out.push_back(std::move(d));
  return out;
}

std::vector<std::string> check_engine(const std::string& ts, const std::vector<protocol::RequestSpec>& specs) {
  std::map<std::string, std::vector<Key>> args;
  for (const auto& r : specs) {
    auto& keys = args[std::string(r.name)];
    for (const auto& p : r.params) keys.push_back({std::string(p.key), p.optional});
  }
  return compare(interfaces(ts), "EngineRequestArgs", args);
}

// Turns the differences into one string, so that comparing it with "" prints them all when a check
// fails.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Renames the first `from` of the text.
std::string renamed(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  // Fails the test without leaving the function, as the ASSERT macros can't be used where a value
  // is returned. The text then goes back unchanged, since replace would throw at npos.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(BridgeTypes, CommittedFilesAreWhatTheListsGive) {
  for (const auto& [name, text] : {std::pair{"commands.ts", commands_typescript()},
                                   std::pair{"engine.ts", engine_typescript()}}) {
    SCOPED_TRACE(name);
    std::string have = committed(name);
    // Comparing inside EXPECT_TRUE keeps a failure down to the first differing line instead of
    // printing both files whole.
    EXPECT_TRUE(have == text) << first_difference(text, have)
                              << "\nrun `cmake --build build --target ulvo_bridge_types` and commit the result";
  }
}

TEST(BridgeTypes, CommandsAndEngineRequestsTakeTheSameKeysOnBothSides) {
  EXPECT_EQ(joined(check_commands(committed("commands.ts"), command_specs())), "");
  EXPECT_EQ(joined(check_engine(committed("engine.ts"), protocol::request_specs())), "");
  // The interfaces are really read: a sample of what the page relies on.
  Interfaces commands = interfaces(committed("commands.ts"));
  // Indexing an interface that was not parsed yields an empty vector, so a missing one fails the
  // comparison here.
  EXPECT_EQ(commands["DocOpenArgs"],
            (std::vector<Key>{{"path", false}, {"ignoreLock", true}, {"password", true}}));
  EXPECT_EQ(commands["PdfWriteHeaders"], (std::vector<Key>{{"x-path", true}, {"x-temp", true}}));
  Interfaces engine = interfaces(committed("engine.ts"));
  EXPECT_EQ(engine["LoadArgs"], (std::vector<Key>{{"path", false}, {"password", true}, {"ignore_lock", true}}));
}

// The page writes a two-word argument in camelCase, the handler's field in snake case.
TEST(BridgeTypes, ArgumentKeysAreTheFieldsInCamelCase) {
  for (const auto& c : command_specs()) {
    for (const auto& a : c.args) {
      std::string camel = pascal_case(a.field);
      camel[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(camel[0])));
      EXPECT_EQ(a.key, camel) << c.name;
    }
  }
}

// An argument renamed on one side only, in the TypeScript file or in the C++ table.
TEST(BridgeTypes, AKeyRenamedOnOneSideOnlyIsCaught) {
  const std::string commands_ts = committed("commands.ts");
  const std::string engine_ts = committed("engine.ts");

  auto ts_renamed = check_commands(renamed(commands_ts, "  ignoreLock?: ", "  ignore_lock?: "), command_specs());
  ASSERT_EQ(ts_renamed.size(), 1u) << joined(ts_renamed);
  EXPECT_EQ(ts_renamed[0], "doc_open: the list takes {path, ignoreLock?, password?}, the TypeScript types "
                           "{path, ignore_lock?, password?}");

  std::vector<CommandSpec> specs = command_specs();
  for (auto& c : specs)
    if (c.name == "launch_app") c.args[2].key = "new_doc";
  auto cpp_renamed = check_commands(commands_ts, specs);
  ASSERT_EQ(cpp_renamed.size(), 1u) << joined(cpp_renamed);
  EXPECT_EQ(cpp_renamed[0], "launch_app: the list takes {kind, files, new_doc}, the TypeScript types "
                            "{kind, files, newDoc}");

  // A key that changes from required to optional is a change too.
  auto optional = check_commands(renamed(commands_ts, "DocOpenArgs {\n  path: string;", "DocOpenArgs {\n  path?: string;"), command_specs());
  ASSERT_EQ(optional.size(), 1u) << joined(optional);
  EXPECT_EQ(optional[0], "doc_open: the list takes {path, ignoreLock?, password?}, the TypeScript types "
                         "{path?, ignoreLock?, password?}");

  auto engine_ts_renamed = check_engine(renamed(engine_ts, "  px_w: number;", "  pxW: number;"),
                                        protocol::request_specs());
  ASSERT_EQ(engine_ts_renamed.size(), 1u) << joined(engine_ts_renamed);
  EXPECT_EQ(engine_ts_renamed[0], "paint: the list takes {px_w, px_h, x, y, w, h, part?, show?}, the TypeScript types "
                                  "{pxW, px_h, x, y, w, h, part?, show?}");

  std::vector<protocol::RequestSpec> requests = protocol::request_specs();
  for (auto& r : requests)
    if (r.name == "load") r.params[2].key = "ignoreLock";
  auto engine_cpp_renamed = check_engine(engine_ts, requests);
  ASSERT_EQ(engine_cpp_renamed.size(), 1u) << joined(engine_cpp_renamed);
  EXPECT_EQ(engine_cpp_renamed[0], "load: the list takes {path, password?, ignoreLock?}, the TypeScript types "
                                   "{path, password?, ignore_lock?}");

  // A command the TypeScript side lacks.
  specs = command_specs();
  specs.push_back({"doc_undo", Runs::task, AnswerKind::json, "null", {{"doc", "doc", ArgType::doc_id}}, false, {}});
  EXPECT_EQ(joined(check_commands(commands_ts, specs)), "CommandArgs lacks doc_undo\n");
}

}  // namespace
}  // namespace ulvo::commands
