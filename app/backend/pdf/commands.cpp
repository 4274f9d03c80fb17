// The PDF commands of the dispatcher.
#include "app/backend/app/commands.hpp"

#include "app/backend/pdf/pdf_files.hpp"
#include "app/backend/pool/engines.hpp"
#include "app/backend/shell/app.hpp"

namespace ulvo::app {

// The id is drawn through a callback, so next_doc_id runs only once the file has passed every
// check.
JsonResult pdf_open(shell::App& app, const std::string& path) {
  auto& engines = app.state<pool::Engines>();
  return pdf::pdf_open(path, [&engines] { return engines.next_doc_id(); });
}

BytesResult pdf_read(shell::App&, const std::string& path) {
  auto bytes = pdf::pdf_read(path);
  if (!bytes) return std::move(bytes).take_error();
  return shell::RawBytes(std::move(bytes).value());
}

JsonResult pdf_write(shell::App&, std::optional<std::string_view> body, const Headers& headers) {
  auto written = pdf::pdf_write(body, headers);
  if (!written) return std::move(written).take_error();
  // The answer is the path really written, which the caller cannot know beforehand for an x-temp
  // copy in a new folder.
  return Json(*written);
}

}  // namespace ulvo::app
