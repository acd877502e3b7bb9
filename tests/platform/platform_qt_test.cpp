#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <utility>

#include "platform/desktop_qt.h"
#include "platform/startup_timers_qt.h"
#include "platform/tray_icon_qt.h"
#include "platform/window_qt.h"

namespace {

namespace fs = std::filesystem;
using zz::tray::TrayEvent;

struct TempDir {
  fs::path path;
  TempDir() {
    char pattern[] = "/tmp/zz-platform-qt-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path file(const std::string& name) const {
    std::ofstream(path / name) << "x";
    return path / name;
  }
};

TEST(TrayIcon, MenuCommandsBecomeEventsAndTheCheckMarkFollowsTheEntry) {
  std::vector<TrayEvent> events;
  bool autostart = true;
  zz::platform::TrayIcon tray({[&](TrayEvent e) { events.push_back(e); }, [&] { return autostart; }});

  QMenu* menu = tray.menu();
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("—") : a->text());
  EXPECT_EQ(texts, (QStringList{"Открыть Voduzove", "Запускать при входе в Windows", "—", "Выход"}));

  for (bool on : {true, false}) {
    autostart = on;
    emit menu->aboutToShow();
    EXPECT_EQ(tray.action_for(2)->isChecked(), on);
  }
  events.clear();
  for (int id : {1, 2, 3}) tray.action_for(id)->trigger();
  EXPECT_EQ(events, (std::vector<TrayEvent>{TrayEvent::Open, TrayEvent::ToggleAutostart, TrayEvent::Quit}));
  // Choosing the entry does not flip the mark by itself: it shows the entry's state.
  autostart = false;
  emit menu->aboutToShow();
  tray.action_for(2)->trigger();
  emit menu->aboutToShow();
  EXPECT_FALSE(tray.action_for(2)->isChecked());
}

TEST(TrayIcon, WithoutASystemTrayEverythingIsQuietButTheTooltipIsKept) {
  zz::platform::TrayIcon tray({[](TrayEvent) {}, [] { return false; }});
  const bool have_tray = QSystemTrayIcon::isSystemTrayAvailable();
  EXPECT_EQ(tray.create(QIcon()), have_tray);
  EXPECT_EQ(tray.available(), have_tray);
  if (have_tray) GTEST_SKIP() << "this desktop has a system tray";
  tray.set_tooltip("Zazadero Zazi — непрочитано: 3");
  tray.show_balloon("t", "b");
  tray.remove();
  EXPECT_EQ(tray.tooltip().shown(), "Zazadero Zazi — непрочитано: 3");
}

// Without a tray the quit callback decides: it may keep the window to ask first.
TEST(MainWindow, CloseHidesAndTheTrayDecides) {
  struct Case {
    bool tray;
    bool quit_leaves;
    int hidden_calls;
    int quit_calls;
    bool visible_after;
  };
  const Case cases[] = {{true, true, 1, 0, false}, {false, true, 0, 1, false}, {false, false, 0, 1, true}};
  for (const Case& c : cases) {
    QWindow window;
    window.resize(300, 200);
    window.show();
    int hidden = 0;
    int quits = 0;
    auto quit = [&] {
      ++quits;
      return c.quit_leaves;
    };
    zz::platform::install_close_handler(
        &window, [&] { return c.tray; }, [&] { ++hidden; }, quit);
    // Installing twice keeps one handler.
    zz::platform::install_close_handler(
        &window, [&] { return c.tray; }, [&] { ++hidden; }, quit);
    window.close();
    EXPECT_EQ(window.isVisible(), c.visible_after) << c.tray << c.quit_leaves;
    EXPECT_EQ(hidden, 0) << "the notice must wait for a later loop turn";
    QTest::qWait(20);
    EXPECT_EQ(hidden, c.hidden_calls) << c.tray;
    EXPECT_EQ(quits, c.quit_calls) << c.tray;
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
  }
}

