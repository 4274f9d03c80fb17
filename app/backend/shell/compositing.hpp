#pragma once
// Whether the web view composites its page through the display's OpenGL. With a graphics
// card, compositing keeps scrolling and animations off the page's thread; without one, the
// only OpenGL is a software rasteriser, and compositing through it costs the web process two
// cores or more while a document scrolls, several times what drawing the page without it
// costs. So compositing is on only where the display's OpenGL renderer is not a software
// one; the setting ULVO_COMPOSITING ("on" or "off") overrides the choice.
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace ulvo::shell {

struct CompositingChoice {
  bool on = false;
  // Why, in French, for the log: the renderer's name or the setting.
  std::string reason;
};

// Mesa's software rasterisers (llvmpipe, softpipe, swrast and the like), by the name the
// OpenGL renderer gives itself, in any letter case.
bool software_renderer(std::string_view gl_renderer);

// The choice for the display's OpenGL renderer name (none: no OpenGL context could be made)
// and the value of the setting: "on" or "off" decide; anything else leaves it to the renderer.
CompositingChoice choose_compositing(const std::optional<std::string>& gl_renderer, std::string_view setting);

// The OpenGL renderer name (GL_RENDERER) of the default display, read through a throw-away
// EGL context; none when EGL or a context is not to be had. Main thread, after GTK's start.
std::optional<std::string> display_gl_renderer();

// The line the choice is logged with.
std::string compositing_log_text(const CompositingChoice& choice);

// Applies the choice to a web view's settings: without compositing, the page is drawn
// without accelerated compositing at all.
void apply_compositing(WebKitSettings* settings, bool on);

}  // namespace ulvo::shell
