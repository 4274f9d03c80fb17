// Runs one PDF operation and prints its answer: "ok <text>" or "error <text>".
//   open <path>                  pdf_open
//   read <path>                  pdf_read (prints the size read)
//   write <target> <size> <byte> pdf_write of "%PDF-" and <size> copies of <byte>
//   write-temp <name>            pdf_write of a small PDF with the header x-temp
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/backend/pdf/pdf_files.hpp"

namespace {

int answer(bool ok, const std::string& text) {
  std::printf("%s %s\n", ok ? "ok" : "error", text.c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ulvo::pdf;
  std::string op = argc > 1 ? argv[1] : "";
  if (op == "open" && argc == 3) {
    auto r = pdf_open(argv[2], [] { return std::uint64_t{1}; });
    return r ? answer(true, r->dump()) : answer(false, r.error());
  }
  if (op == "read" && argc == 3) {
    auto r = pdf_read(argv[2]);
    return r ? answer(true, std::to_string(r->size())) : answer(false, r.error());
  }
  if (op == "write" && argc == 5) {
    std::string body = "%PDF-" + std::string(std::strtoull(argv[3], nullptr, 10), argv[4][0]);
    auto r = pdf_write(body, {{"x-path", argv[2]}});
    return r ? answer(true, *r) : answer(false, r.error());
  }
  if (op == "write-temp" && argc == 3) {
    std::string body = "%PDF-1.4";
    auto r = pdf_write(body, {{"x-temp", argv[2]}});
    return r ? answer(true, *r) : answer(false, r.error());
  }
  std::fprintf(stderr, "usage: ulvo_pdf_probe open|read <path> | write <target> <size> <byte>\n");
  return 2;
}
