#pragma once
// What the print commands chain: an office document exported and then printed or opened
// in the desktop's program, a PDF file printed with a page selection.
#include <string>
#include <string_view>

#include "app/backend/print/export.hpp"
#include "app/backend/print/print_options.hpp"
#include "common/environment.hpp"
#include "common/result.hpp"

namespace ulvo::print {

// Exports the document and prints the PDF (its pages already chosen by the export); the
// options are checked only after the export. Answers the print service's text.
Result<std::string> print_document(const EngineRequest& engine, std::string_view title, std::string_view pages,
                                   const PrintOptions& options, const Environment& env);

// Exports the document and hands the PDF to the desktop's default program.
Result<void> print_with_system(const EngineRequest& engine, std::string_view title, std::string_view pages,
                               const Environment& env);

// Prints a PDF file, with `pages` given to the print service.
Result<std::string> print_file(std::string_view path, std::string_view pages, const PrintOptions& options,
                               const Environment& env);

}  // namespace ulvo::print
