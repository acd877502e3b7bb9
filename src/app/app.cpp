#include "app/app.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include <QTimer>

#include "account/client_api.h"
#include "api/api_client.h"
#include "foundation/fonts.h"
#include "foundation/theme_colors.h"
#include "app/qt_shell.h"
#include "account/preferences.h"
#include "main_window/root_callback_connections.h"
#include "shell/account_wiring.h"
#include "shell/app_state.h"
#include "shell/callback_gate.h"
#include "shell/chats_wiring.h"
#include "shell/features.h"
#include "shell/session.h"
#include "shell/socket_dispatch.h"
#include "shell/trace_log.h"
#include "shell/ui_thread.h"
#include "shell/update_wiring.h"
#include "shell/messages_wiring.h"
#include "shell/call_wiring.h"
#include "call/client_call_api.h"
#include "call/webrtc_session.h"
#include "call/call_trace.h"
#include "audio/audio_device.h"
#include "shell/demo_screen.h"
#include "shell/media_wiring.h"
#include "shell/voice_wiring.h"
#include "app/picture_store_qt.h"
#include "media/attachments.h"
#include "media/file_urls.h"
#include "media/image_decoder_qt.h"
#include "messages/client_messages_api.h"
#include "shell/window_helpers.h"
#include "app/window_setup.h"
#include "platform/autostart.h"
#include "platform/desktop_qt.h"
#include "recorder/voice_samples.h"
#include "platform/sound_player_qt.h"
#include "platform/single_instance_qt.h"
#include "platform/startup_timers_qt.h"
#include "platform/threads.h"
#include "platform/trace.h"
#include "platform/tray_icon_qt.h"
#include "platform/win7_shims.h"
#include "platform/window_qt.h"
#include "sign_in/sign_in_demo.h"
#include "store/install_key.h"
#include "store/session.h"
#include "store/settings.h"
#include "tray/tray_actions.h"
#include "updater/version.h"
#include "winutil/winutil.h"

namespace zz::app {

// Read marks waiting for the window and typing lines of others are looked at this often.
constexpr int kTypingAndReadTickMs = 800;

using api::ApiClient;
using api::device_name_from_computer_name;
using shell::AppState;
using shell::install_app_state;
using shell::install_features;
using shell::install_messages;
using shell::messages_threads;
using shell::typing_and_read_tick;
using shell::install_ui_loop;
using shell::leftover_program_file;
using shell::make_thread_connection;
using shell::on_tokens_refreshed;
using shell::post_to_ui;
using shell::quit_app;
using shell::refresh_connection_status;
using shell::run_periodic_update_check;
using shell::run_startup_update_check;
using shell::shut_down_socket_thread;
using shell::spawn_thread;
using shell::start_trace_clock;
using shell::take_app_state;
using shell::trace_log;
using shell::with_app_state;
using shell::withdraw_ui_loop;
using store::Session;
using store::load_or_create_install_key;
using store::load_session;
using store::load_settings;

namespace {

// The tray icon: the program's letter on its accent colour, drawn so that no image file is
// needed at run time.
QIcon program_icon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2A, 0x7F, 0xD4));
    p.setPen(Qt::NoPen);
    p.drawEllipse(0, 0, size, size);
    QFont font;
    font.setBold(true);
    font.setPixelSize(size * 6 / 10);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Z"));
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// Calls over webrtcbin on the desktop's sound devices. The STUN host used when the service
// names none is a setting ("DUVUVURA_ZAZI_STUN_HOST").
call::WebrtcOptions call_options(audio::DeviceLayer* devices) {
  call::WebrtcOptions options;
  options.devices = devices ? devices : &audio::system_device_layer();
  if (const char* host = std::getenv("DUVUVURA_ZAZI_STUN_HOST"); host && *host) options.default_stun_host = host;
  options.trace = [](const std::string& line) {
    shell::trace_log("call: " + line);
    call::call_trace_log(line);
  };
  return options;
}

