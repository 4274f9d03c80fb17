/*
 * Connects the four print commands to the print functions by filling in the registry's handlers. A
 * handler decodes its options if it has any, looks up the document's engine if it needs one, runs
 * the job and turns the outcome into JSON or an error. The first failing step ends the command and
 * its error becomes the reply.
 */
#include "app/backend/print/commands.hpp"

#include "app/backend/pool/engines.hpp"
#include "app/backend/print/print_jobs.hpp"
#include "app/backend/print/print_service.hpp"
#include "app/backend/shell/app.hpp"
#include "common/environment.hpp"

namespace ulvo::print {
namespace {

using commands::Json;
using commands::JsonResult;

// Rewords a decoding error so that it names the command and the argument at fault.
Result<PrintOptions> options_argument(std::string_view command, const Json& options) {
  auto decoded = decode_print_options(options);
  if (!decoded) return fail(commands::argument_error(command, "options", decoded.error()));
  return decoded;
}

}  // namespace

void register_commands(commands::Registry& registry) {
  registry.printers = [](shell::App&, const commands::printers&) -> JsonResult {
    // The page reads the keys by name; the shell writes them in its own order.
    return Json(printers_json(list_printers()));
  };
  registry.print_document = [](shell::App& app, const commands::print_document& a) -> JsonResult {
    // Decoded before the engine is looked up, so wrong options are reported even when the document
    // is closed.
    auto decoded = options_argument(a.kName, a.options);
    if (!decoded) return std::move(decoded).take_error();
    auto engine = app.state<pool::Engines>().get(a.doc);
    if (!engine) return std::move(engine).take_error();
    // engine_requests keeps only a reference. The local result holds the engine pointer until the
    // call returns.
    auto printed = print_document(engine_requests(**engine), a.title, a.pages, *decoded, current_environment());
    if (!printed) return std::move(printed).take_error();
    return Json(*printed);
  };
  registry.print_with_system = [](shell::App& app, const commands::print_with_system& a) -> JsonResult {
    auto engine = app.state<pool::Engines>().get(a.doc);
    if (!engine) return std::move(engine).take_error();
    auto opened = print_with_system(engine_requests(**engine), a.title, a.pages, current_environment());
    if (!opened) return std::move(opened).take_error();
    // Success has no text to give back, so the page gets null.
    return Json(nullptr);
  };
  // Works from a path alone, so no document needs to be open.
  registry.print_file = [](shell::App&, const commands::print_file& a) -> JsonResult {
    auto decoded = options_argument(a.kName, a.options);
    if (!decoded) return std::move(decoded).take_error();
    auto printed = print_file(a.path, a.pages, *decoded, current_environment());
    if (!printed) return std::move(printed).take_error();
    return Json(*printed);
  };
}

}  // namespace ulvo::print