TEST(MainWindow, ShowAndRaiseRestoresAMinimisedWindow) {
  QWindow window;
  window.resize(300, 200);
  zz::platform::show_and_raise(&window);
  EXPECT_TRUE(window.isVisible());
  window.showMinimized();
  zz::platform::show_and_raise(&window);
  EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);
  EXPECT_TRUE(window.isVisible());
  zz::platform::flash_window(&window);  // must be harmless on any window
  EXPECT_FALSE(zz::platform::window_is_active(nullptr));
}

TEST(MainWindow, PlacementKeepsTheWindowOnItsScreen) {
  QWindow window;
  window.show();
  const QRect work = window.screen()->availableGeometry();
  struct Case {
    const char* what;
    QRect start;
    bool moves;
  };
  const Case cases[] = {
      {"inside", QRect(work.x() + 10, work.y() + 10, 200, 100), false},
      {"left of the screen", QRect(work.x() - 50, work.y() + 10, 200, 100), true},
      {"bigger than the screen", QRect(work.x(), work.y(), work.width() + 300, work.height() + 300), true},
  };
  for (const Case& c : cases) {
    window.setGeometry(c.start);
    EXPECT_EQ(zz::platform::place_window_on_screen(&window), c.moves) << c.what;
    EXPECT_TRUE(work.contains(window.frameGeometry())) << c.what;
    if (!c.moves) {
      EXPECT_EQ(window.geometry(), c.start) << c.what;
    }
  }
}

std::unique_ptr<QMimeData> urls_of(const std::vector<QUrl>& urls) {
  auto data = std::make_unique<QMimeData>();
  data->setUrls(QList<QUrl>(urls.begin(), urls.end()));
  return data;
}

TEST(MainWindow, DroppedFilesReachTheHandlerFiltered) {
  TempDir dir;
  fs::path a = dir.file("a.txt");
  fs::path b = dir.file("b.png");
  fs::create_directory(dir.path / "folder");
  std::vector<QUrl> many;
  for (int i = 0; i < 25; ++i) many.push_back(QUrl::fromLocalFile(QString::fromStdString(dir.file("f" + std::to_string(i)).string())));
  auto url = [](const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); };

  std::vector<std::vector<fs::path>> received;
  zz::platform::set_drop_handler([&](std::vector<fs::path> paths) { received.push_back(std::move(paths)); });
  // A second registration keeps the first.
  zz::platform::set_drop_handler([](std::vector<fs::path>) { FAIL() << "second handler used"; });

  QWindow window;
  window.resize(300, 200);
  window.show();
  zz::platform::enable_file_drops(&window);
  zz::platform::enable_file_drops(&window);  // the second timer run: replaces, does not stack

  struct Case {
    const char* what;
    std::vector<QUrl> urls;
    std::optional<std::size_t> count;  // nullopt: handler not called
  };
  const std::vector<Case> cases = {
      {"a folder with two files", {url(dir.path / "folder"), url(a), url(b)}, 2},
      {"only folders", {url(dir.path / "folder")}, std::nullopt},
      {"web addresses", {QUrl("https://example.org/x.png")}, std::nullopt},
      {"25 files", many, 20},
  };
  for (const Case& c : cases) {
    received.clear();
    auto data = urls_of(c.urls);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    if (c.count) {
      ASSERT_EQ(received.size(), 1u) << c.what;
      EXPECT_EQ(received[0].size(), *c.count) << c.what;
      EXPECT_TRUE(drop.isAccepted()) << c.what;
    } else {
      EXPECT_TRUE(received.empty()) << c.what;
    }
  }
  EXPECT_EQ(zz::platform::local_file_paths({url(a), QUrl("https://x/y"), url(dir.path / "folder")}),
            (std::vector<fs::path>{a}));
}

