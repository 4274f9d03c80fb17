// The print commands of the dispatcher. They run on the blocking pool.
#include "app/backend/app/commands.hpp"

#include "app/backend/pool/engines.hpp"
#include "app/backend/print/print_jobs.hpp"
#include "app/backend/print/print_service.hpp"
#include "app/backend/shell/app.hpp"
#include "common/environment.hpp"

namespace ulvo::app {
namespace {

Result<print::PrintOptions> options_argument(std::string_view command, const Json& options) {
  auto decoded = print::decode_print_options(options);
  if (!decoded) return fail(argument_error(command, "options", decoded.error()));
  return decoded;
}

}  // namespace

JsonResult printers(shell::App&) {
  // The page reads the keys by name; the shell writes them in its own order.
  return Json(print::printers_json(print::list_printers()));
}

JsonResult print_document(shell::App& app, std::uint64_t doc, const std::string& title, const std::string& pages,
                          const Json& options) {
  auto decoded = options_argument("print_document", options);
  if (!decoded) return std::move(decoded).take_error();
  auto engine = app.state<pool::Engines>().get(doc);
  if (!engine) return std::move(engine).take_error();
  auto printed = print::print_document(print::engine_requests(**engine), title, pages, *decoded,
                                       current_environment());
  if (!printed) return std::move(printed).take_error();
  return Json(*printed);
}

JsonResult print_with_system(shell::App& app, std::uint64_t doc, const std::string& title, const std::string& pages) {
  auto engine = app.state<pool::Engines>().get(doc);
  if (!engine) return std::move(engine).take_error();
  auto opened = print::print_with_system(print::engine_requests(**engine), title, pages, current_environment());
  if (!opened) return std::move(opened).take_error();
  return Json(nullptr);
}

JsonResult print_file(shell::App&, const std::string& path, const std::string& pages, const Json& options) {
  auto decoded = options_argument("print_file", options);
  if (!decoded) return std::move(decoded).take_error();
  auto printed = print::print_file(path, pages, *decoded, current_environment());
  if (!printed) return std::move(printed).take_error();
  return Json(*printed);
}

}  // namespace ulvo::app
