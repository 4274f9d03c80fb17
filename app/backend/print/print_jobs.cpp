/*
 * Each command here is a chain that stops at its first failing step and answers that step's error
 * text. The two document commands start with an export and pass on the path it answers, while a
 * PDF file goes straight to the print service once its path is accepted.
 */
#include "app/backend/print/print_jobs.hpp"

#include "app/backend/pdf/pdf_rules.hpp"
#include "app/backend/print/print_service.hpp"
#include "common/path_text.hpp"
#include "common/text.hpp"

namespace ulvo::print {

Result<std::string> print_document(const EngineRequest& engine, std::string_view title, std::string_view pages,
                                   const PrintOptions& options, const Environment& env) {
  auto pdf = export_for_print(engine, title, pages);
  if (!pdf) return std::move(pdf).take_error();
  // No page selection goes along: page 2 of a document is page 1 of its export, so selecting "2"
  // again would miss it.
  return print_pdf(*pdf, options, env);
}

Result<void> print_with_system(const EngineRequest& engine, std::string_view title, std::string_view pages,
                               const Environment& env) {
  auto pdf = export_for_print(engine, title, pages);
  if (!pdf) return std::move(pdf).take_error();
  return open_with_system(*pdf, env);
}

Result<std::string> print_file(std::string_view path, std::string_view pages, const PrintOptions& options,
                               const Environment& env) {
  if (!pdf::is_pdf_path(path)) return fail("seuls les fichiers PDF sont imprimés");
  if (contains_nul(path)) return fail(pdf::nul_path_error());
  auto bytes = path_bytes(path);
  if (!bytes) return std::move(bytes).take_error();
  return print_pdf_pages(*bytes, pages, options, env);
}

}  // namespace ulvo::print