// Shows, restores and raises the window; a pending read mark of the open chat goes out now
// that the user sees the chat.
void show_main_window(AppState& s) {
  s.window->show();
  s.window_shown = true;
  s.window_ever_shown = true;
  if (s.messages) s.messages->flush_pending_mark_read();
}

void on_tray_event(AppState& s, tray::TrayEvent event, platform::TrayIcon* icon) {
  tray::TrayEventActions actions;
  actions.show_main_window = [&s] { show_main_window(s); };
  actions.take_balloon_chat_id = [&s] {
    std::optional<std::string> chat = std::move(s.balloon_chat_id);
    s.balloon_chat_id.reset();
    return chat;
  };
  actions.open_chat = [&s](const std::string& chat_id) {
    if (s.chat_list) s.chat_list->open_chat(chat_id);
  };
  actions.autostart_enabled = [] { return platform::autostart_enabled(); };
  actions.set_autostart = [](bool on) { return platform::set_autostart(on); };
  actions.show_balloon = [icon](const tray::Balloon& b) {
    if (icon) icon->show_balloon(b.title, b.body);
  };
  actions.quit_app = [&s] { quit_app(s); };
  tray::handle_tray_event(event, actions);
}

}  // namespace

std::string device_name_from_environment() {
  return device_name_from_computer_name(std::getenv("COMPUTERNAME"));
}

