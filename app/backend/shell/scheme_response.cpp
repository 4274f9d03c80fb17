/*
 * Builds a WebKit response from bytes, a status and headers, gives it to the request and drops its
 * own references; the caller's reference to the body is left alone.
 */
#include "app/backend/shell/scheme_response.hpp"

#include "app/backend/shell/body_stream.hpp"

namespace ulvo::shell {

void finish_request(WebKitURISchemeRequest* request, GBytes* body, guint status, const char* content_type,
                    SoupMessageHeaders* headers) {
  GInputStream* stream = body_stream(body);
  // The stated length is the full size of the body, though the stream hands it out in pieces.
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  // The headers replace everything, the content type included: it travels with them.
  if (!headers) headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (content_type) soup_message_headers_replace(headers, "Content-Type", content_type);
  // Takes ownership of the headers, so they must not be used or freed afterwards.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

GBytes* text_bytes(const std::string& text) { return g_bytes_new(text.data(), text.size()); }

}  // namespace ulvo::shell
