// Requests whose handlers are not written yet.
#include "engine/handlers.hpp"

namespace ulvo::engine {

// Expands to a complete handler that ignores its three arguments and returns a failure, so the
// caller gets an error reply instead of silence. The casts to void keep the unused parameters from
// raising warnings. Each use defines one handler.
#define ULVO_PENDING(name) \
  ULVO_ENGINE_HANDLER(name) { \
    (void)engine; \
    (void)request; \
    (void)bytes; \
    return failure("requête pas encore disponible"); \
  }

ULVO_PENDING(load)
ULVO_PENDING(info)
ULVO_PENDING(save)
ULVO_PENDING(save_as_location)
ULVO_PENDING(save_in_place)
ULVO_PENDING(paint)
ULVO_PENDING(paint_window)
ULVO_PENDING(key)
ULVO_PENDING(mouse)
ULVO_PENDING(text)
ULVO_PENDING(window_key)
ULVO_PENDING(window_mouse)
ULVO_PENDING(window_text)
ULVO_PENDING(window_close)
ULVO_PENDING(uno)
ULVO_PENDING(command_values)
ULVO_PENDING(selection)
ULVO_PENDING(set_text_selection)
ULVO_PENDING(reset_selection)
ULVO_PENDING(paste)
ULVO_PENDING(set_part)
ULVO_PENDING(set_part_mode)
ULVO_PENDING(client_zoom)
ULVO_PENDING(visible_area)

}  // namespace ulvo::engine
