#include "engine/document/failures.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "common/fd.hpp"
#include "common/json.hpp"
#include "common/sys_error.hpp"
#include "common/text.hpp"
#include "engine/document/files.hpp"

namespace ulvo::engine {
namespace {

// LibreOffice's error codes: area above bit 13, class in bits 8 to 12, the code of the
// error itself in the low byte. Input/output errors have area 0.
constexpr std::uint32_t area_of(std::uint32_t code) { return (code >> 13) & 0x1FFF; }
constexpr std::uint32_t class_of(std::uint32_t code) { return (code >> 8) & 0x1F; }
constexpr std::uint32_t number_of(std::uint32_t code) { return code & 0xFF; }

// The trial write's bounds: a save needs room for more than the old file's bytes, and a
// disk with more room than the largest trial is not what stopped it.
constexpr std::uintmax_t kMinimumTrial = 64 * 1024;
constexpr std::uintmax_t kMaximumTrial = 16 * 1024 * 1024;

std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// A diagnostic on standard error, on one line: LibreOffice's messages hold line breaks.
void log_line(std::string line) {
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

std::optional<OfficeError> parse_office_error(std::string_view payload) {
  auto value = nlohmann::json::parse(payload, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  auto code = value.find("code");
  if (code == value.end()) return std::nullopt;
  OfficeError error;
  if (code->is_number_unsigned()) {
    error.code = code->get<std::uint32_t>();
  } else if (code->is_string()) {
    // "0x909(Error Area:Io Class:Space Code:9)"
    const std::string& text = code->get_ref<const std::string&>();
    char* end = nullptr;
    unsigned long parsed = std::strtoul(text.c_str(), &end, 0);
    if (end == text.c_str()) return std::nullopt;
    error.code = static_cast<std::uint32_t>(parsed);
  } else {
    return std::nullopt;
  }
  auto message = value.find("message");
  if (message != value.end() && message->is_string()) error.message = message->get<std::string>();
  return error;
}

int errno_of(std::uint32_t code) {
  if (area_of(code) != 0) return 0;
  // Classes: 3 not there, 4 already there, 5 access, 7 locking, 8 parameter, 9 space.
  struct Known {
    std::uint32_t error_class, number;
    int error;
  };
  static constexpr Known kKnown[] = {
      {3, 2, ENOENT},        {3, 27, ENOENT},     {4, 3, EEXIST},  {8, 4, ENOTDIR},
      {8, 5, EISDIR},        {5, 7, EACCES},      {5, 23, EACCES}, {5, 36, EROFS},
      {7, 8, EBUSY},         {9, 9, ENOSPC},      {9, 14, EMFILE}, {8, 30, ENAMETOOLONG},
  };
  for (const auto& known : kKnown) {
    if (class_of(code) == known.error_class && number_of(code) == known.number) return known.error;
  }
  switch (class_of(code)) {
    case 3: return ENOENT;
    case 5: return EACCES;
    case 7: return EBUSY;
    case 9: return ENOSPC;
    default: return 0;  // general, read, write… errors say nothing of their cause
  }
}

bool about_a_save(std::string_view payload) {
  auto value = nlohmann::json::parse(payload, nullptr, false);
  if (!value.is_object()) return false;
  auto cmd = value.find("cmd");
  return cmd != value.end() && (*cmd == "save" || *cmd == "saveas");
}

std::string french_error_payload(const std::string& payload) {
  auto office = parse_office_error(payload);
  if (!office) return payload;
  int error = errno_of(office->code);
  if (!error) return payload;
  auto value = nlohmann::json::parse(payload, nullptr, false);
  value["message"] = capitalised(errno_text(error)) + ".";
  return dump_json(value);
}

std::string write_failure(std::string_view path, const std::optional<OfficeError>& office,
                          std::uintmax_t size, std::string_view detail) {
  // The disk's answer first: LibreOffice reports a full disk as a general error as often
  // as not, and a folder that is a plain file as one that does not exist.
  int error = path.empty() ? 0 : write_refusal(path, std::clamp(size, kMinimumTrial, kMaximumTrial));
  if (!error && office) error = errno_of(office->code);
  std::string cause = error ? errno_text(error) : "le fichier n'a pas pu être écrit";
  std::string shown = lossy_utf8(path);
  std::string out = shown.empty() ? cause : shown + " : " + cause;

  std::string log = "ulvo-engine : échec de l'enregistrement de " + shown + " (LibreOffice : " +
                    std::string(detail);
  if (office) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%x", office->code);
    log += std::string(", erreur ") + code + " « " + office->message + " »";
  }
  log += ")";
  if (error) log += " : " + system_text(error);
  log_line(std::move(log));
  return out;
}

std::string load_failure(std::string_view path, std::string_view detail) {
  std::string file(path);
  int error = 0;
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) error = errno;
  std::string out = lossy_utf8(file) + " : ";
  out += error ? errno_text(error) : "ce document est endommagé ou son format n'est pas reconnu";
  std::string log = "ulvo-engine : échec de l'ouverture de " + lossy_utf8(file) + " (LibreOffice : " + std::string(detail) + ")";
  if (error) log += " : " + system_text(error);
  log_line(std::move(log));
  return out;
}

}  // namespace ulvo::engine
