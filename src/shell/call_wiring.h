#pragma once

// The shell's side of the call feature: what the feature asks of the program (open chat,
// socket, toasts, rings, window, tray) and its installation into the application state.

#include <functional>
#include <memory>
#include <string>

#include "call/call_feature.h"
#include "call/call_host.h"
#include "media/media_pictures.h"

namespace zz::shell {

struct AppState;

class CallServices final : public call::CallHost {
 public:
  explicit CallServices(AppState& state) : s_(state) {}
  std::string own_user_id() const override;
  std::optional<call::CallableChat> open_chat() const override;
  void emit_socket_event(const std::string& name, const call::Json& payload) override;
  void show_toast(const std::string& text) override;
  void play_ring(bool incoming) override;
  void stop_ring() override;
  void show_main_window() override;
  bool notifications_on() const override;
  void show_tray_balloon(const std::string& title, const std::string& body) override;
  std::optional<std::string> photo_key(const std::string& url) override;
  void trace(const std::string& line) override;

  // The desktop's rings and window (the Qt side sets them; without them nothing plays).
  std::function<void(bool incoming)> ring;
  std::function<void()> ring_stop;
  std::function<void()> raise_window;

 private:
  AppState& s_;
};

call::CallThreads call_threads();

// Builds the call feature into the state over the sessions it starts calls with.
void install_call(AppState& state, std::shared_ptr<call::CallApi> api, std::unique_ptr<call::CallSessions> sessions,
                  call::CallThreads threads);

// The one-second supervision timer's body; it runs while a call exists (call_active).
void call_supervision_tick(AppState& state);
// Whether a call exists (the updater does not restart the program during one).
bool call_active(const AppState& state);

// A decoded picture: the call screen takes up the peer's photo.
void call_picture_arrived(AppState& state, const media::PictureMatch& shows);

}  // namespace zz::shell
