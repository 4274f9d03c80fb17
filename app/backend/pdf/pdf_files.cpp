/*
 * Opens, reads and writes PDF files straight from the disk for the three commands. Paths arrive as
 * text: each function refuses a zero byte, converts the text to path bytes for the system calls,
 * and keeps the text form for answers. Opening reads just the head of the file and describes the
 * document, reading returns the whole content, and writing replaces the target through
 * write_atomic. Failures come back as results.
 */
#include "app/backend/pdf/pdf_files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "app/backend/pdf/pdf_rules.hpp"
#include "app/backend/pdf/print_folder.hpp"
#include "common/atomic_file.hpp"
#include "common/fd.hpp"
#include "common/path_text.hpp"
#include "common/read_file.hpp"
#include "common/sys_error.hpp"
#include "common/text.hpp"

namespace ulvo::pdf {
namespace {

std::string not_a_file(std::string_view path) { return std::string(path) + " n'est pas un fichier"; }

}  // namespace

Result<nlohmann::json> pdf_open(std::string_view text, const std::function<std::uint64_t()>& next_doc) {
  if (contains_nul(text)) return fail(nul_path_error());
  auto bytes = path_bytes(text);
  if (!bytes) return std::move(bytes).take_error();
  const std::string& path = *bytes;
  const std::string shown = path_display(text);
  struct stat st;
  if (::stat(path.c_str(), &st) < 0) return fail(file_error(shown, errno));
  if (!S_ISREG(st.st_mode)) return fail(not_a_file(shown));

  // Once the path is known to be a file, its failures are the system's text alone. Opened
  // without blocking, in case the name now stands for a pipe.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return fail(errno_text(errno));
  // The name may point elsewhere since the stat above, so the type is checked again on the
  // descriptor that is actually read.
  struct stat opened;
  if (::fstat(fd.get(), &opened) < 0) return fail(errno_text(errno));
  if (!S_ISREG(opened.st_mode)) return fail(not_a_file(shown));
  char head[signature_window];
  ssize_t n;
  do {
    n = ::read(fd.get(), head, sizeof head);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fail(errno_text(errno));
  if (!has_pdf_signature(std::string_view(head, static_cast<std::size_t>(n))))
    return fail("ce fichier n'est pas un document PDF");

  // The same fields describe a document of any type; a PDF has no parts or measured size here, so
  // those stay zero or empty.
  nlohmann::json info = nlohmann::json::object();
  info["doc"] = next_doc();
  info["path"] = std::string(text);
  info["type"] = "pdf";
  info["parts"] = 0;
  info["part"] = 0;
  info["part_names"] = nlohmann::json::array();
  info["width"] = 0;
  info["height"] = 0;
  // True only when no write bit is set for anyone: mode 0444 gives true, 0644 gives false.
  info["read_only"] = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  info["locked_by"] = nullptr;
  info["size"] = static_cast<std::uint64_t>(st.st_size);
  return info;
}

Result<Bytes> pdf_read(std::string_view text) {
  if (!is_pdf_path(text)) return fail("seuls les fichiers PDF sont lus");
  if (contains_nul(text)) return fail(nul_path_error());
  auto named = path_bytes(text);
  if (!named) return std::move(named).take_error();
  const std::string& path = *named;
  struct stat st;
  auto fd = open_regular_file(path, st);
  if (!fd) return std::move(fd).take_error();

  // Read straight into the answer; the size is only a first guess (the file may change).
  Bytes bytes(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t used = 0;
  for (;;) {
    // The buffer must have room before each read, since a read of zero bytes returns 0 and would
    // pass for the end. For a 1000-byte file it holds 1001: the first read can take 1000, the next
    // finds the end in the spare byte, and nothing grows.
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t n = ::read(fd->get(), bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(file_error(path_display(text), errno));
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  return bytes;
}

std::optional<std::string> decoded_header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    // Lengths are compared first because strncasecmp looks at no more than the name's length:
    // "x-path-old" would otherwise match "x-path". An entry with an unusable value is skipped, so
    // a later duplicate can still answer.
    if (key.size() == name.size() && ::strncasecmp(key.c_str(), name.data(), name.size()) == 0 &&
        is_usable_header_value(value))
      return url_decode(value);
  }
  return std::nullopt;
}

Result<void> write_atomic(const std::string& target, std::string_view bytes) {
  if (contains_nul(target)) return fail(nul_path_error());
  return replace_file(target, bytes);
}

Result<std::string> pdf_write(std::optional<std::string_view> body, const Headers& headers) {
  if (!body) return fail("contenu attendu en octets");
  std::string target;
  // A usable x-path wins; x-temp is looked at only without one, and puts the copy in a print
  // folder.
  if (auto path = decoded_header(headers, "x-path")) {
    target = std::move(*path);
  } else if (auto temp = decoded_header(headers, "x-temp")) {
    auto folder = make_print_folder();
    if (!folder) return std::move(folder).take_error();
    target = *folder + "/" + temp_copy_name(*temp);
  } else {
    return fail("en-tête x-path manquant");
  }
  // Checked after decoding, on the final target: system calls stop at a zero byte, so the file
  // written would not be the one whose name is checked below.
  if (contains_nul(target)) return fail(nul_path_error());
  if (!is_pdf_path(target) || !body->starts_with("%PDF-"))
    return fail("seuls des documents PDF sont enregistrés");
  auto bytes = path_bytes(target);
  if (!bytes) return std::move(bytes).take_error();
  auto written = write_atomic(*bytes, *body);
  if (!written) return std::move(written).take_error();
  // The text form goes back, which tells the caller where a temporary copy went.
  return target;
}

}  // namespace ulvo::pdf