TEST(Desktop, ClipboardTextImageAndFiles) {
  const std::string texts[] = {"", "привет 👋", std::string(100000, 'x')};
  for (const std::string& t : texts) {
    ASSERT_TRUE(zz::platform::set_clipboard_text(t));
    EXPECT_EQ(zz::platform::clipboard_text().value_or("<none>"), t) << t.size();
  }
  QImage image(4, 3, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(zz::platform::set_clipboard_image(image));
  auto back = zz::platform::clipboard_image();
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->size(), QSize(4, 3));
  EXPECT_EQ(back->pixelColor(1, 1), QColor(Qt::red));
  EXPECT_FALSE(zz::platform::set_clipboard_image(QImage()));

  TempDir dir;
  fs::path a = dir.file("a.pdf");
  auto data = urls_of({QUrl::fromLocalFile(QString::fromStdString(a.string())),
                       QUrl::fromLocalFile(QString::fromStdString(dir.path.string()))});
  QGuiApplication::clipboard()->setMimeData(data.release());
  EXPECT_EQ(zz::platform::clipboard_file_paths(), (std::vector<fs::path>{a}));
}

// A paste's view of the clipboard, and its picture written as a PNG file: a picture without
// any alpha comes out opaque, one with some alpha keeps it.
TEST(Desktop, ClipboardOfferAndPastedPicture) {
  TempDir dir;
  const fs::path a = dir.file("a.pdf");
  QGuiApplication::clipboard()->setMimeData(urls_of({QUrl::fromLocalFile(QString::fromStdString(a.string()))}).release());
  zz::platform::ClipboardOffer offer = zz::platform::clipboard_offer();
  EXPECT_EQ(offer.files, (std::vector<fs::path>{a}));
  EXPECT_FALSE(offer.has_text);
  EXPECT_FALSE(zz::platform::save_clipboard_picture_png(dir.path / "none.png"));
  EXPECT_FALSE(fs::exists(dir.path / "none.png"));

  auto both = std::make_unique<QMimeData>();
  QImage tiny(2, 2, QImage::Format_RGB32);
  tiny.fill(Qt::blue);
  both->setImageData(tiny);
  both->setText("подпись");
  QGuiApplication::clipboard()->setMimeData(both.release());
  offer = zz::platform::clipboard_offer();
  EXPECT_TRUE(offer.files.empty());
  EXPECT_TRUE(offer.has_text);
  EXPECT_TRUE(offer.has_image);

  struct Case {
    const char* what;
    int alpha;           // of every pixel but one
    int corner_alpha;    // of pixel (0, 0)
    int expected_alpha;  // of pixel (1, 1) in the file
  };
  const Case cases[] = {{"all invisible", 0, 0, 255}, {"some alpha", 0, 40, 0}, {"half", 128, 128, 128}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QImage picture(3, 3, QImage::Format_RGBA8888);
    picture.fill(QColor(200, 10, 20, c.alpha));
    picture.setPixelColor(0, 0, QColor(200, 10, 20, c.corner_alpha));
    ASSERT_TRUE(zz::platform::set_clipboard_image(picture));
    const fs::path target = dir.path / ("p" + std::to_string(n++) + ".png");
    ASSERT_TRUE(zz::platform::save_clipboard_picture_png(target));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    QImage back(QString::fromStdString(target.string()), "PNG");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(3, 3));
    EXPECT_EQ(back.pixelColor(1, 1).alpha(), c.expected_alpha);
    // An existing name is never written through.
    EXPECT_FALSE(zz::platform::save_clipboard_picture_png(target));
  }
}

