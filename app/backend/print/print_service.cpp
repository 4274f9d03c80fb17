/*
 * Turns print requests into command lines for lp, lpstat and xdg-open, and their output and exit
 * status into answers. A job passes through the option check, then the page check when there is a
 * page text, and reaches lp only if these succeed. The printer list comes from two lpstat runs,
 * one for the default name and one for the queues. The overloads without an environment use the
 * one of this process.
 */
#include "app/backend/print/print_service.hpp"

#include "common/paths.hpp"
#include "common/process.hpp"
#include "common/sys_error.hpp"
#include "common/text.hpp"

namespace ulvo::print {
namespace {

// Calls `each` with every UTF-8 sequence of `s` (a lone invalid byte counts as one).
template <class F>
void for_each_character(std::string_view s, F&& each) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = utf8_sequence_length(s, i);
    // Length 0 marks an invalid byte; stepping over it as one keeps the loop moving forward.
    if (len == 0) len = 1;
    each(s.substr(i, len));
    i += len;
  }
}

// A sequence is white space when trimming leaves nothing of it. An empty one would pass too, but
// for_each_character never hands one over.
bool is_space_character(std::string_view seq) { return trim_unicode(seq).empty(); }

bool has_white_space(std::string_view s) {
  bool found = false;
  for_each_character(s, [&](std::string_view c) { found = found || is_space_character(c); });
  return found;
}

// One page number: ASCII digits only, from 1 to 4294967295.
bool is_page_number(std::string_view s) {
  if (s.empty()) return false;
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so the value stays below 2^32 before the next multiplication by ten
    // and cannot overflow 64 bits however long the text is. "4294967296" is refused at its last
    // digit.
    if (value > 0xFFFFFFFFull) return false;
  }
  // Refuses "0" and "000", while leading zeros before another digit are accepted, as in "007".
  return value >= 1;
}

bool is_page_piece(std::string_view piece) {
  auto dash = piece.find('-');
  if (dash == std::string_view::npos) return is_page_number(piece);
  // Splits at the first dash. "1-3" gives "1" and "3"; "-3" and "3-" fail on an empty side, and
  // "1-2-3" fails because "2-3" is not a number.
  return is_page_number(piece.substr(0, dash)) && is_page_number(piece.substr(dash + 1));
}

std::string trimmed_text(std::string_view bytes) { return std::string(trim_unicode(lossy_utf8(bytes))); }

// The reason a tool could not be run: the system's text when a system call failed.
std::string start_failure(const Error& error) {
  return error.system_error ? errno_text(error.system_error) : error.message;
}

// Runs a tool to its end with empty input and both outputs captured; the spawn looks it up
// in the PATH of `env`.
Result<Captured> run_tool(std::vector<std::string> argv, const Environment& env) {
  SpawnOptions options;
  options.argv = std::move(argv);
  options.env = env;
  return run_capture(std::move(options));
}

// A run that fails to take place gives an empty text, which the parsers read as no default and no
// printers. The exit status is not consulted.
std::string lpstat_output(const char* flag, const Environment& env) {
  auto run = run_tool({"lpstat", flag}, env);
  return run ? run->out : std::string();
}

// Three outcomes: lp could not be run, which gives the unavailable message with its reason; lp
// succeeded, which gives its standard output; lp ended otherwise, which gives its own error text.
Result<std::string> run_lp(const std::vector<std::string>& args, const Environment& env) {
  std::vector<std::string> argv{"lp"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = run_tool(std::move(argv), env);
  if (!run) return fail("service d'impression indisponible (" + start_failure(std::move(run).take_error()) + ")");
  if (run->status.success()) return trimmed_text(run->out);
  return fail(trimmed_text(run->err));
}

}  // namespace

std::optional<std::string> parse_default_destination(std::string_view out) {
  auto colon = out.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto rest = out.substr(colon + 1);
  // For "system default destination: office" this gives "office". Without a second colon, find
  // answers npos and substr takes the rest.
  auto name = trimmed_text(rest.substr(0, rest.find(':')));
  if (name.empty()) return std::nullopt;
  return name;
}

std::vector<Printer> parse_printers(std::string_view out, const std::optional<std::string>& default_name) {
  std::vector<Printer> printers;
  std::string text = lossy_utf8(out);
  std::size_t start = 0;
  // The last line needs no newline: its end is set to the text's size, and the next start, one
  // further, ends the loop. A trailing newline adds one empty line, which is skipped.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string name(trim_unicode(std::string_view(text).substr(start, end - start)));
    if (!name.empty()) printers.push_back({name, default_name && name == *default_name});
    start = end + 1;
  }
  return printers;
}

std::vector<Printer> list_printers() { return list_printers(current_environment()); }

