// Stand-ins until the PDF, print and recent-files commands are wired in.
#include "app/backend/app/commands.hpp"

namespace ulvo::app {

// Like the other bodies here, this leaves its arguments unread and answers at once with the
// kNotYetAvailable error, so a caller sees a failure and not an empty success.
JsonResult pdf_open(shell::App&, const std::string&) { return fail(kNotYetAvailable); }
BytesResult pdf_read(shell::App&, const std::string&) { return fail(kNotYetAvailable); }
JsonResult printers(shell::App&) { return fail(kNotYetAvailable); }
JsonResult print_document(shell::App&, std::uint64_t, const std::string&, const std::string&, const Json&) {
  return fail(kNotYetAvailable);
}
JsonResult print_with_system(shell::App&, std::uint64_t, const std::string&, const std::string&) {
  return fail(kNotYetAvailable);
}
JsonResult print_file(shell::App&, const std::string&, const std::string&, const Json&) {
  return fail(kNotYetAvailable);
}
JsonResult recent_files(shell::App&, const std::optional<std::string>&) { return fail(kNotYetAvailable); }
// Takes the body and the headers as they came; neither is read, so nothing is written whatever
// path they name.
JsonResult pdf_write(shell::App&, const Bytes&, const Headers&) { return fail(kNotYetAvailable); }

}  // namespace ulvo::app
