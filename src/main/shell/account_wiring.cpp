/*
 * Ties the account logic to the shell: it sees the window through WindowRootProperties and the
 * rest of the program through a table of lambdas built by make_account_host.
 * install_account_actions creates the AccountActions object from both and supplies its worker and
 * UI-thread functions. In the other direction, register_account_callbacks turns window signals
 * into calls on that object. Everything meets in AppState, whose account pointer is looked up at
 * the moment a callback fires, so callbacks may be registered before the object exists.
 */
#include "main/shell/account_wiring.h"

#include <chrono>

#include "main/shell/app_state.h"
#include "main/shell/confirmation.h"
#include "main/shell/signed_in.h"
#include "main/shell/socket_dispatch.h"
#include "main/shell/trace_log.h"
#include "main/shell/ui_callbacks.h"
#include "main/shell/ui_thread.h"
#include "main/shell/window_helpers.h"
#include "platform/autostart.h"
#include "store/session.h"
#include "store/settings.h"

namespace zz {

void WindowRootProperties::set_bool(std::string_view name, bool value) { set_flag(*window_, name, value); }

// The zz:: prefix is needed: inside the class, the plain name finds this two-argument member and
// hides the free function.
void WindowRootProperties::set_int(std::string_view name, int value) { zz::set_int(*window_, name, value); }

void WindowRootProperties::set_text(std::string_view name, const std::string& value) {
  zz::set_text(*window_, name, value);
}

void WindowRootProperties::set_rows(std::string_view name, const std::vector<account::Row>& rows) {
  // The key role has to be one of the roles window_rows writes, here "id".
  window_->set_rows(name, window_rows(rows), "id");
}

// A value of another type, or none at all, reads as false, so the caller cannot tell a missing
// property from one that is off. get_text does the same with an empty string.
bool WindowRootProperties::get_bool(std::string_view name) const {
  PropertyValue v = window_->property(name);
  auto* b = std::get_if<bool>(&v);
  return b && *b;
}

std::string WindowRootProperties::get_text(std::string_view name) const {
  PropertyValue v = window_->property(name);
  auto* s = std::get_if<std::string>(&v);
  return s ? *s : std::string();
}

std::vector<WindowRow> window_rows(const std::vector<account::Row>& rows) {
  std::vector<WindowRow> out;
  out.reserve(rows.size());
  for (const account::Row& r : rows) {
    out.push_back(WindowRow{{"id", r.id},
                            {"title", r.title},
                            {"subtitle", r.subtitle},
                            {"letter", r.letter},
                            {"avatar_url", r.avatar_url},
                            {"flag", r.flag}});
  }
  return out;
}

namespace {

void close_picker(AppState& s) {
  // Cleared ahead of the window test, so a context cannot outlive its picker even when there is no
  // window.
  s.picker_context.clear();
  if (!s.window) return;
  set_flag(*s.window, "picker_open", false);
  set_text(*s.window, "picker_mode", "");
}

// Separates two cases: nullopt means no picker is open, while an empty string means one is open
// but its mode holds no text. The type is tested before std::get, which would throw on a value
// that is not a bool.
std::optional<std::string> open_picker_mode(const AppState& s) {
  if (!s.window || !std::holds_alternative<bool>(s.window->property("picker_open")) ||
      !std::get<bool>(s.window->property("picker_open")))
    return std::nullopt;
  PropertyValue mode = s.window->property("picker_mode");
  auto* text = std::get_if<std::string>(&mode);
  return text ? *text : std::string();
}

}  // namespace

account::AccountHost make_account_host(AppState& state) {
  // The lambdas below capture this pointer and not a copy, so the AppState must stay at its
  // address for as long as the host is used.
  AppState* s = &state;
  account::AccountHost h;
  h.view_generation = [s] { return s->view_generation; };
  h.raise_view_generation = [s] { ++s->view_generation; };

  h.session = [s] { return s->session; };
  h.set_session = [s](std::optional<Session> session) { s->session = std::move(session); };
  h.save_session = [](const Session& session) {
    // Without a data folder the && stops early and the answer is false, so nothing is written.
    auto folder = data_folder();
    return folder && save_session_in(*folder, session);
  };
  h.delete_session_file = [] { zz::delete_session_file(); };
  h.enter_signed_in_state = [s](const Session& session) { enter_signed_in_state(*s, session); };

  h.hang_up_call = [s](const std::string&) {
    // Hooks are optional, and calling an empty std::function throws, so each one is tested before
    // use. An unset hook makes the request a silent no-op.
    if (s->hooks.hang_up_for_sign_out) s->hooks.hang_up_for_sign_out(*s);
  };
  h.stop_socket = [s] { retire_socket_thread(*s); };
  h.clear_session_data = [s] { clear_signed_in_data(*s); };
  h.set_tray_tooltip = [s](const std::string& tooltip) {
    if (s->hooks.set_tray_tooltip) s->hooks.set_tray_tooltip(*s, tooltip);
  };
  h.show_window_if_never_shown = [s] {
    // Once the window has been shown, later calls leave it alone, so a window hidden since then is
    // not brought back. The flags are set only when show() reports it visible, so a failed attempt
    // can be repeated.
    if (s->window_ever_shown || !s->window) return;
    if (s->window->show()) s->window_shown = s->window_ever_shown = true;
  };
  h.close_overlays = [s] {
    close_picker(*s);
    // Pending files are dropped together with the confirmation they wait for; with no confirmation
    // pending they are left as they are.
    if (s->pending_confirmation) {
      s->pending_confirmation.reset();
      s->pending_files.clear();
    }
    if (s->window) {
      set_flag(*s->window, "confirm_dialog_open", false);
      set_flag(*s->window, "media_viewer_open", false);
    }
  };

  h.show_toast = [s](const std::string& text) { show_toast(*s, text); };
  h.defer = [](std::function<void()> fn) {
    // Even with a zero delay the function is handed to the timer and not called in place. The
    // AppState argument is ignored because fn carries what it needs.
    ui_single_shot(std::chrono::milliseconds(0), [fn = std::move(fn)](AppState&) { fn(); });
  };

  h.open_picker = [s](const std::string& mode, const std::string& title, const std::vector<account::Row>& items) {
    // Opening discards the previous context, so set_picker_context has to be called after
    // open_picker; a context set earlier would be lost here.
    s->picker_context.clear();
    if (!s->window) return;
    set_text(*s->window, "picker_mode", mode);
    set_text(*s->window, "picker_title", title);
    set_text(*s->window, "picker_hint", "");
    set_text(*s->window, "picker_search", "");
    set_flag(*s->window, "picker_busy", false);
    set_flag(*s->window, "picker_multi", false);
    set_flag(*s->window, "picker_name_shown", false);
    // The mode, texts, flags and rows are all in place before picker_open turns true, so the
    // picker never appears with the previous picker's contents.
    s->window->set_rows("picker_model", window_rows(items), "id");
    set_flag(*s->window, "picker_open", true);
  };
  h.close_picker = [s] { close_picker(*s); };
  h.picker_mode = [s] { return open_picker_mode(*s); };
  h.set_picker_items = [s](const std::vector<account::Row>& items) {
    // Replaces just the rows; title, search text and open state stay, so an open picker can be
    // refilled in place.
    if (s->window) s->window->set_rows("picker_model", window_rows(items), "id");
  };
  h.set_picker_context = [s](const std::string& context) { s->picker_context = context; };
  h.ask_confirmation = [s](const std::string& key, const std::string& argument, const std::string& question,
                           const std::string& action_text) {
    request_confirmation(*s, key, argument, question, action_text);
  };

  h.load_chat_list = [s] {
    if (s->hooks.load_chat_list) s->hooks.load_chat_list(*s);
  };
  h.chat_menu_action = [s](const std::string& key) {
    // The action applies to the open chat, so with no chat open the key is ignored.
    if (s->hooks.run_chat_action && s->open_chat_id) s->hooks.run_chat_action(*s, key, *s->open_chat_id);
  };

  h.settings = [s] { return s->settings; };
  h.store_settings = [s](const Settings& settings) {
    // The copy in memory changes first, so h.settings returns the new values from here on,
    // whatever happens with the file.
    s->settings = settings;
    save_settings(settings);
  };
  h.apply_theme_colors = [s](const std::string& theme) {
    if (s->hooks.apply_theme) s->hooks.apply_theme(*s, theme);
  };
  h.play_message_sound = [s] {
    if (s->hooks.play_message_sound) s->hooks.play_message_sound(*s);
  };
  // The return type is spelled out because the two returns, nullopt and the version, have
  // different types and deduction would fail.
  h.offered_update_version = [s]() -> std::optional<std::string> {
    if (!s->update.offer) return std::nullopt;
    return s->update.offer->version;
  };
  h.set_autostart = [](bool on) { return platform::set_autostart(on); };
  h.autostart_enabled = [] { return platform::autostart_enabled(); };
  return h;
}

void install_account_actions(AppState& state, std::shared_ptr<account::AccountApi> api, account::AccountHost host) {
  // The old actions object was built on *account_window, so it is destroyed before that window
  // adapter. If there is no window the function stops here with account null, and the routed
  // callbacks then do nothing.
  state.account.reset();
  state.account_window.reset();
  if (!state.window) return;
  state.account_window = std::make_unique<WindowRootProperties>(state.window);
  account::AccountThreads threads;
  threads.run_worker = [](std::function<void()> work) {
    // If the thread cannot start, the work is dropped with a trace line only, so no result will
    // arrive for it.
    if (!spawn_thread(nullptr, std::move(work))) trace_log("account worker could not start");
  };
  threads.post_to_ui = [](std::function<void()> fn) {
    post_to_ui([fn = std::move(fn)](AppState&) { fn(); });
  };
  state.account = std::make_unique<account::AccountActions>(std::move(api), *state.account_window, std::move(host),
                                                            std::move(threads));
  // Takes the account from the state at call time and captures nothing, so the hook stays valid
  // after a reinstall and does nothing while no account is installed.
  state.hooks.unblock_user = [](AppState& s, const std::string& user_id) {
    if (s.account) s.account->confirm_unblock(user_id);
  };
}

namespace {

using A = CallbackArg;

// A callback served by one account action.
void route(std::string handler, std::vector<CallbackArg> args,
           std::function<void(account::AccountActions&, AppState&, const CallbackArgs&)> action) {
  // The argument list decides which signal signature is looked up, and it must agree with the
  // indexes the action reads. For example, on_login with two Text entries matches
  // on_login(QString,QString), and its action reads arguments 0 and 1. The handler returns false
  // whether or not the action ran.
  register_ui_callback(UiCallback{std::move(handler), std::move(args), false,
                                  [action = std::move(action)](AppState& s, const CallbackArgs& a) {
                                    if (s.account) action(*s.account, s, a);
                                    return false;
                                  }});
}

}  // namespace

// Has to run before connect_ui_callbacks, which walks the callbacks registered so far. It may run
// before install_account_actions, since route tests for the account on every call.
void register_account_callbacks() {
  using Acts = account::AccountActions;
  using Args = CallbackArgs;
  // Sign-in screens.
  route("on_login", {A::Text, A::Text},
        [](Acts& x, AppState&, const Args& a) { x.on_login(arg_text(a, 0), arg_text(a, 1)); });
  route("on_select_login_method", {A::Text},
        [](Acts& x, AppState&, const Args& a) { x.on_select_login_method(arg_text(a, 0)); });
  route("on_submit_login_code", {A::Text},
        [](Acts& x, AppState&, const Args& a) { x.on_submit_login_code(arg_text(a, 0)); });
  route("on_sign_in_back", {}, [](Acts& x, AppState&, const Args&) { x.on_sign_in_back(); });
  route("on_register", {A::Text, A::Text, A::Text},
        [](Acts& x, AppState&, const Args& a) { x.on_register(arg_text(a, 0), arg_text(a, 1), arg_text(a, 2)); });
  route("on_forgot_password", {A::Text},
        [](Acts& x, AppState&, const Args& a) { x.on_forgot_password(arg_text(a, 0)); });
  route("on_logout", {}, [](Acts& x, AppState&, const Args&) { x.on_logout(); });

  // Profile panel and edit form.
  route("on_open_own_profile", {}, [](Acts& x, AppState&, const Args&) { x.open_own_profile(); });
  route("on_profile_panel_close", {}, [](Acts& x, AppState&, const Args&) { x.close_profile_panel(); });
  route("on_edit_profile", {}, [](Acts& x, AppState&, const Args&) { x.open_profile_edit_form(); });
  route("on_save_edit_form", {}, [](Acts& x, AppState&, const Args&) { x.on_save_edit_form(); });
  route("on_edit_form_close", {}, [](Acts&, AppState& s, const Args&) {
    // Closing only hides the form and calls no account action, so nothing is saved on this path.
    if (s.window) set_flag(*s.window, "edit_form_open", false);
  });
  route("on_pick_photo", {}, [](Acts& x, AppState&, const Args&) { x.on_pick_photo(); });

  // Settings page.
  route("on_side_tab_selected", {A::Integer}, [](Acts& x, AppState&, const Args& a) {
    // The signal carries the index of whichever tab was selected; all but the settings tab are
    // ignored here.
    if (arg_int(a, 0) == kSettingsTab) x.on_settings_tab_opened();
  });
  route("on_theme_selected", {A::Text}, [](Acts& x, AppState&, const Args& a) { x.on_theme_selected(arg_text(a, 0)); });
  route("on_font_size_changed", {A::Integer},
        [](Acts& x, AppState&, const Args& a) { x.on_font_size_changed(arg_int(a, 0)); });
  route("on_sound_toggled", {A::Flag}, [](Acts& x, AppState&, const Args& a) { x.on_sound_toggled(arg_flag(a, 0)); });
  route("on_notify_toggled", {A::Flag}, [](Acts& x, AppState&, const Args& a) { x.on_notify_toggled(arg_flag(a, 0)); });
  route("on_autostart_toggled", {A::Flag},
        [](Acts& x, AppState&, const Args& a) { x.on_autostart_toggled(arg_flag(a, 0)); });
  route("on_info_dialog_closed", {A::Flag},
        [](Acts& x, AppState&, const Args& a) { x.on_info_dialog_closed(arg_flag(a, 0)); });
  route("on_open_blocked_users", {}, [](Acts& x, AppState&, const Args&) { x.on_open_blocked_users(); });
  route("on_open_privacy_settings", {A::Text},
        [](Acts& x, AppState&, const Args& a) { x.on_open_privacy_settings(arg_text(a, 0)); });
  route("on_read_receipts_toggled", {A::Flag},
        [](Acts& x, AppState&, const Args& a) { x.on_read_receipts_toggled(arg_flag(a, 0)); });
  route("on_request_2fa_change", {A::Flag},
        [](Acts& x, AppState&, const Args& a) { x.on_request_2fa_change(arg_flag(a, 0)); });
  route("on_confirm_2fa_change", {A::Text},
        [](Acts& x, AppState&, const Args& a) { x.on_confirm_2fa_change(arg_text(a, 0)); });
  route("on_two_factor_dialog_cancel", {}, [](Acts& x, AppState&, const Args&) { x.on_two_factor_dialog_cancel(); });
  route("on_revoke_session", {A::Text}, [](Acts& x, AppState&, const Args& a) { x.on_revoke_session(arg_text(a, 0)); });
  route("on_revoke_other_sessions", {}, [](Acts& x, AppState&, const Args&) { x.on_revoke_other_sessions(); });
  route("on_chat_menu_action", {A::Text},
        [](Acts& x, AppState&, const Args& a) { x.on_chat_menu_action(arg_text(a, 0)); });

  // The picker's rows: what a row chooses depends on the picker that is open.
  route("on_picker_item_activated", {A::Text}, [](Acts& x, AppState& s, const Args& a) {
    // The mode is read from the window at the moment of the click. In mode "privacy" the stored
    // context goes along with the row id, while "blocked" needs the id alone. Every other mode
    // goes to the hook, and so does a closed picker, because an empty optional equals neither
    // string.
    const std::optional<std::string> mode = open_picker_mode(s);
    if (mode == "privacy") {
      x.privacy_picker_choice(s.picker_context, arg_text(a, 0));
    } else if (mode == "blocked") {
      x.blocked_picker_choice(arg_text(a, 0));
    } else if (s.hooks.picker_item_activated) {
      s.hooks.picker_item_activated(s, arg_text(a, 0));
    }
  });
  // Uses the same helper as the host's close_picker, so closing from the window also clears the
  // context and the mode.
  route("on_picker_close", {}, [](Acts&, AppState& s, const Args&) { close_picker(s); });
}

}  // namespace zz
