/*
 * Opens the first LibreOffice library in the install folder that exists and loads, then calls its
 * entry hook to obtain the office instance. Failures come back as French error texts, and a
 * library already opened is closed on those returns by its owning handle. The table size check is
 * separate, and the wrappers run it once they hold an instance.
 */
#include "engine/lok/loader.hpp"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

namespace ulvo::lok::sys {
namespace {

using Hook = LibreOfficeKit* (*)(const char* install_path, const char* user_profile_url);

// dlerror clears the message it returns, so it is called once per failure and its text copied at
// once; null becomes an empty string.
std::string dl_message() {
  const char* text = dlerror();
  return text ? text : "";
}

}  // namespace

void LibraryCloser::operator()(void* handle) const {
  if (handle) dlclose(handle);
}

std::string_view target_version() { return ULVO_LO_VERSION; }

ulvo::Result<Loaded> lok_init_2(const std::string& install_folder,
                                const std::optional<std::string>& profile_location) {
  // Remains the answer when no candidate exists. A candidate that exists but does not open
  // replaces it, and if both fail to open, the second one's message is reported.
  std::string error = "aucune bibliothèque LibreOffice trouvée";
  Library library;
  std::string path;
  for (std::string_view name : library_names) {
    std::string candidate = install_folder;
    if (!candidate.empty() && candidate.back() != '/') candidate += '/';
    candidate += name;
    struct stat st;
    if (::stat(candidate.c_str(), &st) != 0) continue;
    void* handle = dlopen(candidate.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    if (!handle) {
      error = candidate + ": " + dl_message();
      continue;
    }
    library.reset(handle);
    path = std::move(candidate);
    break;
  }
  if (!library) return ulvo::fail(error);

  // Clears any earlier loader message, so that the text read after a failed dlsym belongs to that
  // lookup.
  dlerror();
  auto hook = reinterpret_cast<Hook>(dlsym(library.get(), "libreofficekit_hook_2"));
  if (!hook) return ulvo::fail(path + ": libreofficekit_hook_2 introuvable: " + dl_message());

  if (auto nul = install_folder.find('\0'); nul != std::string::npos)
    return ulvo::fail("dossier d'installation invalide : octet nul à la position " +
                      std::to_string(nul));
  LibreOfficeKit* office =
      hook(install_folder.c_str(), profile_location ? profile_location->c_str() : nullptr);
  if (!office) return ulvo::fail(path + ": initialisation de LibreOfficeKit refusée");
  return Loaded{std::move(library), std::move(path), office};
}

ulvo::Result<void> check_layout(std::string_view table, std::size_t announced,
                                std::size_t expected) {
  if (announced == expected || std::getenv("ULVO_LOK_ANY_LAYOUT") != nullptr) return {};
  return ulvo::fail("LibreOfficeKit incompatible (" + std::string(table) + " : " +
                    std::to_string(announced) + " octets annoncés, " +
                    std::to_string(expected) + " attendus pour LibreOffice " +
                    std::string(target_version()) + ")");
}

}  // namespace ulvo::lok::sys
