#pragma once
// What the user reads when LibreOffice cannot write or read a document: the file's path
// and the cause in French. LibreOffice itself gives little: a save command's result is
// {"type":"void"}, saveAs only false, a load "loadComponentFromURL returned an empty
// reference", and its error callback a class name in the user's language followed by the
// detail in English ("Ressource épuisée.\nNo more space on device."). The cause comes from
// the error callback's code when it names one, else from what the file system answers now.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ulvo::engine {

// LibreOffice's error callback: its structured error code and its free text.
struct OfficeError {
  std::uint32_t code = 0;
  std::string message;
};

// Reads the payload of an error callback ({"code": "0x909(Error Area:Io Class:Space
// Code:9)", "message": …}); none when it carries no code.
std::optional<OfficeError> parse_office_error(std::string_view payload);

// The errno value an input/output error code of LibreOffice stands for; 0 when the code
// names no cause of its own (a general error, another area).
int errno_of(std::uint32_t code);

// True for an error LibreOffice reports about a save ("cmd" "save" or "saveas"): the save's
// own failure tells it.
bool about_a_save(std::string_view payload);

// The error callback's payload with its message in French when its code names a cause
// ("Plus de place sur le disque."); otherwise unchanged.
std::string french_error_payload(const std::string& payload);

// "{path} : {cause}" (the path's bytes with invalid UTF-8 replaced) for a document
// LibreOffice failed to write at `path`: what the
// target's folder refuses to a new file of `size` bytes (64 KiB to 16 MiB), else the cause
// `office` names, else a general text. Also writes one diagnostic line with LibreOffice's own
// words (`detail`) and the system's text to standard error.
std::string write_failure(std::string_view path, const std::optional<OfficeError>& office,
                          std::uintmax_t size, std::string_view detail);

// "{path} : {cause}" for a document LibreOffice failed to load: the system's refusal to
// read it, else a damaged or unknown file. Logs LibreOffice's own text (`detail`).
std::string load_failure(std::string_view path, std::string_view detail);

}  // namespace ulvo::engine
