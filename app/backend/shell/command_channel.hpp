#pragma once
// The page's command channel: POST ipc://localhost/<command> (the name percent-encoded),
// with JSON arguments ("application/json") or a raw body and its headers. Only the page of
// the main window, loaded from the program's own assets, may call: the caller's web view
// and its Origin header are checked, CORS preflights answered. Names under "shell/" are the
// shell's own operations; the others go to the application's command handler. The answer
// comes back through a responder from any thread: JSON, raw bytes, or an error text with
// status 400.
#include <webkit2/webkit2.h>

namespace ulvo::shell {

class App;

// The handler of the channel's scheme; `app` is the App (main thread).
void serve_command_channel(WebKitURISchemeRequest* request, App& app);

}  // namespace ulvo::shell