// A paste of copied items that are no file to send (a folder, a pipe, a link to a device, a
// file gone since) keeps them apart with why, to be told; the files among them are offered,
// and the addresses' text beside them (a file manager copies it too) is not what was copied.
TEST(Desktop, ClipboardOfferKeepsWhatIsNoFileApart) {
  TempDir dir;
  const fs::path file = dir.file("a.pdf");
  const fs::path folder = dir.path / "folder";
  fs::create_directory(folder);
  const fs::path pipe = dir.path / "pipe.pdf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path null_link = dir.path / "null.pdf";
  fs::create_symlink("/dev/null", null_link);
  const fs::path gone = dir.path / "gone.pdf";
  using Unreadable = std::vector<std::pair<fs::path, int>>;
  struct Case {
    const char* what;
    std::vector<fs::path> copied;
    std::vector<fs::path> files;
    Unreadable unreadable;
  };
  const Case cases[] = {
      {"a folder", {folder}, {}, {{folder, EISDIR}}},
      {"a pipe", {pipe}, {}, {{pipe, ENODEV}}},
      {"a link to /dev/null", {null_link}, {}, {{null_link, ENODEV}}},
      {"a file gone since", {gone}, {}, {{gone, ENOENT}}},
      {"a file among them", {folder, file, pipe}, {file}, {{folder, EISDIR}, {pipe, ENODEV}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<QUrl> urls;
    QStringList text;
    for (const fs::path& p : c.copied) {
      urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p.string())));
      text << urls.back().toString();
    }
    auto data = urls_of(urls);
    data->setText(text.join(QLatin1Char('\n')));
    QGuiApplication::clipboard()->setMimeData(data.release());
    const zz::platform::ClipboardOffer offer = zz::platform::clipboard_offer();
    EXPECT_EQ(offer.files, c.files);
    EXPECT_EQ(offer.unreadable, c.unreadable);
    EXPECT_FALSE(offer.has_text);
  }
}

TEST(Desktop, OpenFileDialogAnswersTheChosenFileOrNothing) {
  TempDir dir;
  fs::path chosen = dir.file("report.pdf");
  // What is no file is answered as chosen too: the sender tells what it is (a word, not
  // silence).
  const fs::path pipe = dir.path / "pipe.pdf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path null_link = dir.path / "null.pdf";
  fs::create_symlink("/dev/null", null_link);
  const fs::path folder = dir.path / "folder";
  fs::create_directory(folder);
  struct Case {
    const char* what;
    std::optional<fs::path> select;  // nullopt: cancel
    bool given_way;                  // closed for a call rather than by its own Cancel
    // Answered as a desktop's own dialog may answer, whatever is chosen: this one's Enter on
    // a folder's name opens the folder.
    bool as_is = false;
  };
  const Case cases[] = {
      {"chosen", chosen, false}, {"cancelled", std::nullopt, false},        {"given way", std::nullopt, true},
      {"a pipe", pipe, false},   {"a link to /dev/null", null_link, false}, {"a folder", folder, false, true}};
  for (const Case& c : cases) {
    QString title;
    QStringList filters;
    // Answers the dialog once it is up; gives up (cancelling every dialog) after 5 s so
    // that a failure cannot hang the test.
    QTimer poll;
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QFileDialog* dialog = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d != nullptr && d->isVisible()) dialog = d;
      if (++polls > 100) {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (qobject_cast<QDialog*>(w) != nullptr) QMetaObject::invokeMethod(w, "reject");
        return;
      }
      if (dialog == nullptr) return;
      title = dialog->windowTitle();
      filters = dialog->nameFilters();
      // The dialog lists its folder in the background: answer again until it closes.
      if (c.select) {
        // As a person would: type the path into the name field and press Enter.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromStdString(c.select->string()));
        if (c.as_is)
          static_cast<QDialog*>(dialog)->done(QDialog::Accepted);  // its own, unchecked
        else
          QTest::keyClick(edit, Qt::Key_Return);
      } else if (c.given_way) {
        zz::platform::cancel_file_dialogs();
      } else {
        QMetaObject::invokeMethod(dialog, "reject");
      }
    });
    poll.start(50);
    QWindow owner;
    auto result = zz::platform::pick_files_dialog(&owner);
    EXPECT_EQ(result, c.select) << c.what;
    EXPECT_EQ(title, "Отправить файл");
    ASSERT_EQ(filters.size(), 4);
    EXPECT_TRUE(filters[0].startsWith("Все файлы"));
    EXPECT_TRUE(filters[1].startsWith("Фото"));
    EXPECT_LT(polls, 100) << c.what << ": the dialog stayed open";
  }
}

