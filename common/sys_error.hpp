#pragma once
// Texts of system errors. errno_text is what a user reads: French whatever the machine's
// locale (a machine without a French locale would otherwise show the C library's English).
// system_text is the C library's own wording, for the logs beside the French one.
#include <string>
#include <string_view>

namespace ulvo {

// French text of an errno value: "plus de place sur le disque", "accès refusé"…; a value
// outside the table reads "erreur du système n° {value}".
std::string errno_text(int error);
// "{path} : {errno_text}"
std::string file_error(std::string_view path, int error);
// The C library's text for the value, in the process's locale.
std::string system_text(int error);

}  // namespace ulvo
