#include "app/app.h"

#include <sys/resource.h>
#include <unistd.h>

#include <time.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

#include "account/client_api.h"
#include "account/preferences.h"
#include "api/api_client.h"
#include "app/demo_screens.h"
#include "app/desktop_clipboard.h"
#include "app/feature_timers.h"
#include "app/file_dialog_picker.h"
#include "app/font_cache_rest.h"
#include "app/picture_store_qt.h"
#include "app/program_tray.h"
#include "app/qt_desktop.h"
#include "app/qt_main_window.h"
#include "app/qt_ui_loop.h"
#include "app/row_warm_up.h"
#include "app/window_setup.h"
#include "audio/audio_device.h"
#include "audio/gst_device_layer.h"
#include "call/call_trace.h"
#include "call/client_call_api.h"
#include "call/webrtc_session.h"
#include "chats/chats_feature.h"
#include "chats/list_head_start.h"
#include "chats/lists.h"
#include "desktop_files/desktop_files.h"
#include "foundation/fonts.h"
#include "foundation/fresh_keys.h"
#include "main_window/chats_part.h"
#include "main_window/root_callback_connections.h"
#include "main_window/row_list_model.h"
#include "media/image_decoder_qt.h"
#include "messages/client_messages_api.h"
#include "messages/message_row_samples.h"
#include "messages/messages_feature.h"
#include "platform/autostart.h"
#include "platform/desktop_qt.h"
#include "platform/file_read.h"
#include "platform/input_clock_qt.h"
#include "platform/memory.h"
#include "platform/single_instance_qt.h"
#include "platform/sound_player_qt.h"
#include "platform/startup_timers_qt.h"
#include "platform/threads.h"
#include "platform/trace.h"
#include "platform/tray_icon_qt.h"
#include "platform/win7_shims.h"
#include "platform/window_qt.h"
#include "shell/account_wiring.h"
#include "shell/app_state.h"
#include "shell/call_wiring.h"
#include "shell/callback_gate.h"
#include "shell/chats_wiring.h"
#include "shell/features.h"
#include "shell/file_offers.h"
#include "shell/media_wiring.h"
#include "shell/messages_media.h"
#include "shell/messages_wiring.h"
#include "shell/session.h"
#include "shell/socket_dispatch.h"
#include "shell/trace_log.h"
#include "shell/ui_thread.h"
#include "shell/update_wiring.h"
#include "shell/voice_wiring.h"
#include "shell/window_helpers.h"
#include "store/file_io.h"
#include "store/install_key.h"
#include "store/session.h"
#include "store/settings.h"
#include "tray/tray_actions.h"
#include "updater/version.h"

