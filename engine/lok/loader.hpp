#pragma once
// Loading of the office library: finds it in the installation's program folder, opens it
// with the dynamic loader and asks its entry point for the LibreOfficeKit instance.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKit.h>

#include "common/result.hpp"

namespace ulvo::lok::sys {

// Closes a library handle from dlopen.
struct LibraryCloser {
  void operator()(void* handle) const;
};
using Library = std::unique_ptr<void, LibraryCloser>;

// The loaded office library. Dropping it unloads the library; the office instance itself
// is never destroyed.
struct Loaded {
  Library library;
  std::string path;
  LibreOfficeKit* office = nullptr;
};

// Library files tried, in this order, inside the program folder.
inline constexpr std::string_view library_names[] = {"libsofficeapp.so", "libmergedlo.so"};

// Loads the office library from `install_folder` and starts LibreOfficeKit with the given
// profile location (none: the entry point receives null).
ulvo::Result<Loaded> lok_init_2(const std::string& install_folder,
                                const std::optional<std::string>& profile_location);

// Table sizes of the LibreOfficeKit header this program was compiled with.
inline constexpr std::size_t office_table_size = sizeof(LibreOfficeKitClass);
inline constexpr std::size_t document_table_size = sizeof(LibreOfficeKitDocumentClass);
// The LibreOffice version the build targets, e.g. "7.4".
std::string_view target_version();

// Passes when `announced` equals `expected` or ULVO_LOK_ANY_LAYOUT is present in the
// environment; otherwise the French text naming the table and both sizes.
ulvo::Result<void> check_layout(std::string_view table, std::size_t announced,
                                std::size_t expected);

}  // namespace ulvo::lok::sys
