#pragma once
// Application kinds: the six faces of the desktop program, their names, and how a word
// or a file name is read as a kind.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ulvo::apps {

enum class AppKind : std::uint8_t { office, writer, sheet, present, draw, pdf };

inline constexpr std::array<AppKind, 6> all_kinds = {AppKind::office, AppKind::writer, AppKind::sheet,
                                                     AppKind::present, AppKind::draw, AppKind::pdf};

// "office", "writer", ...: the JSON form, endpoint file and profile folder name.
std::string_view kind_name(AppKind kind);
// "UlvoOffice", "UlvoWriter", ...: window title and program name.
std::string_view product_name(AppKind kind);

// Office and writer, the kinds that run the proofreading service.
inline bool proofreading_kind(AppKind kind) { return kind == AppKind::office || kind == AppKind::writer; }

// A word typed by a user or found in a program name: trimmed, A-Z lower-cased, one
// leading "ulvo" removed, then "office", "writer"/"text", "sheet"/"spreadsheet",
// "present"/"presentation", "draw"/"drawing" or "pdf". None for any other word.
std::optional<AppKind> parse_kind(std::string_view text);

// The kind that opens a file, from its extension; writer for anything unknown. Never office.
AppKind kind_for_path(std::string_view path);

// A kind as JSON: its kind name.
nlohmann::json kind_to_json(AppKind kind);
// Accepts a kind name string, or an object with exactly that one key and a null value.
std::optional<AppKind> kind_from_json(const nlohmann::json& value);

}  // namespace ulvo::apps
