/*
 * Answers requests on the channel's scheme: a preflight gets headers only, a caller that fails the
 * checks gets a 403, and an accepted POST is read whole into a Call. The call then goes to
 * shell_operation or to the application's handler together with a Responder. That responder may be
 * kept after serve_command_channel returns; its answer is posted back to the main loop, where the
 * request is finished and released.
 */
#include "app/backend/shell/command_channel.hpp"

#include <string>

#include <libsoup/soup.h>

#include "app/backend/shell/app.hpp"
#include "app/backend/shell/ops.hpp"
#include "app/backend/shell/scheme_response.hpp"
#include "app/backend/shell/window.hpp"
#include "common/percent.hpp"

namespace ulvo::shell {
namespace {

constexpr const char* kRefused = "appel refusé : seule la page de la fenêtre principale peut appeler";

void free_raw_bytes(gpointer data) { delete static_cast<RawBytes*>(data); }

// Uses blocking reads; a request without a body has a null stream and gives empty bytes.
Bytes read_all(GInputStream* stream) {
  Bytes out;
  if (!stream) return out;
  guint8 buffer[65536];
  for (;;) {
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

// The CORS answers of the channel: the page's own origin, POST and the headers it sends.
void add_cors(SoupMessageHeaders* headers, const std::string& allow_origin) {
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", allow_origin.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
  // CORS lets the page send a custom header only if it is listed here, so a new one needs a new
  // entry.
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "content-type, x-path, x-temp");
  soup_message_headers_append(headers, "Access-Control-Max-Age", "86400");
}

void finish_text(WebKitURISchemeRequest* request, guint status, const char* text, const std::string& allow_origin) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  add_cors(headers, allow_origin);
  // A null text stands for a reply without body or content type, as the preflight's 204 needs.
  GBytes* body = text ? text_bytes(text) : g_bytes_new(nullptr, 0);
  finish_request(request, body, status, text ? "text/plain; charset=utf-8" : nullptr, headers);
  g_bytes_unref(body);
}

// The call as the page sent it: the name, JSON arguments or the raw body, the headers.
Call read_call(WebKitURISchemeRequest* request, SoupMessageHeaders* in) {
  Call call;
  std::string path = webkit_uri_scheme_request_get_path(request);
  // The leading slash is dropped before decoding, so an escaped slash becomes part of the name:
  // "/shell%2Fx" gives "shell/x".
  call.command = *percent_decode(path.empty() ? path : std::string_view(path).substr(1));
  const char* content_type = soup_message_headers_get_content_type(in, nullptr);
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  Bytes bytes = read_all(body);
  if (body) g_object_unref(body);
  // Any other content type leaves args unset, which is what makes raw() true.
  if (content_type && g_str_has_prefix(content_type, "application/json")) {
    read_json_arguments(call, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } else {
    call.body = std::move(bytes);
  }
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, in);
  const char *name, *value;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    g_autofree gchar* lower = g_ascii_strdown(name, -1);
    call.headers[lower] = value;
  }
  return call;
}

// Finishes the request with the answer, on the main loop, whatever thread gave it.
Responder responder_for(App& app, WebKitURISchemeRequest* request, std::string allow_origin) {
  // Keeps the request alive until the posted job releases it; one reference is enough because a
  // Sink delivers once.
  g_object_ref(request);
  App* a = &app;
  return Responder([a, request, allow_origin = std::move(allow_origin)](Answer answer) {
    a->post([request, allow_origin, answer = std::move(answer)]() mutable {
      SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      soup_message_headers_append(headers, "Access-Control-Allow-Origin", allow_origin.c_str());
      GBytes* out;
      guint status = 200;
      const char* type;
      if (answer.kind == Answer::Kind::bytes) {
        // The buffer itself goes to the web view; it is freed with the GBytes.
        auto* owned = new RawBytes(std::move(answer.bytes));
        // data() is taken only after the move to the heap: a short string keeps its characters
        // inside the object, so a pointer from before the move would go stale.
        out = g_bytes_new_with_free_func(owned->data(), owned->size(), free_raw_bytes, owned);
        type = "application/octet-stream";
      } else {
        out = text_bytes(answer.text);
        if (answer.kind == Answer::Kind::json) {
          type = "application/json";
        } else {
          status = 400;
          type = "text/plain; charset=utf-8";
        }
      }
      finish_request(request, out, status, type, headers);
      g_bytes_unref(out);
      g_object_unref(request);
    });
  });
}

}  // namespace

void serve_command_channel(WebKitURISchemeRequest* request, App& app) {
  SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = in ? soup_message_headers_get_one(in, "Origin") : nullptr;
  const char* method = webkit_uri_scheme_request_get_http_method(request);

  Window* window = app.window(app.context().window.label);
  WebKitWebView* caller = webkit_uri_scheme_request_get_web_view(request);
  // The order matters: window and origin are tested for null before they are used. Passing also
  // proves both window and `in` non-null, which the code after the 403 relies on.
  bool allowed = window && caller == window->view() && window->shows_own_page() && origin &&
                 window->page_origin() == origin;
  std::string allow_origin = window ? window->page_origin() : std::string(kAssetOrigin);

  // Comes before the refusal because a preflight runs no command; the POST that follows is checked
  // itself.
  if (method && g_ascii_strcasecmp(method, "OPTIONS") == 0) {
    finish_text(request, 204, nullptr, allow_origin);
    return;
  }
  if (!allowed || !method || g_ascii_strcasecmp(method, "POST") != 0) {
    finish_text(request, 403, kRefused, allow_origin);
    return;
  }

  Call call = read_call(request, in);
  Responder responder = responder_for(app, request, allow_origin);
  if (call.command.starts_with(kShellPrefix)) {
    std::string op = call.command.substr(kShellPrefix.size());
    shell_operation(app, *window, op, call.args ? *call.args : nlohmann::json(), call.refused, responder);
    return;
  }
  // The name is copied first because the call is handed over as an rvalue and may be moved from.
  // If the handler answered and still returned false, this error is dropped.
  std::string command = call.command;
  if (!app.handle_command(std::move(call), responder)) responder.error("commande inconnue : " + command);
}

}  // namespace ulvo::shell
