#pragma once
// Test helper: a process's top-level windows as the X server of $DISPLAY knows them (the
// test links libX11).
#include <sys/types.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace ulvo::testing {

struct WindowInfo {
  std::string title;
  int width = 0, height = 0;
  bool has_icon = false;
};

// One connection to the X server, kept for as long as a test looks: a connection opened
// for every look loads a busy server with connections until it refuses some, the starting
// programs' own included. A connection that could not be opened is tried again next look.
class XWindows {
 public:
  XWindows() {
    // Windows of other tests come and go meanwhile: a window gone is no error here.
    XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
  }
  ~XWindows() {
    if (display_) XCloseDisplay(display_);
  }
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;

  // The top-level window of process `pid` titled `title`; none when there is none yet.
  // GTK's hidden leader window, titled with the program's name, is passed over like any
  // window of another title.
  std::optional<WindowInfo> titled(pid_t pid, std::string_view title) {
    if (!display_) display_ = XOpenDisplay(nullptr);
    if (!display_) return std::nullopt;
    Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", True);
    Atom name_atom = XInternAtom(display_, "_NET_WM_NAME", True);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", True);
    Atom icon_atom = XInternAtom(display_, "_NET_WM_ICON", True);
    std::optional<WindowInfo> found;
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned count = 0;
    if (pid_atom == None || !XQueryTree(display_, root, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count && !found; ++i) {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      bool mine = XGetWindowProperty(display_, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                                     &items, &after, &data) == Success &&
                  data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
      if (data) XFree(data);
      data = nullptr;
      if (!mine) continue;
      if (XGetWindowProperty(display_, children[i], name_atom, 0, 256, False, utf8, &type, &format, &items, &after,
                             &data) == Success && data && items > 0 &&
          std::string_view(reinterpret_cast<char*>(data)) == title) {
        XWindowAttributes attrs;
        XGetWindowAttributes(display_, children[i], &attrs);
        found = WindowInfo{std::string(title), attrs.width, attrs.height, false};
        unsigned char* icon = nullptr;
        if (icon_atom != None &&
            XGetWindowProperty(display_, children[i], icon_atom, 0, 2, False, XA_CARDINAL, &type, &format, &items,
                               &after, &icon) == Success && icon) {
          found->has_icon = items == 2;
          XFree(icon);
        }
      }
      if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
  }

 private:
  Display* display_ = nullptr;
};

// Waits, at most `ceiling`, until process `pid` has a window titled `title` with its icon
// set; answers that window, or what was last seen of it (none when it never came).
inline std::optional<WindowInfo> wait_for_window(pid_t pid, std::string_view title,
                                                 std::chrono::steady_clock::duration ceiling) {
  XWindows windows;
  auto deadline = std::chrono::steady_clock::now() + ceiling;
  std::optional<WindowInfo> seen;
  for (;;) {
    if (auto w = windows.titled(pid, title)) seen = w;
    if ((seen && seen->has_icon) || std::chrono::steady_clock::now() > deadline) return seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace ulvo::testing
