// The PDF commands of the dispatcher.
#include "app/backend/app/commands.hpp"

#include "app/backend/pdf/pdf_files.hpp"
#include "app/backend/pool/engines.hpp"
#include "app/backend/shell/app.hpp"

namespace ulvo::app {

JsonResult pdf_open(shell::App& app, const std::string& path) {
  auto& engines = app.state<pool::Engines>();
  return pdf::pdf_open(path, [&engines] { return engines.next_doc_id(); });
}

BytesResult pdf_read(shell::App&, const std::string& path) { return pdf::pdf_read(path); }

JsonResult pdf_write(shell::App&, const Bytes& body, const Headers& headers) {
  std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
  auto written = pdf::pdf_write(bytes, headers);
  if (!written) return std::move(written).take_error();
  return Json(*written);
}

}  // namespace ulvo::app
