#include "main/app.h"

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
#include "main/qt_shell.h"
#include "main/shell/account_wiring.h"
#include "main/shell/app_state.h"
#include "main/shell/signed_in.h"
#include "main/shell/socket_dispatch.h"
#include "main/shell/trace_log.h"
#include "main/shell/ui_callbacks.h"
#include "main/shell/ui_thread.h"
#include "main/shell/update_wiring.h"
#include "main/shell/window_helpers.h"
#include "main/window_setup.h"
#include "platform/autostart.h"
#include "platform/desktop_qt.h"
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

namespace zz {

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

// Shows, restores and raises the window; a pending read mark of the open chat goes out now
// that the user sees the chat.
void show_main_window(AppState& s) {
  if (!s.window) return;
  s.window->show();
  s.window_shown = true;
  s.window_ever_shown = true;
  if (s.hooks.flush_pending_read_mark) s.hooks.flush_pending_read_mark(s);
}

void on_tray_event(AppState& s, tray::TrayEvent event, platform::TrayIcon* icon) {
  tray::TrayEventActions actions;
  actions.show_main_window = [&s] { show_main_window(s); };
  actions.take_balloon_chat_id = [&s] {
    std::optional<std::string> chat = std::move(s.balloon_chat_id);
    s.balloon_chat_id.reset();
    return chat;
  };
  actions.open_chat = [&s](const std::string& chat) {
    if (s.hooks.open_chat) s.hooks.open_chat(s, chat);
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

QTimer* ShellApp::start_repeating(int interval_ms, void (*run)(AppState&)) {
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(interval_ms);
  QObject::connect(timer, &QTimer::timeout, [run] { with_app_state(run); });
  timer->start();
  repeating_.push_back(timer);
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
  const InstallKey install_key = load_or_create_install_key();
  state->api_client = std::make_shared<ApiClient>(install_key, device_name_from_environment());
  state->api_client->set_token_saved_callback(
      [](const std::string& access, const std::optional<std::string>& refresh) { on_tokens_refreshed(access, refresh); });
  auto window = std::make_shared<QtMainWindow>(window_);
  state->window = window;

  // The choices the window shows from the settings.
  set_flag(*window, "notify_on", state->settings.notify);
  set_flag(*window, "sound_on", state->settings.sound);
  set_flag(*window, "auto_update_on", state->settings.auto_update);
  set_flag(*window, "autostart_on", platform::autostart_enabled());
  set_text(*window, "app_version", updater::kRunningVersion);
  set_int(*window, "message_font_size", std::clamp<std::int64_t>(state->settings.font_size, 12, 22));

  // Window-level hooks that need the toolkit.
  sounds_ = std::make_unique<platform::SoundPlayer>();
  platform::SoundPlayer* sounds = sounds_.get();
  state->hooks.play_message_sound = [sounds](AppState&) { sounds->play_message_sound(); };
  state->hooks.apply_theme = [](AppState&, const std::string& theme) {
    ui::ThemeColors::instance()->applyTheme(QString::fromStdString(theme));
  };
  // The demo screens of "DUVUVURA_ZAZI_SCREEN". So far the sign-in card's screens are the
  // ones the program can fill; the chat, picker and profile screens come with their
  // subsystems and do nothing until then.
  QPointer<QQuickWindow> demo_window = window_;
  state->hooks.fill_demo_screen = [demo_window](AppState&, platform::DemoScreen screen) {
    if (!platform::is_sign_in_demo_screen(screen) || !demo_window) return;
    const std::string_view name = platform::demo_screen_name(screen);
    if (!ui::show_sign_in_demo(demo_window.data(),
                               QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))))
      trace_log("demo screen " + std::string(name) + " could not be shown");
  };

  // The account actions over the shared client, and the self-updater.
  account::AccountHost account_host = make_account_host(*state);
  QPointer<QQuickWindow> owner = window_;
  account_host.pick_avatar = [owner] {
    // The file dialog runs its own loop: it is opened outside the borrowed state.
    QTimer::singleShot(0, QCoreApplication::instance(), [owner] {
      std::optional<std::filesystem::path> path = platform::pick_files_dialog(owner.data());
      if (!path) return;
      const std::string name = path->filename().string();
      with_app_state([&](AppState& s) {
        if (s.account) s.account->upload_own_avatar(path->string(), name, winutil::mime_type_for(name));
      });
    });
  };
  install_account_actions(*state, std::make_shared<account::ClientAccountApi>(state->api_client),
                          std::move(account_host));
  wire_update_hooks(*state);

  register_shell_callbacks();
  register_account_callbacks();
  register_update_callbacks();
  const QStringList unconnected = connect_ui_callbacks(window_);
  if (!unconnected.isEmpty())
    trace_log("callbacks without a signal on the window: " + unconnected.join(QStringLiteral(", ")).toStdString());

  // Timers, first group: the actions belong to their subsystems; a slot still empty does
  // nothing when it fires.
  QTimer::singleShot(updater::kStartupCheckDelayMs, QCoreApplication::instance(), [] {
    with_app_state([](AppState& s) {
      if (s.hooks.startup_update_and_whats_new) s.hooks.startup_update_and_whats_new(s);
    });
  });
  start_repeating(updater::kPeriodicCheckIntervalMs, [](AppState& s) {
    if (s.hooks.periodic_update_check) s.hooks.periodic_update_check(s);
  });
  start_repeating(100, [](AppState& s) {
    if (s.hooks.voice_record_tick) s.hooks.voice_record_tick(s);
  });
  start_repeating(1000, [](AppState& s) {
    if (s.hooks.call_supervision_tick) s.hooks.call_supervision_tick(s);
  });

  std::optional<Session> session = load_session();

  wire_connection_hooks(state->hooks, socket_thread_);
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
  with_app_state([&](AppState& s) {
    s.tray_available = tray_available;
    s.hooks.remove_tray_icon = [icon](AppState&) { icon->remove(); };
    s.hooks.set_tray_tooltip = [icon](AppState&, const std::string& text) { icon->set_tooltip(text); };
  });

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

  start_repeating(800, [](AppState& s) {
    if (s.hooks.typing_and_read_tick) s.hooks.typing_and_read_tick(s);
  });

  bool show_failed = false;
  with_app_state([&](AppState& s) {
    if (s.account) s.account->apply_theme(s.settings.theme);
    refresh_connection_status(s);
    if (session && session->access_token.empty()) session.reset();
    if (!tray::start_hidden(options.background, s.tray_available)) {
      if (!s.window->show()) {
        show_failed = true;
        return;
      }
      s.window_shown = true;
      s.window_ever_shown = true;
    }
    if (session) {
      resume_stored_session(s, std::move(*session));
    } else {
      set_flag(*s.window, "signed_in", false);
      s.hooks.set_tray_tooltip(s, std::string(tray::signed_out_tooltip));
    }
  });
  if (show_failed) {
    std::fputs("the main window could not be shown\n", stderr);
    return 1;
  }
  QPointer<QQuickWindow> main_window = window_;
  platform::schedule_window_placement([main_window]() -> QWindow* { return main_window.data(); },
                                      [](std::vector<std::filesystem::path> paths) {
                                        std::vector<std::string> texts;
                                        for (auto& p : paths) texts.push_back(p.string());
                                        post_to_ui([texts](AppState& s) {
                                          if (s.hooks.files_dropped) s.hooks.files_dropped(s, texts);
                                        });
                                      });

  platform::schedule_first_frame_trace([](const std::string& text) { trace_log(text); });
  platform::schedule_demo_screen([](platform::DemoScreen screen) {
    with_app_state([screen](AppState& s) {
      if (s.hooks.fill_demo_screen) s.hooks.fill_demo_screen(s, screen);
    });
  });
  platform::schedule_render_log([main_window]() -> QQuickWindow* { return main_window.data(); });
  return std::nullopt;
}

void ShellApp::post_tray_event(tray::TrayEvent event) {
  post_to_ui([event, slot = tray_slot_](AppState& s) { on_tray_event(s, event, slot ? *slot : nullptr); });
}

void ShellApp::finish() {
  if (finished_) return;
  finished_ = true;
  with_app_state([](AppState& s) {
    shut_down_socket_thread(s);
    if (s.hooks.remove_tray_icon) s.hooks.remove_tray_icon(s);
    // The hooks hold the tray icon, which goes away with this object.
    s.hooks.remove_tray_icon = nullptr;
    s.hooks.set_tray_tooltip = nullptr;
  });
  for (QTimer* t : repeating_) {
    t->stop();
    delete t;
  }
  repeating_.clear();
  // From here no worker's result reaches the state or the event loop.
  withdraw_ui_loop();
  // The socket thread sees its Shutdown at once while connected; a connection attempt ends
  // with its current step. One that takes longer is left to the process's end (finish_process).
  if (!socket_thread_.stop_and_join(kSocketJoinLimit)) trace_log("the socket thread did not end in time");
  take_app_state();
  if (tray_slot_) *tray_slot_ = nullptr;
  tray_.reset();
  sounds_.reset();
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

}  // namespace zz
