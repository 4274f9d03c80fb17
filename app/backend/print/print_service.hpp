#pragma once
// The back end's link to the system's printing: print queues from `lpstat`, jobs through
// `lp`, files and links handed to the desktop's default program with `xdg-open`. Nothing
// is kept between calls; every operation runs its child processes to their end.
//
// Each operation takes the environment its children get (by default this process's); the
// programs are looked up in that environment's PATH.
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/print/print_options.hpp"
#include "common/environment.hpp"
#include "common/result.hpp"

namespace ulvo::print {

// The default destination named by the output of `lpstat -d`: the text between its first
// ":" and the next one (or the end), trimmed; none when empty or without ":".
std::optional<std::string> parse_default_destination(std::string_view lpstat_d);

// One printer per non-blank line of `lpstat -e`, trimmed, in order.
std::vector<Printer> parse_printers(std::string_view lpstat_e, const std::optional<std::string>& default_name);

// The print queues; a missing or failing `lpstat` gives an empty list.
std::vector<Printer> list_printers();
std::vector<Printer> list_printers(const Environment& env);

// Checks the options and answers the `lp` arguments:
// -d printer -n copies -o sides=... [-o print-color-mode=monochrome] -t title -- path.
Result<std::vector<std::string>> lp_args(std::string_view pdf_path, const PrintOptions& options);

// Adds "-P pages" before "--" when the page text, with white space removed and ";" read
// as ",", is not empty; every piece must be a page number or a range of two.
Result<std::vector<std::string>> lp_args_pages(std::vector<std::string> args, std::string_view pages);

// Submits a PDF file to `lp`; answers its standard output, trimmed.
Result<std::string> print_pdf(std::string_view pdf_path, const PrintOptions& options);
Result<std::string> print_pdf(std::string_view pdf_path, const PrintOptions& options, const Environment& env);
Result<std::string> print_pdf_pages(std::string_view pdf_path, std::string_view pages, const PrintOptions& options);
Result<std::string> print_pdf_pages(std::string_view pdf_path, std::string_view pages, const PrintOptions& options,
                                    const Environment& env);

// Runs `xdg-open target` with this process's standard streams and waits for it.
Result<void> open_with_system(std::string_view target);
Result<void> open_with_system(std::string_view target, const Environment& env);

}  // namespace ulvo::print
