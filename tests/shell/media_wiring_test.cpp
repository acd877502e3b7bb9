// Dropped and pasted files offered to the open chat through the confirmation dialog.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "api/api_client.h"
#include "media/file_urls.h"
#include "messages/messages_feature.h"
#include "platform/threads.h"

#include "media/file_offer.h"
#include "model/chat.h"
#include "shell/app_state.h"
#include "shell/confirmation.h"
#include "shell/media_wiring.h"
#include "shell/messages_wiring.h"
#include "shell/shell_fakes.h"
#include "shell/voice_wiring.h"
#include "socket/socket_generations.h"

namespace {

using zz::shell::AppState;
namespace fs = std::filesystem;

struct RecordingStore : zz::media::PictureStore {
  std::vector<std::string> keys;
  void put(const std::string& key, const zz::media::DecodedImage&) override { keys.push_back(key); }
};

// Media installed over a client whose host refuses at once, so a picture load started by a
// test never leaves the machine; decoding gives nothing.
void install_local_media(AppState& s, std::shared_ptr<RecordingStore> store) {
  zz::api::ApiClientOptions options;
  options.host = "127.0.0.1:9";
  s.api_client = std::make_shared<zz::api::ApiClient>(std::string(64, 'a'), "test-pc", options);
  zz::shell::install_media(s, std::move(store), [](const std::string&, zz::media::ImageVariant) {
    return std::optional<zz::media::DecodedImage>();
  });
}

void open_chat(AppState& s, const std::string& id, const std::string& title) {
  zz::model::ChatEntry chat;
  chat.id = id;
  chat.title = title;
  s.chats.put_first(chat);
  s.messages->open_chat(id);
}

// Waits for the workers a handler started, then runs what they handed back.
void finish_workers(zz::test::ShellFixture& f) {
  for (int i = 0; i < 500 && zz::platform::running_workers() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(zz::platform::running_workers(), 0u);
  f.loop->run_posted();
}

// A folder of its own under the system's temporary folder, removed afterwards.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("zz-media-wiring-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

TEST(MediaWiring, FilesAreOfferedToTheOpenChatOnly) {
  zz::test::ShellFixture f;
  f.on_state([&](AppState& s) {
    zz::shell::confirm_send_files(s, {"/home/u/a.pdf"}, zz::media::kByDrop);
    EXPECT_EQ(f.window->toast_text(), "Сначала откройте чат, куда отправить файлы");
    EXPECT_FALSE(s.pending_confirmation.has_value());

    zz::model::ChatEntry chat;
    chat.id = "c7";
    chat.title = "Команда";
    s.chats.put_first(chat);
    s.messages->open_chat("c7");
    zz::shell::confirm_send_files(s, {"/run/user/1/DuvuvuraZazi/duvuvura-clipboard-5.png"}, zz::media::kFromClipboard);
    EXPECT_EQ(f.window->confirm_text(), "Отправить изображение из буфера обмена в «Команда»?");
    EXPECT_EQ(f.window->confirm_ok_text(), "Отправить");
    EXPECT_TRUE(f.window->confirm_dialog_open());
    EXPECT_EQ(*s.pending_confirmation, (zz::shell::PendingConfirmation{"send-files", "c7"}));
    EXPECT_EQ(s.pending_files, std::vector<std::string>{"/run/user/1/DuvuvuraZazi/duvuvura-clipboard-5.png"});
  });
}


// Dropped files keep their order and are asked about as dropped, one or several.
TEST(MediaWiring, DroppedFilesAreAskedAboutAsDropped) {
  struct Case {
    std::vector<std::filesystem::path> dropped;
    std::string question;
  };
  const std::vector<Case> cases{
      {{"/home/u/отчёт.pdf"}, "Отправить «отчёт.pdf» перетаскиванием в «Команда»?"},
      {{"/home/u/b.png", "/home/u/a.txt", "/tmp/c"}, "Отправить 3 файл(ов) перетаскиванием в «Команда»?"},
  };
  for (const Case& c : cases) {
    zz::test::ShellFixture f;
    f.on_state([&](AppState& s) {
      zz::model::ChatEntry chat;
      chat.id = "c7";
      chat.title = "Команда";
      s.chats.put_first(chat);
      s.messages->open_chat("c7");
      zz::shell::files_dropped(s, c.dropped);
      EXPECT_EQ(f.window->confirm_text(), c.question);
      std::vector<std::string> expected;
      for (const auto& p : c.dropped) expected.push_back(p.string());
      EXPECT_EQ(s.pending_files, expected);
      EXPECT_EQ(*s.pending_confirmation, (zz::shell::PendingConfirmation{"send-files", "c7"}));
    });
  }
}

// The viewer shows the photo it waits for, and only that; closing it lets the picture go.
TEST(MediaWiring, ViewerShowsThePhotoItWaitsFor) {
  zz::test::ShellFixture f;
  auto store = std::make_shared<RecordingStore>();
  f.on_state([&](AppState& s) {
    install_local_media(s, store);
    const std::string url = *zz::media::absolute_file_url("/uploads/p.jpg", s.media->pictures().host());
    const std::string key = zz::media::image_cache_key(url, zz::media::ImageVariant::Full);
    const zz::media::DecodedImage pixel{1, 1, {0, 0, 0, 255}};

    s.media->viewer().open(url);
    EXPECT_TRUE(f.window->media_viewer_open());
    EXPECT_TRUE(f.window->viewer_loading());
    EXPECT_EQ(f.window->viewer_image(), "");
    EXPECT_EQ(s.media->viewer().url(), url);

    s.media->pictures().apply_loaded_image(key, pixel);
    EXPECT_EQ(f.window->viewer_image(), key);
    EXPECT_FALSE(f.window->viewer_loading());
    EXPECT_EQ(store->keys, std::vector<std::string>{key});

    // Closed: a late delivery of the same photo shows nowhere.
    s.media->viewer().close();
    EXPECT_FALSE(f.window->media_viewer_open());
    EXPECT_EQ(f.window->viewer_image(), "");
    s.media->pictures().apply_loaded_image(key, pixel);
    EXPECT_EQ(f.window->viewer_image(), "");
    EXPECT_EQ(s.media->viewer().url(), url);  // kept for "Открыть в программе"

    // A failed load tells so and leaves the viewer open without a picture; opening again
    // asks once more.
    s.media->viewer().open(url);
    s.media->pictures().apply_loaded_image(key, std::nullopt);
    EXPECT_EQ(f.window->toast_text(), "Не удалось открыть фото");
    EXPECT_FALSE(f.window->viewer_loading());
    EXPECT_TRUE(f.window->media_viewer_open());
    s.media->viewer().open(url);
    EXPECT_FALSE(s.media->pictures().failed(key));
    EXPECT_TRUE(f.window->viewer_loading());
  });
}

// An attachment click downloads into the cache (once), saves plain files into the downloads
// folder, and opens or shows the result; each outcome has its toast.
TEST(MediaWiring, AttachmentClickOutcomes) {
  struct Case {
    const char* name;
    zz::messages::MessagesMedia::AttachmentOpen attachment;
    bool download_fails;
    zz::platform::OpenResult open_result;
    std::string first_toast;      // right after the click
    std::string toast_prefix;     // after the outcome, before the path
    std::string shown;            // "opened:<file>", "folder:<file>" or empty (relative to the places)
  };
  const std::vector<Case> cases{
      {"saved pdf", {"https://h.test/uploads/r", "pdf", "Report.PDF", true}, false, zz::platform::OpenResult::opened,
       "Скачивание «Report.PDF»…", "Сохранено: ", "opened:downloads/Report.PDF"},
      {"video from the cache", {"https://h.test/uploads/v", "mp4", "", false}, false,
       zz::platform::OpenResult::opened, "", "", "opened:cache"},
      {"script shown, never run", {"https://h.test/uploads/s", "sh", "x.sh", true}, false,
       zz::platform::OpenResult::opened, "Скачивание «x.sh»…", "Сохранено: ", "folder:downloads/x.sh"},
      {"no program", {"https://h.test/uploads/t", "txt", "a.txt", true}, false, zz::platform::OpenResult::no_program,
       "Скачивание «a.txt»…", "Файл сохранён, но Windows не нашла программу: ", "opened:downloads/a.txt"},
      {"download fails", {"https://h.test/uploads/f", "pdf", "f.pdf", true}, true, zz::platform::OpenResult::opened,
       "Скачивание «f.pdf»…", "Не удалось скачать: ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    zz::test::ShellFixture f;
    std::vector<std::string> shown;
    std::mutex shown_mutex;
    int done = 0;
    f.on_state([&](AppState& s) {
      install_local_media(s, std::make_shared<RecordingStore>());
      zz::shell::AttachmentPlaces places;
      places.cache_dir = dir.path / "cache";
      places.downloads_dir = dir.path / "downloads";
      fs::create_directories(places.cache_dir);
      fs::create_directories(places.downloads_dir);
      places.download = [&c](std::string_view, const fs::path& target, std::uint64_t) -> zz::api::ApiResult<std::uint64_t> {
        if (c.download_fails) return zz::api::ApiError::transport("нет сети");
        std::ofstream(target) << "%PDF-1.4 bytes";
        return std::uint64_t(14);
      };
      const fs::path base = dir.path;
      places.desktop.open = [&, base](const fs::path& p) {
        std::lock_guard lock(shown_mutex);
        shown.push_back("opened:" + fs::relative(p, base).string());
        return c.open_result;
      };
      places.desktop.show_in_folder = [&, base](const fs::path& p) {
        std::lock_guard lock(shown_mutex);
        shown.push_back("folder:" + fs::relative(p, base).string());
      };
      s.media->transfers().set_places(places);
      s.media->transfers().open_attachment(c.attachment, [&done] { ++done; });
      EXPECT_EQ(f.window->toast_text(), c.first_toast);
    });
    finish_workers(f);
    EXPECT_EQ(done, 1);
    const std::string toast = f.window->toast_text();
    EXPECT_EQ(toast.substr(0, c.toast_prefix.size()), c.toast_prefix);
    if (c.shown.empty()) {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_EQ(shown.size(), 1u);
      // The cache names its files itself: only their folder is known here.
      if (c.shown == "opened:cache") {
        EXPECT_EQ(shown[0].rfind("opened:cache/", 0), 0u) << shown[0];
      } else {
        EXPECT_EQ(shown[0], c.shown);
      }
      if (!c.toast_prefix.empty() && !c.download_fails) {
        EXPECT_EQ(toast, c.toast_prefix + (dir.path / c.shown.substr(c.shown.find(':') + 1)).string());
      }
    }
  }
}

// The message menu's save: the copy's path, or the failure in the words of a save (not of a
// download).
TEST(MediaWiring, MenuSaveTellsTheSavedPathOrTheFailure) {
  struct Case {
    const char* name;
    bool download_fails;
    std::string toast;  // "{}" stands for the saved path
  };
  const std::vector<Case> cases{
      {"saved", false, "Сохранено: {}"},
      {"download fails", true, "Не удалось сохранить: Нет связи с сервером (нет сети)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    zz::test::ShellFixture f;
    std::vector<std::string> shown;
    f.on_state([&](AppState& s) {
      install_local_media(s, std::make_shared<RecordingStore>());
      zz::shell::AttachmentPlaces places;
      places.cache_dir = dir.path / "cache";
      places.downloads_dir = dir.path / "downloads";
      fs::create_directories(places.cache_dir);
      fs::create_directories(places.downloads_dir);
      places.download = [&c](std::string_view, const fs::path& target, std::uint64_t) -> zz::api::ApiResult<std::uint64_t> {
        if (c.download_fails) return zz::api::ApiError::transport("нет сети");
        std::ofstream(target) << "%PDF-1.4 bytes";
        return std::uint64_t(14);
      };
      places.desktop.open = [](const fs::path&) { return zz::platform::OpenResult::opened; };
      places.desktop.show_in_folder = [&shown](const fs::path& p) { shown.push_back(p.filename().string()); };
      s.media->transfers().set_places(places);
      s.media->transfers().save_to_downloads("https://h.test/uploads/r", "pdf", "r.pdf");
    });
    finish_workers(f);
    std::string expected = c.toast;
    if (auto at = expected.find("{}"); at != std::string::npos)
      expected.replace(at, 2, (dir.path / "downloads" / "r.pdf").string());
    EXPECT_EQ(f.window->toast_text(), expected);
    EXPECT_EQ(shown, c.download_fails ? std::vector<std::string>{} : std::vector<std::string>{"r.pdf"});
  }
}

// "Открыть в программе" hands the last photo over as a picture, whatever its address ends in;
// only a failure is told.
TEST(MediaWiring, PhotoOpensExternallyAsAPicture) {
  struct Case {
    std::string path;
    zz::platform::OpenResult result;
    std::string extension;  // of the file handed over
    std::string toast;
  };
  const std::vector<Case> cases{
      {"/uploads/p.png", zz::platform::OpenResult::opened, ".png", ""},
      {"/uploads/photo.jpg.exe", zz::platform::OpenResult::opened, ".jpg", ""},
      {"/uploads/noext", zz::platform::OpenResult::opened, ".jpg", ""},
      {"/uploads/p.webp", zz::platform::OpenResult::no_program, ".webp", "Не удалось открыть фото в программе"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TempDir dir;
    zz::test::ShellFixture f;
    std::vector<fs::path> opened;
    f.on_state([&](AppState& s) {
      install_local_media(s, std::make_shared<RecordingStore>());
      zz::shell::AttachmentPlaces places;
      places.cache_dir = dir.path;
      places.downloads_dir = dir.path;
      places.download = [](std::string_view, const fs::path& target, std::uint64_t) -> zz::api::ApiResult<std::uint64_t> {
        std::ofstream(target) << "image";
        return std::uint64_t(5);
      };
      places.desktop.open = [&](const fs::path& p) {
        opened.push_back(p);
        return c.result;
      };
      places.desktop.show_in_folder = [](const fs::path&) {};
      s.media->transfers().set_places(places);
      s.media->viewer().open_externally();  // nothing opened yet: nothing happens
      s.media->viewer().open(*zz::media::absolute_file_url(c.path, s.media->pictures().host()));
      // Closed again, the viewer still knows the photo last opened.
      s.media->viewer().close();
      s.media->viewer().open_externally();
    });
    finish_workers(f);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].extension(), c.extension);
    EXPECT_EQ(f.window->toast_text(), c.toast);
  }
}

// A paste offers copied files, or the clipboard's picture as a PNG file; text is left to the
// field, even beside a picture. A copied folder, pipe or device is not offered but told, as
// the file dialog's choice of one is, and the files beside it are offered.
TEST(MediaWiring, PasteOffersFilesOrThePicture) {
  struct Case {
    const char* name;
    bool chat_open;
    zz::media::ClipboardContent content;
    bool picture_saves;
    bool taken;
    std::string question;
    std::vector<std::string> files;  // "PNG" stands for the written picture
    std::string toast{};
  };
  const std::string folder_toast = "Файл не отправлен: не удалось прочитать файл (это папка, а не файл)";
  const std::string other_toast = "Файл не отправлен: не удалось прочитать файл (это не обычный файл)";
  const std::vector<Case> cases{
      {"two files",
       true,
       {{"/home/u/a.pdf", "/home/u/b.txt"}, true, true},
       true,
       true,
       "Отправить 2 файл(ов) из буфера обмена в «Команда»?",
       {"/home/u/a.pdf", "/home/u/b.txt"}},
      {"one file",
       true,
       {{"/home/u/отчёт.pdf"}, false, false},
       true,
       true,
       "Отправить «отчёт.pdf» из буфера обмена в «Команда»?",
       {"/home/u/отчёт.pdf"}},
      {"picture", true, {{}, false, true}, true, true, "Отправить изображение из буфера обмена в «Команда»?", {"PNG"}},
      {"text beside a picture", true, {{}, true, true}, true, false, "", {}},
      {"text", true, {{}, true, false}, true, false, "", {}},
      {"picture not written", true, {{}, false, true}, false, false, "", {}},
      {"no open chat", false, {{"/home/u/a.pdf"}, false, false}, true, false, "", {}},
      {"a folder", true, {{}, false, true, {{"/home/u/Документы", EISDIR}}}, true, true, "", {}, folder_toast},
      {"a pipe beside a file",
       true,
       {{"/home/u/a.pdf"}, false, false, {{"/home/u/pipe", ENODEV}}},
       true,
       true,
       "Отправить «a.pdf» из буфера обмена в «Команда»?",
       {"/home/u/a.pdf"},
       other_toast},
      {"a link to /dev/null",
       true,
       {{}, false, false, {{"/home/u/null.png", ENODEV}}},
       true,
       true,
       "",
       {},
       other_toast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    zz::test::ShellFixture f;
    std::vector<fs::path> written;
    zz::shell::ClipboardReader reader;
    reader.content = [&] { return c.content; };
    reader.save_picture_png = [&](const fs::path& target) {
      written.push_back(target);
      return c.picture_saves;
    };
    reader.picture_dir = [&] { return dir.path; };
    reader.now_ms = [] { return std::uint64_t(1765700000123); };
    f.on_state([&](AppState& s) {
      if (c.chat_open) open_chat(s, "c7", "Команда");
      EXPECT_EQ(zz::shell::paste_from_clipboard(s, reader), c.taken);
      EXPECT_EQ(f.window->confirm_text(), c.question);
      EXPECT_EQ(f.window->toast_text(), c.toast);
      std::vector<std::string> expected = c.files;
      for (std::string& e : expected)
        if (e == "PNG") e = (dir.path / "duvuvura-clipboard-1765700000123.png").string();
      EXPECT_EQ(s.pending_files, expected);
    });
    const bool picture_tried = c.chat_open && c.content.files.empty() && c.content.unreadable.empty() &&
                               !c.content.has_text && c.content.has_image;
    EXPECT_EQ(written.size(), picture_tried ? 1u : 0u);
  }
}

// The chat header and the own avatar carry image-store keys: the letter until the picture
// is decoded, then its key. The contact list is not rebuilt for pictures it does not show.
TEST(MediaWiring, AvatarsShowTheirPictureKeysAndListsRefreshOnlyForTheirOwn) {
  zz::test::ShellFixture f;
  auto store = std::make_shared<RecordingStore>();
  f.api->reply("GET /auth/me", zz::account::Json{{"_id", "u1"}, {"name", "Я"}, {"avatar", "/uploads/me.png"}});
  f.on_state([&](AppState& s) {
    install_local_media(s, store);
    zz::model::ChatEntry chat;
    chat.id = "c7";
    chat.title = "Команда";
    chat.avatar = "/uploads/c7.png";
    s.chats.put_first(chat);
    s.messages->open_chat("c7");
    s.account->profile().load_own_profile();
  });
  f.loop->run_posted();
  f.on_state([&](AppState& s) {
    ASSERT_EQ(s.account->state().own_avatar_url, "/uploads/me.png");
    const std::string host = s.media->pictures().host();
    const auto key = [&](const char* path) {
      return zz::media::image_cache_key(*zz::media::absolute_file_url(path, host), zz::media::ImageVariant::Avatar);
    };
    const zz::media::DecodedImage pixel{1, 1, {0, 0, 0, 255}};

    zz::shell::refresh_chat_header_avatar(s);
    EXPECT_FALSE(f.window->chat_avatar_shown());
    EXPECT_EQ(f.window->chat_avatar_image(), "");
    EXPECT_FALSE(f.window->own_avatar_shown());

    const std::size_t contact_sets = f.window->times_set("contact_model");
    s.media->pictures().apply_loaded_image(key("/uploads/c7.png"), pixel);
    EXPECT_EQ(f.window->chat_avatar_image(), key("/uploads/c7.png"));
    EXPECT_TRUE(f.window->chat_avatar_shown());
    EXPECT_FALSE(f.window->own_avatar_shown());
    EXPECT_EQ(f.window->times_set("contact_model"), contact_sets);

    s.media->pictures().apply_loaded_image(key("/uploads/me.png"), pixel);
    EXPECT_EQ(f.window->own_avatar_image(), key("/uploads/me.png"));
    EXPECT_TRUE(f.window->own_avatar_shown());
    EXPECT_EQ(f.window->times_set("contact_model"), contact_sets);

  });
}

// A pasted picture's file goes when its offer is cancelled; a dropped file of the user's own
// never does.
TEST(MediaWiring, CancelledPasteRemovesItsPictureOnly) {
  TempDir dir;
  zz::test::ShellFixture f;
  const fs::path own = dir.path / "duvuvura-clipboard-1.png";  // the user's file, named alike
  std::ofstream(own) << "mine";
  zz::shell::ClipboardReader reader;
  reader.content = [] { return zz::media::ClipboardContent{{}, false, true}; };
  reader.save_picture_png = [](const fs::path& target) { return static_cast<bool>(std::ofstream(target) << "png"); };
  reader.picture_dir = [&] { return dir.path; };
  reader.now_ms = [] { return std::uint64_t(2); };
  const fs::path pasted = dir.path / "duvuvura-clipboard-2.png";
  f.on_state([&](AppState& s) {
    install_local_media(s, std::make_shared<RecordingStore>());
    open_chat(s, "c7", "Команда");
    ASSERT_TRUE(zz::shell::paste_from_clipboard(s, reader));
    EXPECT_TRUE(fs::exists(pasted));
    zz::shell::on_confirm_dialog_result(s, false);
    EXPECT_FALSE(fs::exists(pasted));

    zz::shell::files_dropped(s, {own});
    zz::shell::on_confirm_dialog_result(s, false);
    EXPECT_TRUE(fs::exists(own));
  });
}

// What an earlier run left in the private temporary folder (voice notes and pasted pictures
// it did not get to remove) goes at start-up; anything else there stays.
TEST(MediaWiring, TemporaryLeftoversGoAtStartUp) {
  TempDir runtime;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept_env = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
  const fs::path folder = runtime.path / "DuvuvuraZazi";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  for (const char* name : {"duvuvura-clipboard-1700000000000.png", "voice_1700000000001.wav", "notes.txt",
                           "duvuvura-clipboard-2.jpg"})
    std::ofstream(folder / name) << "x";
  zz::shell::remove_temporary_leftovers();
  for (int i = 0; i < 500 && zz::platform::running_workers() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"notes.txt", "duvuvura-clipboard-2.jpg"}));
  if (old) {
    ::setenv("XDG_RUNTIME_DIR", kept_env.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

// The contact list takes a contact's picture once it is decoded: the row showing it gets the
// picture's key, the others keep their letters, and a picture no contact shows rebuilds
// nothing.
TEST(MediaWiring, ContactRowsTakeTheirOwnPictureOnly) {
  zz::test::ShellFixture f;
  auto store = std::make_shared<RecordingStore>();
  f.api->reply("GET /contacts",
               zz::account::Json::array({{{"_id", "u2"}, {"name", "Вера"}, {"avatar", "/uploads/vera.png"}},
                                         {{"_id", "u3"}, {"name", "Борис"}, {"avatar", "/uploads/boris.png"}},
                                         {{"_id", "u4"}, {"name", "Анна"}}}));
  f.on_state([&](AppState& s) {
    install_local_media(s, store);
    zz::store::Session session;
    session.user_id = "u1";
    session.access_token = "t";
    s.session = session;
    zz::socket::begin_socket_generation(s.socket_generations);
    s.chat_list->load_contacts();
  });
  f.loop->run_posted();
  f.on_state([&](AppState& s) {
    ASSERT_EQ(s.chat_list->contacts().size(), 3u);
    const std::string host = s.media->pictures().host();
    const auto key = [&](const char* path) {
      return zz::media::image_cache_key(*zz::media::absolute_file_url(path, host), zz::media::ImageVariant::Avatar);
    };
    const auto avatar_of = [&](const std::string& id) {
      for (const auto& row : f.window->contact_model())
        if (row.id == id) return row.avatar;
      return std::string("(no row)");
    };
    // Asked once by the first build: the loads have started, nothing is decoded yet.
    s.chat_list->refresh_contacts_view();
    EXPECT_EQ(avatar_of("u2"), "");
    EXPECT_EQ(avatar_of("u3"), "");
    const zz::media::DecodedImage pixel{1, 1, {0, 0, 0, 255}};

    std::size_t sets = f.window->times_set("contact_model");
    s.media->pictures().apply_loaded_image(key("/uploads/vera.png"), pixel);
    EXPECT_EQ(f.window->times_set("contact_model"), sets + 1);
    EXPECT_EQ(avatar_of("u2"), key("/uploads/vera.png"));
    EXPECT_EQ(avatar_of("u3"), "");
    EXPECT_EQ(avatar_of("u4"), "");

    sets = f.window->times_set("contact_model");
    s.media->pictures().apply_loaded_image(key("/uploads/someone-else.png"), pixel);
    EXPECT_EQ(f.window->times_set("contact_model"), sets);
    EXPECT_EQ(avatar_of("u3"), "");
  });
}

}  // namespace