void delete_leftover_file(const std::string& path) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return;
    if (std::filesystem::remove(path, ec)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

ShellApp::ShellApp() = default;

ShellApp::~ShellApp() { finish(); }

QTimer* ShellApp::start_timer(int interval_ms, bool single_shot, void (*run)(AppState&)) {
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(interval_ms);
  timer->setSingleShot(single_shot);
  QObject::connect(timer, &QTimer::timeout, [run] { with_app_state(run); });
  timer->start();
  timers_.push_back(timer);
  return timer;
}

std::optional<int> ShellApp::start(const StartOptions& options) {
  install_ui_loop(std::make_shared<QtUiLoop>());

  // System DPI, as the toolkit reports it for the primary screen.
  int dpi = 96;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const int y = static_cast<int>(screen->logicalDotsPerInchY());
    if (y >= 1) dpi = y;
  }
  trace_log("system dpi " + std::to_string(dpi));

  // The bundled fonts must be registered before the first text is created, so that every
  // text of the window starts with the program's own font.
  const ui::FontRegistration& fonts = ui::register_fonts();
  if (!fonts.ok) {
    std::fputs(("the program's fonts could not be registered: " +
                fonts.failures.join(QStringLiteral("; ")).toStdString() + "\n")
                   .c_str(),
               stderr);
    return 1;
  }
  ui::set_window_icon();

  add_program_import_paths(engine_);
  engine_.load(root_component_url());
  if (engine_.rootObjects().isEmpty() ||
      !(window_ = qobject_cast<QQuickWindow*>(engine_.rootObjects().first()))) {
    std::fputs("the main window could not be created\n", stderr);
    return 1;
  }
  trace_log("window created");

  auto state = std::make_unique<AppState>();
  state->settings = load_settings();
  // The install key is read with the stored session, off the UI thread (open_stored_session).
  state->api_client = std::make_shared<ApiClient>(std::string(), device_name_from_environment());
  state->api_client->set_token_saved_callback(
      [](const std::string& access, const std::optional<std::string>& refresh) { on_tokens_refreshed(access, refresh); });
  auto* root = qobject_cast<ui::AppWindowBase*>(window_.data());
  if (!root) {
    std::fputs("the main window is not the program's window type\n", stderr);
    return 1;
  }
  auto window = std::make_shared<QtMainWindow>(root);
  state->window = window;
  auto desktop = std::make_shared<QtDesktop>(window_, std::make_unique<platform::SoundPlayer>());
  desktop_ = desktop.get();
  state->desktop = desktop;
  state->connection = make_thread_connection();

  // The choices the window shows from the settings.
  window->set_notify_on(state->settings.notify);
  window->set_sound_on(state->settings.sound);
  window->set_auto_update_on(state->settings.auto_update);
  window->set_autostart_on(platform::autostart_enabled());
  window->set_app_version(updater::kRunningVersion);
  window->set_message_font_size(account::clamp_font_size(state->settings.font_size));

  // The features over the shared client, and the window's callbacks to their owners.
  install_features(*state, std::make_shared<account::ClientAccountApi>(state->api_client));
  install_messages(*state, std::make_shared<messages::ClientMessagesApi>(state->api_client), messages_threads());
  state->messages_services->clipboard = [](const std::string& text) { return platform::set_clipboard_text(text); };
  shell::install_media(*state, std::make_shared<ImageStorePictures>(), media::decode_image);
  state->chats_services->clipboard = [](const std::string& text) { return platform::set_clipboard_text(text); };
  {
    // What media and the desktop lend the messages.
    messages::MessagesMedia lent = shell::messages_media(*state);
    lent.mime_type = [](const std::string& name) { return winutil::mime_type_for(name); };
    QPointer<QQuickWindow> owner = root;
    lent.pick_file = [owner](std::function<void(const std::string&)> chosen) {
      // The dialog runs its own loop: after the current event, outside the borrowed state.
      QTimer::singleShot(0, QCoreApplication::instance(), [owner, chosen = std::move(chosen)] {
        std::optional<std::filesystem::path> path = platform::pick_files_dialog(owner.data());
        if (path) with_app_state([&](shell::AppState&) { chosen(path->string()); });
      });
    };
    shell::ClipboardReader clipboard;
    clipboard.content = [] {
      const platform::ClipboardOffer offer = platform::clipboard_offer();
      media::ClipboardContent content;
      for (const auto& path : offer.files) content.files.push_back(path.string());
      content.has_text = offer.has_text;
      content.has_image = offer.has_image;
      return content;
    };
    clipboard.save_picture_png = [](const std::filesystem::path& target) {
      return platform::save_clipboard_picture_png(target);
    };
    clipboard.picture_dir = [] { return recorder::private_temp_dir(); };
    clipboard.now_ms = [] {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::system_clock::now().time_since_epoch()).count();
      return ms < 0 ? std::uint64_t(0) : static_cast<std::uint64_t>(ms);
    };
    lent.paste = [&s = *state, clipboard = std::move(clipboard)] { return shell::paste_from_clipboard(s, clipboard); };
    state->messages->set_media(std::move(lent));
  }
  state->messages->set_voice(shell::messages_voice(*state));
  shell::remove_temporary_leftovers();
  shell::install_call(*state, std::make_shared<call::ClientCallApi>(state->api_client),
                      std::make_unique<call::WebrtcCallSessions>(call_options(options.call_devices)),
                      shell::call_threads());
  // The DTLS certificate is made in the background now rather than on the first call's offer;
  // finish() waits for it, since the crypto library must not be torn down under it.
  if (!call_certificate_.start("call-cert", [] { call::prepare_call_certificate(); }))
    trace_log("call certificate not prepared");
  state->call_services->ring = [desktop](bool incoming) { desktop->play_ring(incoming); };
  state->call_services->ring_stop = [desktop] { desktop->stop_ring(); };
  state->call_services->raise_window = [s = state.get()] { show_main_window(*s); };
  ui::connect_root_callbacks(*root, *state->callback_gate, *state->account, *state->shell_callbacks,
                             *state->updater_callbacks, *state->chat_list, *state->messages, *state->call);

  // Timers: each feature's own, started once.
  start_timer(updater::kStartupCheckDelayMs, true, run_startup_update_check);
  start_repeating(updater::kPeriodicCheckIntervalMs, run_periodic_update_check);
  start_repeating(kTypingAndReadTickMs, typing_and_read_tick);
  start_repeating(100, shell::voice_record_tick);
  start_repeating(1000, shell::call_supervision_tick);

  install_app_state(std::move(state));

  // Tray: its events come back through the hand-back, never straight into the state.
  platform::TrayIcon::Callbacks tray_callbacks;
  // The icon is created after its callbacks; the slot lets them reach it once it exists.
  tray_slot_ = std::make_shared<platform::TrayIcon*>(nullptr);
  tray_callbacks.post_event = [slot = tray_slot_](tray::TrayEvent event) {
    post_to_ui([event, slot](AppState& s) { on_tray_event(s, event, *slot); });
  };
  tray_callbacks.autostart_enabled = [] { return platform::autostart_enabled(); };
  tray_ = std::make_unique<platform::TrayIcon>(std::move(tray_callbacks));
  const bool tray_available = tray_->create(program_icon());
  platform::TrayIcon* icon = tray_.get();
  *tray_slot_ = icon;
  desktop_->set_tray_icon(icon);
  with_app_state([&](AppState& s) { s.tray_available = tray_available; });

  // Start with the desktop session: an existing entry is rewritten with this program's path.
  if (platform::autostart_enabled()) platform::set_autostart(true);

  platform::install_close_handler(
      window_, [icon] { return icon->available(); },
      [icon] {
        with_app_state([icon](AppState& s) {
          s.window_shown = false;
          const bool signed_in = s.session.has_value();
          if (auto balloon = tray::background_notice(s.background_notice_shown, signed_in))
            icon->show_balloon(balloon->title, balloon->body);
        });
      },
      [] { with_app_state([](AppState& s) { quit_app(s); }); });

  bool show_failed = false;
  with_app_state([&](AppState& s) {
    s.account->preferences().show_theme_list();
    s.account->preferences().apply_theme(s.settings.theme);
    refresh_connection_status(s);
    // The window is neutral until the stored session is known (see open_stored_session).
    s.session_controller->begin_stored_session_open();
    if (!tray::start_hidden(options.background, s.tray_available)) {
      if (!s.window->show()) {
        show_failed = true;
        return;
      }
      s.window_shown = true;
      s.window_ever_shown = true;
    }
  });
  if (show_failed) {
    std::fputs("the main window could not be shown\n", stderr);
    return 1;
  }
  QPointer<QQuickWindow> main_window = window_;
  platform::schedule_window_placement([main_window]() -> QWindow* { return main_window.data(); },
                                      [](std::vector<std::filesystem::path> paths) {
                                        // Drops arrive on the UI thread, inside the window's event.
                                        with_app_state([&](AppState& s) { shell::files_dropped(s, paths); });
                                      });

  open_stored_session();
  platform::schedule_first_frame_trace([](const std::string& text) { trace_log(text); });
  // The demo screens of "DUVUVURA_ZAZI_SCREEN": the sign-in card shows its own; the signed-in
  // ones drive the features over the chat list the session has by then (shell/demo_screen.h).
  platform::schedule_demo_screen([](platform::DemoScreen) { return true; }, [main_window](platform::DemoScreen screen) {
    const std::string_view name = platform::demo_screen_name(screen);
    if (!main_window) return;
    if (platform::is_sign_in_demo_screen(screen)) {
      if (!ui::show_sign_in_demo(main_window.data(), QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))))
        trace_log("demo screen " + std::string(name) + " could not be shown");
      return;
    }
    with_app_state([name](AppState& s) {
      shell::fill_demo_screen(
          s, name,
          [](std::chrono::milliseconds delay, std::function<void()> step) {
            QTimer::singleShot(delay, QCoreApplication::instance(), std::move(step));
          },
          [](const std::function<void(AppState&)>& step) { with_app_state(step); });
    });
  });
  platform::schedule_render_log([main_window]() -> QQuickWindow* { return main_window.data(); });
  return std::nullopt;
}

