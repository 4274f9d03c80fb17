#include "app/backend/commands/typescript.hpp"

#include <cctype>
#include <set>

#include "app/backend/apps/kind.hpp"
#include "app/backend/commands/list.hpp"
#include "engine/protocol/messages.hpp"

namespace ulvo::commands {
namespace {

using protocol::ParamType;

constexpr const char* kNotice =
    "// Written by ulvo_make_bridge_types from %s: do not edit.\n"
    "// `cmake --build build --target ulvo_bridge_types` writes it anew after a change of the list.\n";

std::string notice(std::string_view list) {
  std::string out = kNotice;
  out.replace(out.find("%s"), 2, list);
  return out;
}

// A key as a TypeScript property name: quoted unless it is a plain identifier.
std::string property(std::string_view key) {
  bool plain = !key.empty() && !std::isdigit(static_cast<unsigned char>(key[0]));
  for (char c : key) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$');
  return plain ? std::string(key) : "\"" + std::string(key) + "\"";
}

std::string member(std::string_view key, bool optional, std::string_view type) {
  return "  " + property(key) + (optional ? "?: " : ": ") + std::string(type) + ";\n";
}

std::string interface(std::string_view name, const std::string& members) {
  if (members.empty()) return "export interface " + std::string(name) + " {}\n";
  return "export interface " + std::string(name) + " {\n" + members + "}\n";
}

std::string fields(const std::vector<FieldSpec>& list) {
  std::string out;
  for (const auto& f : list) out += member(f.key, f.optional, f.ts_type);
  return out;
}

std::string records(const std::vector<RecordSpec>& list) {
  std::string out;
  for (const auto& r : list) out += "\n" + interface(r.name, fields(r.fields));
  return out;
}

std::string quote_ts(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string arg_type(ArgType type) {
  switch (type) {
    case ArgType::text: return "string";
    case ArgType::optional_text: return "string | null";
    case ArgType::boolean: return "boolean";
    case ArgType::flag: return "boolean | null";
    case ArgType::doc_id: return "number";
    case ArgType::texts: return "string[]";
    case ArgType::kind: return "AppKind";
    case ArgType::engine_request: return "EngineRequest";
    case ArgType::paint_request: return "PaintRequest";
    case ArgType::print_options: return "PrintOptions";
    case ArgType::proofreading_options: return "Options";
  }
  return "unknown";
}

const char* runs_name(Runs runs) {
  switch (runs) {
    case Runs::main: return "main";
    case Runs::task: return "task";
    case Runs::blocking: return "blocking";
  }
  return "";
}

const char* needs_name(protocol::Needs needs) {
  switch (needs) {
    case protocol::Needs::nothing: return "nothing";
    case protocol::Needs::document: return "document";
    case protocol::Needs::no_document: return "no_document";
  }
  return "";
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The names that `text` uses of those `offered`, for the import line.
std::vector<std::string> used_names(const std::string& text, const std::vector<std::string>& offered) {
  std::vector<std::string> used;
  for (const auto& name : offered) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      auto word = [&](std::size_t i) {
        return i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_');
      };
      if ((at == 0 || !word(at - 1)) && !word(at + name.size())) {
        used.push_back(name);
        break;
      }
    }
  }
  return used;
}

}  // namespace

std::string pascal_case(std::string_view snake) {
  std::string out;
  bool upper = true;
  for (char c : snake) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

std::string engine_typescript() {
  std::string out = notice("engine/protocol/messages.def");

  out += "\n// ---- Records\n\n";
  for (const auto& a : protocol::message_aliases())
    out += "export type " + std::string(a.name) + " = " + std::string(a.ts_type) + ";\n";
  out += records(protocol::message_records());

  out += "\n// ---- Requests: arguments without \"cmd\", and replies without \"id\" and \"ok\"\n";
  std::string args_map, replies_map, table;
  for (const auto& r : protocol::request_specs()) {
    std::string name = pascal_case(r.name);
    std::string params;
    for (const auto& p : r.params) params += member(p.key, p.optional, p.ts_type);
    out += "\n" + interface(name + "Args", params);
    if (r.reply_record.empty()) {
      out += interface(name + "Reply", fields(r.reply));
    } else if (r.reply.empty()) {
      out += "export type " + name + "Reply = " + std::string(r.reply_record) + ";\n";
    } else {
      out += "export type " + name + "Reply = " + std::string(r.reply_record) + " & {\n" + fields(r.reply) + "};\n";
    }
    args_map += "  " + std::string(r.name) + ": " + name + "Args;\n";
    replies_map += "  " + std::string(r.name) + ": " + name + "Reply;\n";
    table += "  " + std::string(r.name) + ": { needs: " + quote_ts(needs_name(r.needs)) +
             ", bytes: " + (r.reply_bytes ? "true" : "false") + ", deferred: " + (r.deferred ? "true" : "false") +
             " },\n";
  }
  out += "\n" + interface("EngineRequestArgs", args_map);
  out += "\n" + interface("EngineReplies", replies_map);
  out +=
      "\nexport type EngineRequestName = keyof EngineRequestArgs;\n"
      "export type EngineRequestOf<C extends EngineRequestName> = { cmd: C } & EngineRequestArgs[C];\n"
      "export type EngineRequest = { [C in EngineRequestName]: EngineRequestOf<C> }[EngineRequestName];\n"
      "export type EngineReplyOf<C extends EngineRequestName> = EngineReplies[C] & { id: number; ok: true };\n"
      "export type EngineReply = { [C in EngineRequestName]: EngineReplyOf<C> }[EngineRequestName];\n"
      "// What doc_paint sends: \"paint_window\" when it has \"window\", else \"paint\" (the back end sets \"cmd\").\n"
      "export type PaintRequest = PaintArgs | PaintWindowArgs;\n";
  out += "\n// What each request needs of the document, whether its reply carries pixels, whether it\n"
         "// is answered later.\n";
  out += "export const ENGINE_REQUESTS = {\n" + table + "} as const;\n";

  out += "\n// ---- Events: what the engine sends on its own, and the client's \"engine_exited\"\n";
  std::string all;
  for (const auto& e : protocol::event_specs()) {
    std::string name = pascal_case(e.name) + "Event";
    out += "\n" + interface(name, member("event", false, quote_ts(e.name)) + fields(e.fields));
    all += std::string(all.empty() ? "" : "\n  | ") + name;
  }
  out += "\nexport type EngineMessageEvent =\n  | " + all + ";\n";
  out += "// The payload of the application event \"engine\": one event with its document id.\n";
  out += "export type EngineEvent = EngineMessageEvent & { doc: number };\n";

  out += "\n// ---- LibreOfficeKit callbacks named in \"callback\" events; every other number is \"other\"\n\n";
  std::vector<std::string> names(protocol::callback_slots, "other");
  out += "export const CallbackNumber = {\n";
  for (const auto& c : protocol::callback_specs()) {
    out += "  " + lower(c.upper_name) + ": " + std::to_string(c.number) + ",\n";
    if (c.number >= 0 && c.number < protocol::callback_slots) names[static_cast<std::size_t>(c.number)] = lower(c.upper_name);
  }
  out += "} as const;\n";
  out += "export type CallbackName = keyof typeof CallbackNumber | \"other\";\n";
  out += "// The name of each number from 0 to " + std::to_string(protocol::callback_slots - 1) + ".\n";
  out += "export const CALLBACK_NAMES: readonly CallbackName[] = [\n";
  for (std::size_t i = 0; i < names.size(); ++i) out += "  " + quote_ts(names[i]) + ", // " + std::to_string(i) + "\n";
  out += "];\n";
  return out;
}

std::string commands_typescript() {
  std::string body = "\nexport type AppKind =";
  for (auto kind : apps::all_kinds) body += " " + std::string(kind == apps::all_kinds.front() ? "" : "| ") + quote_ts(apps::kind_name(kind));
  body += ";\n";
  body += records(command_records());

  body += "\n// ---- Arguments as the page sends them\n";
  std::string args_map, headers_map, answers_map, table;
  for (const auto& c : command_specs()) {
    std::string name = pascal_case(c.name);
    if (c.raw_body) {
      std::string headers;
      for (auto h : c.headers) headers += member(h, true, "string");
      body += "\n// Headers of the raw body (percent-encoded text).\n" + interface(name + "Headers", headers);
      headers_map += "  " + std::string(c.name) + ": " + name + "Headers;\n";
    } else {
      std::string members;
      for (const auto& a : c.args) members += member(a.key, is_optional(a.type), arg_type(a.type));
      body += "\n" + interface(name + "Args", members);
      args_map += "  " + std::string(c.name) + ": " + name + "Args;\n";
    }
    answers_map += "  " + std::string(c.name) + ": " + std::string(c.ts_answer) + ";\n";
    table += "  " + std::string(c.name) + ": { runs: " + quote_ts(runs_name(c.runs)) + ", raw: " +
             (c.raw_body ? "true" : "false") + ", bytes: " + (c.answer == AnswerKind::bytes ? "true" : "false") +
             " },\n";
  }
  body += "\n// Commands that take a JSON object of arguments.\n" + interface("CommandArgs", args_map);
  body += "\n// Commands that take a raw body (the bytes) with these headers.\n" + interface("RawCommandHeaders", headers_map);
  body += "\n// What each command answers: JSON values parsed, raw bytes as an ArrayBuffer.\n" +
          interface("CommandAnswers", answers_map);
  body +=
      "\nexport type CommandName = keyof CommandAnswers;\n"
      "export type JsonCommandName = keyof CommandArgs;\n"
      "export type RawCommandName = keyof RawCommandHeaders;\n";
  body += "\n// Where each command runs, whether it takes a raw body, whether it answers raw bytes.\n";
  body += "export const COMMANDS = {\n" + table + "} as const;\n";

  std::vector<std::string> offered;
  for (const auto& a : protocol::message_aliases()) offered.emplace_back(a.name);
  for (const auto& r : protocol::message_records()) offered.emplace_back(r.name);
  for (auto n : {"EngineRequest", "EngineReply", "PaintRequest"}) offered.emplace_back(n);
  std::string imports;
  for (const auto& n : used_names(body, offered)) imports += std::string(imports.empty() ? "" : ", ") + n;

  std::string out = notice("app/backend/commands/commands.def");
  if (!imports.empty()) out += "\nimport type { " + imports + " } from \"./engine\";\n";
  return out + body;
}

}  // namespace ulvo::commands
