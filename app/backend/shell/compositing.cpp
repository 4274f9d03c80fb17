/*
 * Decides whether pages are composited through OpenGL and applies that to the web view. The
 * renderer's name is probed through a temporary EGL context on a display of its own, and the
 * choice is then made from that name and the setting. Each failure of the probe ends as an absent
 * name, which the choice treats as no OpenGL. The choice itself touches no display, so it can be
 * worked out from plain strings.
 */
#include "app/backend/shell/compositing.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace ulvo::shell {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The parameter is unsigned char because tolower is undefined for negative values other than
  // EOF, which a plain char can give for non-ASCII bytes.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// An EGL display of its own on GDK's display server (EGL_DEFAULT_DISPLAY makes EGL open its
// own connection), so that terminating it leaves the web view's display alone.
EGLDisplay own_egl_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return EGL_NO_DISPLAY;
  // The platform calls below come from this client extension, which is queried without a display.
  // Where it is absent, EGL picks the platform itself.
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base")) return eglGetDisplay(EGL_DEFAULT_DISPLAY);
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) return eglGetPlatformDisplayEXT(EGL_PLATFORM_WAYLAND_KHR, EGL_DEFAULT_DISPLAY, nullptr);
#endif
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) return eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_KHR, EGL_DEFAULT_DISPLAY, nullptr);
#endif
  // GDK backends other than those compiled in above get no probe, so compositing stays off there
  // unless the setting turns it on.
  return EGL_NO_DISPLAY;
}

}  // namespace

bool software_renderer(std::string_view gl_renderer) {
  // Entries must be in lower case, since they are searched for in the lowered name.
  static constexpr std::array<std::string_view, 5> kSoftware = {"llvmpipe", "softpipe", "swrast",
                                                                 "software rasterizer", "swiftshader"};
  std::string name = lower(gl_renderer);
  // A substring is enough because drivers add details to the name: "llvmpipe (256 bits)" still
  // matches "llvmpipe".
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&](std::string_view s) { return name.find(s) != std::string::npos; });
}

CompositingChoice choose_compositing(const std::optional<std::string>& gl_renderer, std::string_view setting) {
  // The setting is tested first, so it wins even when no renderer was found. The match is exact:
  // "ON" falls through to the renderer tests.
  if (setting == "on") return {true, "réglage ULVO_COMPOSITING=on"};
  if (setting == "off") return {false, "réglage ULVO_COMPOSITING=off"};
  if (!gl_renderer || gl_renderer->empty()) return {false, "aucun rendu OpenGL"};
  if (software_renderer(*gl_renderer)) return {false, "rendu OpenGL logiciel « " + *gl_renderer + " »"};
  return {true, "rendu OpenGL matériel « " + *gl_renderer + " »"};
}

std::optional<std::string> display_gl_renderer() {
  EGLDisplay display = own_egl_display();
  if (display == EGL_NO_DISPLAY) return std::nullopt;
  EGLint major = 0;
  EGLint minor = 0;
  if (!eglInitialize(display, &major, &minor)) return std::nullopt;
  std::optional<std::string> name;
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_ES2_BIT, EGL_NONE};
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  // A one-pixel off-screen surface is enough to make the context current, so no window is needed.
  const EGLint surface_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (eglBindAPI(EGL_OPENGL_ES_API) &&
      eglChooseConfig(display, config_attributes, &config, 1, &configs) && configs > 0) {
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
    // With no context the surface is not attempted, and the single test on the surface below
    // covers both failures.
    EGLSurface surface = context == EGL_NO_CONTEXT ? EGL_NO_SURFACE
                                                   : eglCreatePbufferSurface(display, config, surface_attributes);
    if (surface != EGL_NO_SURFACE && eglMakeCurrent(display, surface, surface, context)) {
      // The text belongs to GL, so it is copied into the string while the context still exists. A
      // null result leaves the name empty of a value.
      if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) name = text;
      // The context is released first because EGL puts off destroying a surface or context that is
      // still current.
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
  }
  // Ends the rasteriser's threads and the display's connection.
  eglTerminate(display);
  // Drops what EGL keeps for this thread, including the API bound above.
  eglReleaseThread();
  return name;
}

std::string compositing_log_text(const CompositingChoice& choice) {
  return std::string("composition de l'affichage ") + (choice.on ? "activée" : "désactivée") + " (" +
         choice.reason + ")";
}

void apply_compositing(WebKitSettings* settings, bool on) {
  // Both outcomes set an explicit policy, so WebKit is not left to switch acceleration on by page
  // content.
  webkit_settings_set_hardware_acceleration_policy(
      settings, on ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace ulvo::shell