void ShellApp::open_stored_session() {
  // "install.bin" and "session.bin" need the data-protection key, which may sit behind D-Bus
  // (the Secret Service): never on the UI thread, so that the first frame does not wait for
  // it. The install key is set before the session is handed over: no request that sends it (a
  // token refresh) can start before then.
  std::shared_ptr<ApiClient> client;
  with_app_state([&](AppState& s) { client = s.api_client; });
  auto open = [client] {
    client->set_install_key(load_or_create_install_key());
    std::optional<Session> session = load_session();
    post_to_ui([session = std::move(session)](AppState& s) mutable {
      s.session_controller->stored_session_opened(std::move(session));
    });
  };
  if (!spawn_thread("session-open", open)) {
    trace_log("no thread to open the stored session: opened on the UI thread");
    client->set_install_key(load_or_create_install_key());
    std::optional<Session> session = load_session();
    with_app_state([&](AppState& s) { s.session_controller->stored_session_opened(std::move(session)); });
  }
}

void ShellApp::post_tray_event(tray::TrayEvent event) {
  post_to_ui([event, slot = tray_slot_](AppState& s) { on_tray_event(s, event, slot ? *slot : nullptr); });
}

void ShellApp::finish() {
  if (finished_) return;
  finished_ = true;
  with_app_state([](AppState& s) {
    shut_down_socket_thread(s);
    s.desktop->remove_tray_icon();
  });
  // The tray icon goes away with this object.
  if (desktop_) desktop_->set_tray_icon(nullptr);
  for (QTimer* t : timers_) {
    t->stop();
    delete t;
  }
  timers_.clear();
  // From here no worker's result reaches the state or the event loop.
  withdraw_ui_loop();
  // The socket thread sees its Shutdown at once while connected; a connection attempt ends
  // with its current step. One that takes longer is left to the process's end (finish_process).
  // A certificate still being made holds the crypto library: bounded like the socket thread,
  // then left to the process's end (finish_process) rather than torn down under it.
  if (!call_certificate_.join_for(kSocketJoinLimit)) call_certificate_.detach();
  std::unique_ptr<AppState> state = take_app_state();
  if (state && !state->connection->stop_and_join(kSocketJoinLimit))
    trace_log("the socket thread did not end in time");
  state.reset();
  if (tray_slot_) *tray_slot_ = nullptr;
  tray_.reset();
}

