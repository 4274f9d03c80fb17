#pragma once
// The application manifest: product values, the main window, the page's content security
// policy, the embedded front end and the shell operations granted to the page.
#include <string_view>

#include "app/backend/apps/kind.hpp"
#include "app/backend/shell/call.hpp"
#include "app/backend/shell/context.hpp"
#include "common/result.hpp"
#include "ulvo/version.hpp"

namespace ulvo::app {

inline constexpr std::string_view kProductName = "UlvoOffice";
inline constexpr std::string_view kIdentifier = "fr.pelmora.office";
inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; "
    "img-src 'self' data: blob:; font-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "connect-src 'self' ipc: http://ipc.localhost";

// The shell operations granted to the page of the main window ("group/operation").
const std::set<std::string, std::less<>>& granted_operations();

// The generated application context: the values above, with the front end compiled into
// the program. Fails when the embedded front end is missing its page.
Result<shell::Context> generated_context();

// The window icon of a kind: a 1024 x 1024 RGBA PNG compiled into the program.
Result<shell::Bytes> kind_icon(apps::AppKind kind);

}  // namespace ulvo::app
