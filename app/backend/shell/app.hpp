#pragma once
// The web-view application shell: one GTK main loop, managed application state, the main
// window with its web view, the asset scheme and the command channel, application events
// to the page, and the blocking pool that asynchronous commands run their work on.
//
// Threads: everything GTK runs on the main thread. emit(), post() and spawn_blocking() may
// be called from any thread; window() and the window operations only on the main thread.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <glib.h>

#include <nlohmann/json.hpp>

#include "app/backend/shell/call.hpp"
#include "app/backend/shell/context.hpp"
#include "common/result.hpp"

namespace ulvo {
class BlockingPool;
}

namespace ulvo::shell {

class Window;

enum class RunEvent { exit };

class App {
 public:
  // Handles one command of the page (main thread). Answers false when the name is not one
  // of its commands; the shell then fails the call itself.
  using CommandHandler = std::function<bool(App&, Call&&, Responder)>;
  using SetupHook = std::function<void(App&)>;
  using RunEventHandler = std::function<void(App&, RunEvent)>;
  // Decides a close request of a window whose page cannot answer it (its web process has
  // ended, or the page has no close handler); main thread. `done(true)` lets the window
  // close, `done(false)` keeps it; done may be called later, once.
  using PagelessClose = std::function<void(App&, Window&, std::function<void(bool close)> done)>;

  explicit App(Context context);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const Context& context() const { return context_; }

  // Managed state: one value per type, registered before the loop runs and kept for the
  // life of the application.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard guard(state_lock_);
    auto [it, fresh] = state_.emplace(std::type_index(typeid(T)), std::move(value));
    if (!fresh) throw std::logic_error("état déjà enregistré");
  }
  template <class T>
  T* try_state() const {
    std::lock_guard guard(state_lock_);
    auto it = state_.find(std::type_index(typeid(T)));
    return it == state_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  template <class T>
  T& state() const {
    T* value = try_state<T>();
    if (!value) throw std::logic_error("état non enregistré");
    return *value;
  }

  void on_command(CommandHandler handler) { command_handler_ = std::move(handler); }
  void on_setup(SetupHook hook) { setup_ = std::move(hook); }
  // Without one, such a window closes at once.
  void on_pageless_close(PagelessClose decide) { pageless_close_ = std::move(decide); }
  // Whether the windows made from now on composite their pages (compositing.hpp); on unless
  // told otherwise.
  void set_compositing(bool on) { compositing_ = on; }
  bool compositing() const { return compositing_; }

  // Initialises GTK and the web context (schemes, security rules). Fails with a text when
  // the display cannot be opened.
  Result<void> build();

  // Creates the windows of the context, runs the setup hook once the loop is ready, runs
  // the loop until the last window is gone or exit() is called (or SIGTERM, SIGINT, SIGHUP
  // arrive), then gives `on_run` the exit event and closes the windows.
  void run(RunEventHandler on_run);
  void exit();

  // Sends the application event `name` with `payload` to the page of every window. Any
  // thread; the payload reaches the page as data (it is never part of script text).
  void emit(std::string name, nlohmann::json payload);

  // Runs `job` on the main loop. Any thread.
  void post(std::function<void()> job);

  // Runs `job` on the blocking pool. Any thread.
  void spawn_blocking(std::function<void()> job);

  // The window with this label, or none (main thread only).
  Window* window(std::string_view label);
  // Unminimises, shows and focuses the window with this label, when there is one. Any thread.
  void bring_forward(std::string label);

  // Used by the windows and the channel.
  bool handle_command(Call&& call, Responder responder);
  void decide_pageless_close(Window& window, std::function<void(bool close)> done);
  struct WebContext;
  WebContext& web() { return *web_; }
  void window_gone(const std::string& label);
  // Expires when the application goes away; callbacks that may outlive it check it.
  std::weak_ptr<int> alive() const { return alive_; }

 private:
  void create_windows();

  Context context_;
  bool compositing_ = true;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  mutable std::mutex state_lock_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
  CommandHandler command_handler_;
  SetupHook setup_;
  PagelessClose pageless_close_;
  std::unique_ptr<WebContext> web_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::unique_ptr<BlockingPool> pool_;
  std::vector<guint> signal_sources_;
  bool quitting_ = false;
  bool running_ = false;
};

}  // namespace ulvo::shell