int app_main(int argc, char** argv) {
  start_trace_clock();
  platform::set_trace_sink([](const std::string& text) { trace_log(text); });
  if (platform::selftest_requested(argc, argv)) {
    platform::attach_parent_console();
    return platform::win7_shims_selftest(std::cout);
  }
  if (platform::has_switch(argc, argv, "--updated")) platform::wait_for_previous_instance();

  if (auto leftover = leftover_program_file())
    spawn_thread(nullptr, [path = leftover->string()] { delete_leftover_file(path); });

  StartOptions options;
  options.background = platform::has_switch(argc, argv, "--background");

  if (!choose_software_renderer()) {
    std::fputs("cannot select the software renderer\n", stderr);
    return 1;
  }
  // Widgets are needed for the tray icon's menu, so the application object is a QApplication.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Duvuvura Zazi"));

  // One instance per user: a second start asks the first to show its window and ends.
  platform::SingleInstance instance;
  if (instance.claim() == platform::SingleInstance::Role::handed_over) return 0;

  int code = 0;
  {
    ShellApp shell;
    if (auto failed = shell.start(options)) return *failed;
    // A second start asks for the window: the same as the tray icon's "open".
    instance.set_restore_handler([&shell] { shell.post_tray_event(tray::TrayEvent::Open); });
    code = app.exec();
    instance.set_restore_handler(nullptr);
    shell.finish();
  }
  // Request workers still inside the HTTP or TLS library must not see that library cleaned
  // up under them: after a short wait the process ends without the exit-time clean-up.
  return platform::finish_process(code, kWorkerExitWait);
}

}  // namespace zz::app