std::vector<Printer> list_printers(const Environment& base) {
  Environment env = base;
  // lpstat translates its messages, and the default name is found by their punctuation, so the
  // language is fixed. The change is made on a copy; lp runs with the caller's own language.
  env_set(env, "LC_ALL", "C");
  auto default_name = parse_default_destination(lpstat_output("-d", env));
  return parse_printers(lpstat_output("-e", env), default_name);
}

Result<std::vector<std::string>> lp_args(std::string_view pdf_path, const PrintOptions& o) {
  // The empty test comes first, so there is a first character to look at. A leading dash is
  // refused because the name becomes an argument of its own, where it could read as an option.
  if (o.printer.empty() || o.printer[0] == '-' || has_white_space(o.printer)) return fail("imprimante invalide");
  if (o.copies < 1 || o.copies > 999) return fail("nombre de copies invalide");
  if (o.sides != "one-sided" && o.sides != "two-sided-long-edge" && o.sides != "two-sided-short-edge")
    return fail("recto verso invalide");
  std::vector<std::string> args{"-d", o.printer, "-n", std::to_string(o.copies), "-o", "sides=" + o.sides};
  if (o.monochrome) {
    args.push_back("-o");
    args.push_back("print-color-mode=monochrome");
  }
  auto stem = path_stem(pdf_path);
  args.push_back("-t");
  args.push_back(stem ? lossy_utf8(*stem) : std::string("UlvoOffice"));
  // Ends the options, so a path that starts with a dash is still taken as a file. lp_args_pages
  // relies on this mark and the path being the last two arguments.
  args.push_back("--");
  args.push_back(std::string(pdf_path));  // the file's own bytes, valid text or not
  return args;
}

Result<std::vector<std::string>> lp_args_pages(std::vector<std::string> args, std::string_view pages) {
  std::string compact;
  // " 1 - 2 ; 4 " becomes "1-2,4". Spaces between digits vanish as well, so "1 2" reads as page
  // 12.
  for_each_character(pages, [&](std::string_view c) {
    if (is_space_character(c)) return;
    compact += c == ";" ? std::string_view(",") : c;
  });
  // A blank selection leaves the arguments as they are, and lp prints the whole file.
  if (compact.empty()) return args;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = compact.find(',', start);
    std::string_view piece = std::string_view(compact).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Empty pieces are refused too: "1,,3" has one in the middle, and "1," leaves one after its
    // last comma.
    if (!is_page_piece(piece))
      return fail("pages invalides : « " + lossy_utf8(compact) + " » (exemple : 1-3, 5)");
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Before "--" and the path, the last two arguments of lp_args.
  auto at = args.size() >= 2 ? args.end() - 2 : args.end();
  args.insert(at, {"-P", compact});
  return args;
}

Result<std::string> print_pdf(std::string_view pdf_path, const PrintOptions& options) {
  return print_pdf(pdf_path, options, current_environment());
}

Result<std::string> print_pdf(std::string_view pdf_path, const PrintOptions& options, const Environment& env) {
  auto args = lp_args(pdf_path, options);
  if (!args) return std::move(args).take_error();
  return run_lp(*args, env);
}

Result<std::string> print_pdf_pages(std::string_view pdf_path, std::string_view pages, const PrintOptions& options) {
  return print_pdf_pages(pdf_path, pages, options, current_environment());
}

Result<std::string> print_pdf_pages(std::string_view pdf_path, std::string_view pages, const PrintOptions& options,
                                    const Environment& env) {
  auto args = lp_args(pdf_path, options);
  if (!args) return std::move(args).take_error();
  // The options are checked before the pages, so when both are wrong the error is about the
  // options.
  auto with_pages = lp_args_pages(std::move(*args), pages);
  if (!with_pages) return std::move(with_pages).take_error();
  return run_lp(*with_pages, env);
}

Result<void> open_with_system(std::string_view target) { return open_with_system(target, current_environment()); }

Result<void> open_with_system(std::string_view target, const Environment& env) {
  SpawnOptions options;
  options.argv = {"xdg-open", std::string(target)};
  options.env = env;
  options.in = options.out = options.err = Stdio::inherit;
  auto child = spawn(options);
  if (!child) return fail("ouverture impossible (" + start_failure(std::move(child).take_error()) + ")");
  // Blocks the calling thread until xdg-open itself ends; a start that succeeds can still turn
  // into a failure here.
  ExitStatus status = child->wait();
  if (status.success()) return {};
  std::string how = status.exited() ? "exit status: " + std::to_string(status.code)
                                    : "signal: " + std::to_string(status.signal);
  return fail("ouverture impossible (" + how + ")");
}

}  // namespace ulvo::print
