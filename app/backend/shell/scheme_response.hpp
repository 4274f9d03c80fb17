#pragma once
// Answering a request of one of the shell's URI schemes (main thread).
#include <string>

#include <glib.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

namespace ulvo::shell {

// Finishes `request` with `body`, the status and `headers` (taken over; a fresh set when
// null), the content type among them when given.
void finish_request(WebKitURISchemeRequest* request, GBytes* body, guint status, const char* content_type,
                    SoupMessageHeaders* headers);

// The text's bytes, copied.
GBytes* text_bytes(const std::string& text);

}  // namespace ulvo::shell