namespace zz::app {

using api::ApiClient;
using api::device_name_from_computer_name;
using shell::AppState;
using shell::install_app_state;
using shell::install_features;
using shell::install_messages;
using shell::install_ui_loop;
using shell::leftover_program_file;
using shell::make_thread_connection;
using shell::on_tokens_refreshed;
using shell::post_to_ui;
using shell::quit_app;
using shell::refresh_connection_status;
using shell::run_on_worker;
using shell::shut_down_socket_thread;
using shell::start_trace_clock;
using shell::take_app_state;
using shell::trace_log;
using shell::with_app_state;
using shell::withdraw_ui_loop;
using store::load_or_create_install_key;
using store::load_settings;
using store::read_stored_session;
using store::Session;
using store::StoredSession;

namespace {

// GStreamer is started off the window thread a moment after the first frame, at a lower
// priority: with an empty registry cache its plugin scan takes seconds, and the first voice
// note, call or notification sound (the last on the window thread) would otherwise wait for it.
constexpr std::chrono::milliseconds kGstreamerWarmUpDelay{1000};

void schedule_gstreamer_warm_up(QQuickWindow* window) {
  QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [] {
        QTimer::singleShot(kGstreamerWarmUpDelay, [] {
          platform::start_detached_thread("gst-warm-up", [] {
            // The plugin scanner it may start inherits this.
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
            audio::start_gstreamer();
          });
        });
      },
      static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

// The message rows are made out of sight half a second after the first frame (see
// row_warm_up.h): late enough to leave the start-up's own frames alone, before a user has
// usually opened a chat.
constexpr std::chrono::milliseconds kRowWarmUpDelay{500};

void schedule_message_row_warm_up(QQuickWindow* window) {
  schedule_row_warm_up(window, kRowWarmUpDelay, messages::message_row_samples().size(), [](std::size_t count) {
    with_app_state([count](AppState& s) { s.messages->show_row_samples(count); });
  });
}

// The chat rows right after the first frame: the stored session's list is on its way then, and
// the frame that shows its first rows would otherwise make every component of a row, load its
// fonts and lay out its texts for the first time (18-46 ms of one frame at 20 000 chats). A
// list that comes first has made them itself: then nothing is made.
void schedule_chat_row_warm_up(QQuickWindow* window) {
  schedule_row_warm_up(
      window, std::chrono::milliseconds(0), chats::chat_row_samples().size(),
      [](std::size_t count) { with_app_state([count](AppState& s) { s.chat_list->list().show_row_samples(count); }); },
      {},
      [] {
        bool wanted = false;
        with_app_state([&wanted](AppState& s) { wanted = s.chat_list->list().wants_row_samples(); });
        return wanted;
      });
}

// How long the window is inactive before the font cache is emptied (font_cache_rest.h): longer
// than a glance at another window.
constexpr std::chrono::milliseconds kFontCacheRestDelay{3000};

// With tracing on, "chat list painted: N rows" at the first frame after the chat list changed
// its length: a restart's whole way to the painted list of an account, however large.
void trace_chat_list_frames(QQuickWindow* window, ui::RowListModel* chats) {
  if (std::getenv("DUVUVURA_ZAZI_TRACE") == nullptr || chats == nullptr) return;
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [chats = QPointer(chats), shown = -1]() mutable {
    if (!chats || chats->count() == shown) return;
    shown = chats->count();
    trace_log("chat list painted: " + std::to_string(shown) + " rows");
  });
}

// With tracing on and DUVUVURA_ZAZI_TRACE_STALLS set, "window thread held: N ms" each time the
// window thread came back to its event loop that late: no frame is drawn meanwhile. A timer
// due every 8 ms measures it, so this wakes the program and is never on by default.
void trace_window_thread_stalls(QQuickWindow* window) {
  if (std::getenv("DUVUVURA_ZAZI_TRACE") == nullptr || std::getenv("DUVUVURA_ZAZI_TRACE_STALLS") == nullptr) return;
  constexpr int kDueMs = 8;
  constexpr qint64 kReportedFromMs = 24;
  auto* timer = new QTimer(window);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(kDueMs);
  // The thread's processor time over the same stretch: what a busy machine does not stretch.
  const auto cpu_ms = [] {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  };
  // And the time it was ready to run but waited for a processor (the kernel's scheduler
  // statistics, its second figure in ns; 0 where the kernel keeps none): on a busy machine a
  // hold of little processor time is told apart from one where the thread waited for others.
  const auto queued_ms = [] {
    std::istringstream stat(platform::read_regular_file("/proc/thread-self/schedstat", 4096).bytes);
    unsigned long long ran = 0, waited = 0;
    stat >> ran >> waited;
    return static_cast<qint64>(waited / 1000000);
  };
  struct Since {
    QElapsedTimer wall;
    qint64 cpu = 0;
    qint64 queued = 0;
  };
  auto since = std::make_shared<Since>();
  since->cpu = cpu_ms();
  since->queued = queued_ms();
  QObject::connect(timer, &QTimer::timeout, window, [since, cpu_ms, queued_ms] {
    const qint64 gap = since->wall.isValid() ? since->wall.restart() : (since->wall.start(), 0);
    const qint64 cpu_now = cpu_ms();
    const qint64 cpu = cpu_now - std::exchange(since->cpu, cpu_now);
    const qint64 queued_now = queued_ms();
    const qint64 queued = queued_now - std::exchange(since->queued, queued_now);
    if (gap >= kReportedFromMs)
      trace_log("window thread held: " + std::to_string(gap) + " ms (" + std::to_string(cpu) + " ms processor time, " +
                std::to_string(queued) + " ms waiting for a processor)");
  });
  timer->start();
}

// The program speaks Russian whatever the desktop's language: the toolkit's own texts (the
// file dialog's labels and buttons, the standard buttons) come from the toolkit's Russian
// catalogues, installed once per process. A missing catalogue leaves those texts in English.
void install_toolkit_translations() {
  static bool installed = false;
  if (installed || !QCoreApplication::instance()) return;
  installed = true;
  const QLocale program_locale(QLocale::Russian, QLocale::Russia);
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const char* catalogue : {"qtbase", "qtdeclarative"}) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(program_locale, QString::fromLatin1(catalogue), QStringLiteral("_"), dir)) {
      QCoreApplication::installTranslator(translator);
    } else {
      trace_log(std::string("no toolkit translations: ") + catalogue);
      delete translator;
    }
  }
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

}  // namespace

