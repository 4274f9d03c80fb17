/*
 * Fills the registry's three PDF slots with lambdas that hand each command's arguments to the file
 * functions and turn the results, or their errors, into command answers.
 */
#include "app/backend/pdf/commands.hpp"

#include "app/backend/documents/open_list.hpp"
#include "app/backend/pdf/pdf_files.hpp"
#include "app/backend/pool/engines.hpp"
#include "app/backend/shell/app.hpp"

namespace ulvo::pdf {

using commands::Json;

void register_commands(commands::Registry& registry) {
  registry.pdf_open = [](shell::App& app, const commands::pdf_open& a) -> commands::JsonResult {
    auto& engines = app.state<pool::Engines>();
    // Passed as a callback, so a number is drawn only once the file has passed its checks.
    auto info = pdf_open(a.path, [&engines] { return engines.next_doc_id(); });
    // The list is optional state: without it the PDF still opens, and a failed open is not
    // recorded.
    if (auto* open = app.try_state<documents::OpenDocuments>(); open && info) open->opened(*info);
    return info;
  };
  registry.pdf_read = [](shell::App&, const commands::pdf_read& a) -> commands::BytesResult {
    auto bytes = pdf_read(a.path);
    if (!bytes) return std::move(bytes).take_error();
    return shell::RawBytes(std::move(bytes).value());
  };
  registry.pdf_write = [](shell::App&, const commands::pdf_write& a) -> commands::JsonResult {
    auto written = pdf_write(a.body, a.headers);
    if (!written) return std::move(written).take_error();
    return Json(*written);
  };
}

}  // namespace ulvo::pdf
