/*
 * Gives each printed copy a directory of its own, named after the clock, under the private
 * temporary folder.
 */
#include "app/backend/pdf/print_folder.hpp"

#include "common/private_temp.hpp"

namespace ulvo::pdf {

std::string print_folder_name(std::chrono::system_clock::time_point now) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return "impression-" + std::to_string(ms < 0 ? 0 : ms);
}

Result<std::string> make_print_folder() {
  auto base = private_temp_dir();
  if (!base) return std::move(base).take_error();
  // The time only proposes a name: two calls within one millisecond ask for the same one and still
  // get separate folders.
  auto folder = create_unique_dir(*base, print_folder_name(std::chrono::system_clock::now()));
  if (!folder) return std::move(folder).take_error();
  return folder->string();
}

}  // namespace ulvo::pdf
