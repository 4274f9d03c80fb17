#pragma once
// One handler per document request. The dispatch in Engine::handle calls a handler only
// when the engine's document state suits it: "load" only without a document, every other
// one here only with a document loaded (so `*engine.document` is safe to use).
#include <string>

#include <nlohmann/json.hpp>

#include "engine/engine.hpp"

namespace ulvo::engine {

#define ULVO_ENGINE_HANDLER(name) \
  HandleOutcome handle_##name(Engine& engine, const nlohmann::json& request, \
                              const std::string& bytes)

ULVO_ENGINE_HANDLER(load);
ULVO_ENGINE_HANDLER(info);
ULVO_ENGINE_HANDLER(save);
ULVO_ENGINE_HANDLER(save_as_location);
ULVO_ENGINE_HANDLER(save_in_place);
ULVO_ENGINE_HANDLER(paint);
ULVO_ENGINE_HANDLER(paint_window);
ULVO_ENGINE_HANDLER(key);
ULVO_ENGINE_HANDLER(mouse);
ULVO_ENGINE_HANDLER(text);
ULVO_ENGINE_HANDLER(window_key);
ULVO_ENGINE_HANDLER(window_mouse);
ULVO_ENGINE_HANDLER(window_text);
ULVO_ENGINE_HANDLER(window_close);
ULVO_ENGINE_HANDLER(dialog_event);
ULVO_ENGINE_HANDLER(uno);
ULVO_ENGINE_HANDLER(command_values);
ULVO_ENGINE_HANDLER(selection);
ULVO_ENGINE_HANDLER(set_text_selection);
ULVO_ENGINE_HANDLER(reset_selection);
ULVO_ENGINE_HANDLER(paste);
ULVO_ENGINE_HANDLER(set_part);
ULVO_ENGINE_HANDLER(set_part_mode);
ULVO_ENGINE_HANDLER(client_zoom);
ULVO_ENGINE_HANDLER(visible_area);

// The reply of a save in place once LibreOffice reported its result (`success`, its
// "result" value): puts the document's lock file back when LibreOffice removed it, passes
// on the errors held back during the save when it worked, or says where and why it failed.
nlohmann::json save_in_place_reply(const DeferredRequest& request, bool success,
                                   const nlohmann::json& result, FrameWriter& out);

// The callback registered on every loaded document: results of UNO commands complete the
// waiters and deferred requests, and every call becomes a "callback" event.
lok::Callback document_callback(const Engine& engine);

}  // namespace ulvo::engine