namespace {

// The first moment this program's code ran (static initialisation, before main).
const std::chrono::steady_clock::time_point g_code_started = std::chrono::steady_clock::now();

// How long ago the system created this process, from /proc/self/stat (its start in clock
// ticks since boot) and the boot-time clock; nothing where that cannot be read.
std::optional<std::chrono::nanoseconds> process_age() {
#ifdef __linux__
  std::istringstream in(platform::read_regular_file("/proc/self/stat", 4096).bytes);
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // The command name (field 2) may hold spaces and parentheses: fields are counted after
  // its closing parenthesis, which is the last one; starttime is field 22.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i < 22; ++i)
    if (!(fields >> field)) return std::nullopt;
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) return std::nullopt;
  const long per_second = ::sysconf(_SC_CLK_TCK);
  timespec boot{};
  if (per_second <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return std::nullopt;
  const std::chrono::nanoseconds now = std::chrono::seconds(boot.tv_sec) + std::chrono::nanoseconds(boot.tv_nsec);
  const std::chrono::nanoseconds created{static_cast<long long>(ticks) * (1'000'000'000LL / per_second)};
  return now - created;
#else
  return std::nullopt;
#endif
}

}  // namespace

std::chrono::steady_clock::time_point process_start_time() {
  const auto now = std::chrono::steady_clock::now();
  const std::optional<std::chrono::nanoseconds> age = process_age();
  if (!age) return g_code_started;
  const auto created = now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(*age);
  // A figure after our own code started, or far before it (a clock the process does not
  // share, as in another time namespace), is not this process's start.
  if (created > g_code_started || g_code_started - created > std::chrono::minutes(1)) return g_code_started;
  return created;
}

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

std::optional<int> ShellApp::start(const StartOptions& options) {
  install_ui_loop(std::make_shared<QtUiLoop>());
  // The install key is read with the stored session, off the UI thread (open_stored_session).
  // A failed request's own (English) text goes to the trace; the user is told it in their words.
  api::ApiClientOptions client_options;
  client_options.agent.trace = [](const std::string& line) { trace_log(line); };
  const auto client = std::make_shared<ApiClient>(std::string(), device_name_from_environment(), client_options);
  // A run killed while it saved one of its files left the temporary one: gone before this run
  // writes any (a few names, no listing of the folder).
  if (const auto folder = store::data_folder()) store::remove_leftover_temp_files(*folder, store::kOwnFiles);
  begin_stored_session_open(client);
  install_toolkit_translations();

  // System DPI, as the toolkit reports it for the primary screen.
  int dpi = 96;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const int y = static_cast<int>(screen->logicalDotsPerInchY());
    if (y >= 1) dpi = y;
  }
  trace_log("system dpi " + std::to_string(dpi));
  // The socket's messages are shown at most once a frame of the screen: a busy account's
  // hundred a second would otherwise have the window written and drawn a hundred times.
  double refresh = 60;
  if (QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->refreshRate() >= 1)
    refresh = screen->refreshRate();
  shell::set_socket_pace(std::chrono::milliseconds(std::clamp(static_cast<int>(1000 / refresh), 4, 33)));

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
  // A press the window got to late is judged by when it was pressed, on the desktop's clock.
  ui::FreshKeys::use_desktop_clock(platform::input_stamp_now);

  add_program_import_paths(engine_);
  engine_.load(root_component_url());
  if (engine_.rootObjects().isEmpty() ||
      !(window_ = qobject_cast<QQuickWindow*>(engine_.rootObjects().first()))) {
    std::fputs("the main window could not be created\n", stderr);
    return 1;
  }
  trace_log("window created");
  // The window is made from C++, not as QML's Window type, so the engine would have no
  // incubation controller and make every delegate at once: with the window's, a list makes the
  // rows it shows in the frame and the ones just out of view in the idle time of the next.
  engine_.setIncubationController(window_->incubationController());

  auto state = std::make_unique<AppState>();
  state->settings = load_settings();
  state->api_client = client;
  // A refreshed pair is saved on the refreshing thread first: the service has already forgotten
  // the old refresh token, so a run ending before the UI thread got to it must not lose it.
  state->api_client->set_token_saved_callback(
      [file = state->session_file](const std::string& access, const std::optional<std::string>& refresh,
                                   const std::optional<std::string>& replaced) {
        file->write_rotated_tokens(replaced, access, refresh);
        on_tokens_refreshed(access, refresh);
      });
  auto* root = qobject_cast<ui::AppWindowBase*>(window_.data());
  if (!root) {
    std::fputs("the main window is not the program's window type\n", stderr);
    return 1;
  }
  auto window = std::make_shared<QtMainWindow>(root);
  state->set_window(window);
  auto desktop = std::make_shared<QtDesktop>(window_, std::make_unique<platform::SoundPlayer>());
  desktop_ = desktop.get();
  state->desktop = desktop;
  state->connection = make_thread_connection();

  // The features over the shared client (each shows its stored choices), and the window's
  // callbacks to their owners.
  install_features(*state, std::make_shared<account::ClientAccountApi>(state->api_client),
                   std::make_shared<messages::ClientMessagesApi>(state->api_client));
  state->messages_services->clipboard = desktop_clipboard_writer();
  shell::install_media(*state, std::make_shared<ImageStorePictures>(), media::decode_image);
  state->chats_services->clipboard = desktop_clipboard_writer();
  {
    // What media and the desktop lend the messages.
    messages::MessagesMedia lent = shell::messages_media(*state);
    lent.mime_type = [](const std::string& name) { return desktop_files::mime_type_for(name); };
    lent.pick_file = file_dialog_picker(root);
    file_dialogs_give_way_to_calls(*root);
    lent.paste = [&s = *state, clipboard = desktop_clipboard_reader()] { return shell::paste_from_clipboard(s, clipboard); };
    state->messages->set_media(std::move(lent));
  }
  state->messages->set_voice(shell::messages_voice(*state));
  shell::remove_temporary_leftovers();
  shell::install_call(*state, std::make_shared<call::ClientCallApi>(state->api_client),
                      std::make_unique<call::WebrtcCallSessions>(call_options(options.call_devices)),
                      shell::call_threads());
  state->call_services->ring = [desktop](bool incoming) { desktop->play_ring(incoming); };
  state->call_services->ring_stop = [desktop] { desktop->stop_ring(); };
  state->call_services->raise_window = [s = state.get()] { shell::show_main_window(*s); };
  if (list_head_start_) state->chat_list->set_list_head_start(std::exchange(list_head_start_, nullptr));
  ui::connect_root_callbacks(*root, *state->callback_gate, *state->account, *state->shell_callbacks,
                             *state->updater_callbacks, *state->chat_list, *state->messages, *state->call);

  timers_.start_all();

  install_app_state(std::move(state));

  const bool tray_available = tray_.create();
  desktop_->set_tray_icon(tray_.icon());
  with_app_state([&](AppState& s) { s.tray_available = tray_available; });

  // Start with the desktop session: an existing entry is rewritten with this program's path.
  if (platform::autostart_enabled()) platform::set_autostart(true);

  tray_.hide_window_on_close(window_);

  bool show_failed = false;
  with_app_state([&](AppState& s) {
    s.account->preferences().show_theme_list();
    s.account->preferences().apply_theme(s.settings.theme);
    refresh_connection_status(s);
    // The window is neutral until the stored session is known (see open_stored_session), or
    // until its wait from the process's start is over: a start-up that already took that long
    // shows the sign-in screens in the first frame.
    const auto started = options.started.value_or(process_start_time());
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(started + options.stored_session_wait -
                                                                   std::chrono::steady_clock::now());
    s.session_controller->begin_stored_session_open(std::max(left, std::chrono::milliseconds::zero()));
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
  // A read mark that waited for the window leaves when the window becomes active (no tick
  // looks for that).
  QObject::connect(window_, &QWindow::activeChanged, window_, [main_window] {
    if (main_window && main_window->isActive()) with_app_state(shell::main_window_activated);
  });
  empty_font_cache_when_inactive(window_, kFontCacheRestDelay);
  platform::schedule_window_placement([main_window]() -> QWindow* { return main_window.data(); },
                                      [](std::vector<std::filesystem::path> paths) {
                                        // Drops arrive on the UI thread, inside the window's event.
                                        with_app_state([&](AppState& s) { shell::files_dropped(s, paths); });
                                      });

  open_stored_session(client);
  platform::schedule_first_frame_trace([](const std::string& text) { trace_log(text); });
  schedule_gstreamer_warm_up(window_);
  schedule_chat_row_warm_up(window_);
  schedule_message_row_warm_up(window_);
  schedule_demo_screens(main_window);
  platform::schedule_render_log([main_window]() -> QQuickWindow* { return main_window.data(); });
  trace_chat_list_frames(window_, root->chats()->chat_model());
  trace_window_thread_stalls(window_);
  return std::nullopt;
}

void ShellApp::begin_stored_session_open(const std::shared_ptr<ApiClient>& client) {
  // "install.bin" and "session.bin" need the data-protection key, which may sit behind D-Bus
  // (the Secret Service): never on the UI thread, so that the first frame does not wait for
  // it. The install key is set before the session is handed over: no request that sends it (a
  // token refresh) can start before then.
  auto opened = std::make_shared<std::promise<StoredSession>>();
  std::shared_future<StoredSession> session_opened = opened->get_future().share();
  auto head = std::make_shared<chats::ChatListHeadStart>();
  auto open = [client, head, opened] {
    client->set_install_key(load_or_create_install_key());
    StoredSession stored = read_stored_session();
    const std::optional<Session>& session = stored.session;
    const bool usable = session && !session->access_token.empty();
    const std::string own_user_id = usable ? session->user_id : std::string();
    if (usable) head->begin(session->access_token);
    opened->set_value(std::move(stored));
    if (!usable) return;
    account::ClientAccountApi api(client);
    head->run(api, own_user_id);
  };
  if (!run_on_worker("session-open", open)) return;
  list_head_start_ = std::move(head);
  stored_session_ = std::move(session_opened);
}

void ShellApp::open_stored_session(const std::shared_ptr<ApiClient>& client) {
  const auto hand_over = [](StoredSession stored) {
    post_to_ui([stored = std::move(stored)](AppState& s) mutable {
      s.session_controller->stored_session_opened(std::move(stored));
    });
  };
  if (stored_session_.valid()) {
    // The opening worker may still wait for the key: another waits for it, not the UI thread.
    auto opened = std::exchange(stored_session_, {});
    if (run_on_worker("session-handover", [opened, hand_over] { hand_over(opened.get()); })) return;
    trace_log("no thread to hand the stored session over: taken on the UI thread");
    StoredSession stored = opened.get();
    with_app_state([&](AppState& s) { s.session_controller->stored_session_opened(std::move(stored)); });
    return;
  }
  trace_log("no thread to open the stored session: opened on the UI thread");
  client->set_install_key(load_or_create_install_key());
  StoredSession stored = read_stored_session();
  with_app_state([&](AppState& s) { s.session_controller->stored_session_opened(std::move(stored)); });
}

void ShellApp::post_tray_event(tray::TrayEvent event) { tray_.post_event(event); }

void ShellApp::finish() {
  if (finished_) return;
  finished_ = true;
  with_app_state([](AppState& s) {
    shut_down_socket_thread(s);
    s.desktop->remove_tray_icon();
  });
  // The tray icon goes away with this object.
  if (desktop_) desktop_->set_tray_icon(nullptr);
  timers_.stop_all();
  // From here no worker's result reaches the state or the event loop.
  withdraw_ui_loop();
  // The socket thread sees its Shutdown at once while connected; a connection attempt ends
  // with its current step. One that takes longer is left to the process's end (finish_process).
  std::unique_ptr<AppState> state = take_app_state();
  if (state && !state->connection->stop_and_join(kSocketJoinLimit))
    trace_log("the socket thread did not end in time");
  state.reset();
  tray_.remove();
}

int app_main(int argc, char** argv) {
  platform::return_large_blocks_when_freed();
  start_trace_clock();
  platform::set_trace_sink([](const std::string& text) { trace_log(text); });
  if (platform::selftest_requested(argc, argv)) {
    platform::attach_parent_console();
    return platform::win7_shims_selftest(std::cout);
  }
  if (platform::has_switch(argc, argv, "--updated")) platform::wait_for_previous_instance();

  if (auto leftover = leftover_program_file())
    run_on_worker(nullptr, [path = leftover->string()] { delete_leftover_file(path); });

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