TEST(StartupTimers, RenderLogLineOfAWindowAndTheSwitches) {
  QQuickWindow window;
  window.resize(640, 480);
  window.show();
  EXPECT_EQ(zz::platform::render_log_line_for(&window),
            "window size PhysicalSize { width: 640, height: 480 }, scale 1, root height 480 logical\n");

  ::unsetenv("DUVUVURA_ZAZI_TRACE");
  EXPECT_FALSE(zz::platform::schedule_render_log([&] { return &window; }));
  ::setenv("DUVUVURA_ZAZI_TRACE", "", 1);  // present with any value, even empty
  EXPECT_TRUE(zz::platform::schedule_render_log([] { return nullptr; }));
  ::unsetenv("DUVUVURA_ZAZI_TRACE");

  // "DUVUVURA_ZAZI_SCREEN": unset is silent; a value that cannot be shown is one line on the
  // error stream and no timer; a screen that can be filled is filled once, 8 s later.
  struct DemoCase {
    const char* value;  // nullptr: unset
    bool timer;
    const char* line;   // the whole error output
  };
  const DemoCase demo_cases[] = {
      {nullptr, false, ""},
      {"\xff\xfe", false, "DUVUVURA_ZAZI_SCREEN: the value is not valid UTF-8 text; starting normally\n"},
      {"unknown", false, "DUVUVURA_ZAZI_SCREEN: there is no screen \"unknown\"; starting normally\n"},
      {"group", false, "DUVUVURA_ZAZI_SCREEN: the screen \"group\" cannot be filled; starting normally\n"},
      {"sign-in", true, ""},
  };
  auto only_sign_in = [](zz::platform::DemoScreen s) { return s == zz::platform::DemoScreen::sign_in; };
  for (const DemoCase& c : demo_cases) {
    if (c.value) ::setenv("DUVUVURA_ZAZI_SCREEN", c.value, 1); else ::unsetenv("DUVUVURA_ZAZI_SCREEN");
    std::FILE* errors = std::tmpfile();
    ASSERT_NE(errors, nullptr);
    std::vector<zz::platform::DemoScreen> filled;
    QElapsedTimer scheduled;
    scheduled.start();
    EXPECT_EQ(zz::platform::schedule_demo_screen(only_sign_in, [&](zz::platform::DemoScreen s) { filled.push_back(s); },
                                                 errors),
              c.timer)
        << (c.value ? c.value : "(unset)");
    std::rewind(errors);
    std::string written;
    for (int ch; (ch = std::fgetc(errors)) != EOF;) written.push_back(static_cast<char>(ch));
    std::fclose(errors);
    EXPECT_EQ(written, c.line);
    if (c.timer) {
      EXPECT_TRUE(filled.empty()) << "filled before its 8 s";
      // A coarse timer: up to 5 % early; late by whatever a loaded machine adds. The timer
      // counts from the event loop's own reading of the clock, whole milliseconds that may be
      // up to one behind this timer's start (7 599 ms seen once in a whole run).
      EXPECT_TRUE(QTest::qWaitFor([&] { return !filled.empty(); }, 30000));
      EXPECT_GE(scheduled.elapsed(), 7600 - 1);
      EXPECT_EQ(filled, std::vector<zz::platform::DemoScreen>{zz::platform::DemoScreen::sign_in});
    }
  }
  ::unsetenv("DUVUVURA_ZAZI_SCREEN");

  std::vector<std::string> lines;
  zz::platform::schedule_first_frame_trace([&](const std::string& l) { lines.push_back(l); });
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !lines.empty(); }, 20000));
  EXPECT_EQ(lines, (std::vector<std::string>{"event loop running (first frame)"}));
}

}  // namespace
