#pragma once
// Print folders: "impression-" and the milliseconds since 1970, made fresh for every PDF
// copy that is printed, inside the private temporary folder (private_temp_dir: "UlvoOffice"
// in the system's temporary folder, or this user's own when another user holds that name).
// They are never removed by the program.
#include <chrono>
#include <string>

#include "common/result.hpp"

namespace ulvo::pdf {

// "impression-{milliseconds since 1970}", 0 for a clock set before 1970.
std::string print_folder_name(std::chrono::system_clock::time_point now);

// Creates a new print folder (0700, exclusively: a name already taken gives the next
// free one) and answers its path.
Result<std::string> make_print_folder();

}  // namespace ulvo::pdf
