// "load" and "info": opening the engine's one document and describing it.
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "common/paths.hpp"
#include "common/json.hpp"
#include "common/path_text.hpp"
#include "common/text.hpp"
#include "engine/document/failures.hpp"
#include "engine/document/files.hpp"
#include "engine/document/info.hpp"
#include "engine/document/watch.hpp"
#include "engine/handlers.hpp"

namespace ulvo::engine {
namespace {

using nlohmann::json;

// Settings every view gets before it renders.
std::string rendering_arguments(const Args& config) {
  // Each inner pair starts with a string, so nlohmann builds objects here and not arrays.
  json args = {
      {".uno:Author",
       {{"type", "string"}, {"value", config.author.empty() ? "UlvoOffice" : config.author}}},
      {".uno:HideWhitespace", {{"type", "boolean"}, {"value", "false"}}},
      {".uno:SpellOnline", {{"type", "boolean"}, {"value", "true"}}},
  };
  return dump_json(args);
}

// Looks at the mode bits alone: 0444 gives true, 0644 gives false whoever the process runs as, and
// a path that stat cannot read gives false.
bool lacks_write_permission(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

}  // namespace

// Every LibreOffice function is looked up before use, and a missing one leaves a default: one
// part, current part 0, size 0 by 0, type "other". The type found then decides which extra key is
// added.
json info(const lok::Document& document) {
  using D = LibreOfficeKitDocumentClass;
  LibreOfficeKitDocument* handle = document.handle();

  auto get_parts = document.fn<&D::getParts>();
  int parts = get_parts ? get_parts(handle) : 1;
  json names = json::array();
  for (int part = 0; part < parts; ++part) names.push_back(document.part_name(part));

  long width = 0, height = 0;
  if (auto size = document.fn<&D::getDocumentSize>()) size(handle, &width, &height);

  std::string type = "other";
  if (auto get_type = document.fn<&D::getDocumentType>()) {
    static constexpr const char* kTypes[] = {"text", "spreadsheet", "presentation", "drawing"};
    int t = get_type(handle);
    // The document type is used as an index into kTypes, so the range test guards the array: 2
    // gives "presentation", while 4 or a negative number stays "other".
    if (t >= 0 && t < 4) type = kTypes[t];
  }
  auto get_part = document.fn<&D::getPart>();
  int part = get_part ? get_part(handle) : 0;

  json out = {{"type", type},   {"parts", parts},  {"part", part},
              {"part_names", std::move(names)}, {"width", width}, {"height", height}};
  if (type == "presentation") {
    json hashes = json::array();
    for (int p = 0; p < parts; ++p) hashes.push_back(document.part_hash(p));
    out["part_hashes"] = std::move(hashes);
  } else if (type == "text") {
    // A text without page rectangles still gets the key, with an empty string.
    out["pages"] = document.page_rectangles().value_or("");
  }
  return out;
}

// Checks the path and the lock before LibreOffice is asked for anything, then loads, prepares the
// view and describes the document. engine.document, load_password and document_path are set only
// once the load has succeeded.
ULVO_ENGINE_HANDLER(load) {
  (void)bytes;
  auto text = read_string(request, "path");
  if (!text) return failure("champ path manquant");
  auto path = path_bytes(*text);
  if (!path) return failure(path.error());
  auto url = file_url(*path);
  if (!url) return failure(url.error());

  // Comes before the lock is read or unlinked below, so those steps are not reached when the lock
  // is not an ordinary file.
  if (auto lock = unusable_lock(*path)) {
    return failure("« " + lossy_utf8(file_name(*path).value_or("")) +
                   " » ne peut pas être ouvert : son fichier de verrou « " + *lock +
                   " » n'est pas un fichier ordinaire.");
  }

  // A lock left by this engine or a sibling engine (a crash, an earlier run) is stale; a
  // foreign one makes the document read-only unless the user chose to ignore it.
  std::optional<LockOwner> owner = lock_owner(*path);
  if (owner) {
    std::optional<std::string> root;
    if (engine.config.profile_root) root = directory_url(*engine.config.profile_root);
    if (own_lock_at_load(*owner, engine.profile_url, root) || read_bool(request, "ignore_lock")) {
      if (auto lock = lock_file(*path)) ::unlink(lock->c_str());
      // With the owner cleared, the reply treats the document as unlocked: locked_by becomes null
      // and read_only depends on the file's mode alone.
      owner.reset();
    }
  }
  bool no_write = lacks_write_permission(*path);

  std::optional<std::string> password = read_string(request, "password");
  // An empty password counts as none, so a protected document then answers "mot de passe requis"
  // and not "mot de passe incorrect".
  if (password && password->empty()) password.reset();
  {
    std::lock_guard guard(engine.pending_password->lock);
    engine.pending_password->value = password;
  }
  // Must be cleared before the load: the flag is read after a failure to tell a password problem
  // from other causes, and a value left by an earlier load would give the wrong reason.
  engine.password_asked->store(false);

  // A language of "fr-FR" gives "Language=fr-FR"; a CSV file has its import options appended after
  // a comma, chosen from the first bytes of the file.
  std::string options = "Language=" + engine.config.lang;
  if (is_csv(*path)) options += "," + csv_import_options(read_head(*path, kCsvSniffBytes));

  auto loaded = engine.office_instance.load(*url, options);
  if (!loaded) {
    if (engine.password_asked->load()) {
      return failure(password ? "mot de passe incorrect" : "mot de passe requis");
    }
    // LibreOffice's own words ("loadComponentFromURL returned an empty reference") tell
    // a user nothing; a missing function of the office library is an installation fault
    // and says so itself.
    if (loaded.error().starts_with("fonction LibreOfficeKit absente")) return failure(loaded.error());
    return failure(load_failure(*path, loaded.error()));
  }
  lok::Document document = std::move(loaded).value();
  // Registered ahead of the calls that set up rendering and language, so that events they raise
  // reach the watch.
  document.register_callback(watch_document(document_callback(engine)));
  document.initialize_for_rendering(rendering_arguments(engine.config));
  document.set_view_language(engine.config.lang);
  // The views and the description are both taken from the local document, so they must come before
  // it is moved into the engine.
  engine.views = Views::open(document);

  json result = info(document);
  // Either cause is enough. A foreign lock gives read_only true and names its owner in locked_by;
  // a file of mode 0444 without a lock gives read_only true and locked_by null.
  result["read_only"] = owner.has_value() || no_write;
  result["locked_by"] = owner ? to_json(*owner) : json(nullptr);
  engine.document = std::move(document);
  engine.load_password = password;
  engine.document_path = *path;
  return reply(std::move(result));
}

ULVO_ENGINE_HANDLER(info) {
  (void)request;
  (void)bytes;
  // Carries neither read_only nor locked_by, which are worked out from the lock and the file mode
  // during the load.
  return reply(info(*engine.document));
}

}  // namespace ulvo::engine
