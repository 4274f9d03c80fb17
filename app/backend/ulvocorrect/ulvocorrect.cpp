/*
 * Turns proofreading options into JSON and back, reads the proofreader's registration, and answers
 * from both which address an engine gets and what the status shows. Options text passes a
 * first-character test, the strict parser and options_from_value, which hands each value to
 * set_field; any refusal on the way ends as defaults in read_options. Corrector::options chooses
 * between the running checker and the file, and the address and the status both go through it. The
 * Corrector functions take no lock of their own; only the Checker guards its options.
 */
#include "app/backend/ulvocorrect/ulvocorrect.hpp"

#include <sys/stat.h>

#include "common/atomic_file.hpp"
#include "common/home.hpp"
#include "common/json.hpp"
#include "common/private_temp.hpp"
#include "common/read_file.hpp"
#include "common/sys_error.hpp"
#include "common/text.hpp"

namespace ulvo::ulvocorrect {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Sets one field from a JSON value of the right type; false on a wrong type.
bool set_field(Options& o, std::size_t index, const json& v) {
  // Index 2 is the only string, so it is dealt with first and the rest share one boolean test. The
  // default branch stands for index 4, so callers must keep the index below 5.
  if (index == 2) {
    if (!v.is_string()) return false;
    o.variant = v.get<std::string>();
    return true;
  }
  if (!v.is_boolean()) return false;
  bool b = v.get<bool>();
  switch (index) {
    case 0: o.enabled = b; break;
    case 1: o.international = b; break;
    case 3: o.style = b; break;
    default: o.regional = b; break;
  }
  return true;
}

// The position of a name is the index set_field expects and the place in the array form. A new
// field changes all three, and the literal 5 in options_from_value.
constexpr std::string_view field_names[] = {"enabled", "international", "variant", "style", "regional"};

// Null for a value that is not an object, so lookups can be chained. The pointer leads into
// `value` and is valid only as long as that lives.
const json* member(const json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

nlohmann::ordered_json options_to_json(const Options& o) {
  nlohmann::ordered_json j;
  j["enabled"] = o.enabled;
  j["international"] = o.international;
  j["variant"] = o.variant;
  j["style"] = o.style;
  j["regional"] = o.regional;
  return j;
}

std::string options_file_text(const Options& options) { return dump_json(options_to_json(options), 2); }

std::optional<Options> options_from_value(const json& value) {
  Options o;
  if (value.is_object()) {
    // An unknown key matches no name and is passed over. One known key of the wrong type refuses
    // the whole object: {"enabled":false,"variant":null} gives none, not enabled false.
    for (auto it = value.begin(); it != value.end(); ++it)
      for (std::size_t i = 0; i < 5; ++i)
        if (it.key() == field_names[i] && !set_field(o, i, it.value())) return std::nullopt;
    return o;
  }
  if (value.is_array()) {
    if (value.size() > 5) return std::nullopt;
    for (std::size_t i = 0; i < value.size(); ++i)
      if (!set_field(o, i, value[i])) return std::nullopt;
    return o;
  }
  return std::nullopt;
}

std::optional<Options> parse_options_text(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && is_json_space(text[first])) ++first;
  // Refuses bare numbers and strings, and a leading byte order mark, before the parser sees them.
  if (first == text.size() || (text[first] != '{' && text[first] != '[')) return std::nullopt;
  auto value = parse_json_strict(text);
  if (!value) return std::nullopt;
  return options_from_value(*value);
}

Options read_options(const fs::path& file) {
  auto text = read_file(file.string());
  if (!text) return Options{};
  return parse_options_text(*text).value_or(Options{});
}

Result<void> write_options(const fs::path& file, const Options& options) {
  // A bare file name has an empty parent, for which there is no folder to make.
  if (file.has_parent_path()) {
    if (auto made = make_data_dir(file.parent_path()); !made) return made;
  }
  auto written = replace_file(file.string(), options_file_text(options), ReplaceOptions{0600});
  if (!written) return written;
  return {};
}

fs::path registration_file(const Environment& env) {
  fs::path config;
  auto xdg = env_get(env, "XDG_CONFIG_HOME");
  if (xdg && !xdg->empty() && (*xdg)[0] == '/') {
    config = *xdg;
  } else {
    auto home = home_dir(env);
    config = (home ? *home : fs::path("/")) / ".config";
  }
  return config / "pelmora" / "ulvocorrect.json";
}

Shared read_registration(const fs::path& settings_file) {
  Shared s;
  s.settings_file = settings_file;
  auto text = read_file(settings_file.string());
  // Both early returns leave `installed` false but keep the path, so the status can still name the
  // file.
  if (!text) return s;
  auto value = parse_json(*text);
  if (!value) return s;
  s.installed = true;
  if (auto v = member(*value, "ulvocorrect_version"); v && v->is_string()) s.version = v->get<std::string>();
  struct stat st;
  if (auto v = member(*value, "cli"); v && v->is_string()) {
    auto path = v->get<std::string>();
    // stat follows links, so a link to a regular file is accepted and a folder is not.
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) s.cli = path;
  }
  if (auto v = member(*value, "app"); v && v->is_string()) {
    auto path = v->get<std::string>();
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) s.app = path;
  }
  const json* flag = nullptr;
  if (auto products = member(*value, "products"))
    if (auto office = member(*products, "ulvooffice")) flag = member(*office, "enabled");
  // Needs `s.cli` from above: without a usable program the flag alone enables nothing.
  s.enabled = flag && flag->is_boolean() && flag->get<bool>() && s.cli;
  return s;
}

Options Checker::current_options() const {
  std::lock_guard guard(lock_);
  return options_;
}

void Checker::set_options(Options options) {
  std::lock_guard guard(lock_);
  options_ = std::move(options);
}

Options Corrector::options() const { return checker ? checker->current_options() : read_options(options_file); }

std::optional<std::string> Corrector::engine_url(apps::AppKind kind) const {
  // The kind is tested first because options() may read the file. With no service running, `url`
  // is itself empty and gives none.
  if (!apps::proofreading_kind(kind)) return std::nullopt;
  if (!options().enabled) return std::nullopt;
  return url;
}

json corrector_status(const Corrector& c, apps::AppKind kind) {
  // Read once, so `active` and the options shown agree even if the file changes meanwhile.
  Options options = c.options();
  bool active = apps::proofreading_kind(kind) && options.enabled && c.url.has_value();
  json status;
  status["installed"] = c.shared.installed;
  status["enabledForUlvoOffice"] = c.shared.enabled;
  status["version"] = c.shared.version ? json(*c.shared.version) : json(nullptr);
  status["hasApp"] = c.shared.app.has_value();
  // A path may hold bytes that are not UTF-8, on which dumping the JSON would throw.
  status["settingsFile"] = lossy_utf8(c.shared.settings_file.native());
  status["running"] = c.url.has_value();
  status["active"] = active;
  status["writerOnly"] = !apps::proofreading_kind(kind);
  status["options"] = json{{"enabled", options.enabled},
                           {"international", options.international},
                           {"variant", options.variant},
                           {"style", options.style},
                           {"regional", options.regional}};
  return status;
}

}  // namespace ulvo::ulvocorrect
