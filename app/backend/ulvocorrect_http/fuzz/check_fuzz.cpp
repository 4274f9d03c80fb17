// Feeds arbitrary bytes to the readers of outside input: the posted form body and the
// proofreader's output, converted against the decoded text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/backend/ulvocorrect_http/check.hpp"
#include "app/backend/ulvocorrect_http/form.hpp"
#include "common/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line is the form body, the rest the proofreader's output.
  std::size_t nl = input.find('\n');
  std::string_view body = input.substr(0, nl);
  std::string_view output = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
  std::string text = ulvo::ulvocorrect::form_text(body);
  auto diags = ulvo::ulvocorrect::parse_diags(output);
  if (diags) {
    ulvo::ulvocorrect::Options options;
    options.style = size % 2 == 0;
    (void)ulvo::dump_json(ulvo::ulvocorrect::to_languagetool(*diags, text, options));
  }
  return 0;
}
