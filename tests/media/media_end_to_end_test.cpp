// Files and photos end to end: sent to a chat through the real client against the service
// double, then opened from their messages — the file downloaded, saved and handed to the
// desktop (recorded), the photo loaded in its largest size into the viewer.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "api/api_client.h"
#include "desktop_files/desktop_files.h"
#include "media/file_offer.h"
#include "media/file_urls.h"
#include "messages/client_messages_api.h"
#include "shell/confirmation.h"
#include "shell/features.h"
#include "shell/media_wiring.h"
#include "shell/messages_media.h"
#include "shell/messages_wiring.h"
#include "shell/shell_fakes.h"
#include "shell/window_helpers.h"
#include "support/service_double.h"

namespace {

using namespace std::chrono_literals;
using zz::shell::AppState;
namespace fs = std::filesystem;

constexpr const char* kChat = "6650b0000000000000000009";
// The first bytes of every PNG file.
constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

struct Store : zz::media::PictureStore {
  std::vector<std::string> keys;
  void put(const std::string& key, const zz::media::DecodedImage&) override { keys.push_back(key); }
};

// Holds the picture decoder while it is set, so that a test can let a decode go on after its
// fixture is gone; counts the decodes held and those of them that have returned.
struct DecodeHold {
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  int held = 0;
  int returned = 0;

  void set(bool on) {
    {
      std::lock_guard lock(mutex);
      holding = on;
    }
    changed.notify_all();
  }
  // The decoder's way in: true when it was held.
  bool enter() {
    std::unique_lock lock(mutex);
    if (!holding) return false;
    ++held;
    changed.notify_all();
    changed.wait(lock, [this] { return !holding; });
    return true;
  }
  void leave(bool was_held) {
    if (!was_held) return;
    {
      std::lock_guard lock(mutex);
      ++returned;
    }
    changed.notify_all();
  }
  bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 10000ms) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, done);
  }
};

// What the stand-ins for the desktop and the picture decoder record. They share it rather than
// reach into the fixture: the picture loader lets a worker still decoding go on a while after
// the program's state is taken away, and so past the end of the test.
struct Recorded {
  std::mutex mutex;
  std::vector<fs::path> opened;
  std::vector<fs::path> shown_in_folder;
  std::vector<std::string> decoded;  // the bytes the picture decoder was given, by variant
  DecodeHold hold;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct MediaEndToEnd : zz::test::ShellFixture {
  std::unique_ptr<zz::test::ServiceDouble> service;
  std::shared_ptr<zz::api::ApiClient> client;
  std::shared_ptr<Store> store = std::make_shared<Store>();
  fs::path dir;
  std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();

  bool start() {
    char dir_name[] = "/tmp/zz_media_e2e_XXXXXX";
    if (!::mkdtemp(dir_name)) return false;
    dir = dir_name;
    service = zz::test::ServiceDouble::start();
    if (!service) return false;
    if (service->control("/__control/messages/seed").status != 200) return false;
    auto tokens = service->control("/__control/issue-tokens", {{"email", "demo@zazi.test"}});
    if (tokens.status != 200) return false;
    const std::string token = tokens.body.value("accessToken", "");
    zz::api::ApiClientOptions options;
    options.host = service->host();
    options.agent.extra_ca_file = service->ca_file();
    client = std::make_shared<zz::api::ApiClient>(std::string(64, 'a'), "Test PC", options);
    zz::api::set_api_tokens(*client, token, std::nullopt);
    on_state([&](AppState& s) {
      s.api_client = client;
      zz::shell::install_messages(s, std::make_shared<zz::messages::ClientMessagesApi>(client),
                                  zz::shell::messages_threads());
      // A picture "decodes" when its bytes are a PNG's; the bytes are kept to compare.
      zz::shell::install_media(s, store, [rec = recorded](const std::string& bytes, zz::media::ImageVariant) {
        const bool held = rec->hold.enter();
        std::optional<zz::media::DecodedImage> image;
        if (bytes.starts_with(kPngSignature)) image = zz::media::DecodedImage{1, 1, {9, 9, 9, 255}};
        {
          std::lock_guard lock(rec->mutex);
          rec->decoded.push_back(bytes);
        }
        rec->hold.leave(held);
        return image;
      });
      zz::shell::AttachmentPlaces places;
      places.cache_dir = dir / "cache";
      places.downloads_dir = dir / "downloads";
      fs::create_directories(places.cache_dir);
      fs::create_directories(places.downloads_dir);
      places.desktop.open = [rec = recorded](const fs::path& p) {
        std::lock_guard lock(rec->mutex);
        rec->opened.push_back(p);
        return zz::platform::OpenResult::opened;
      };
      places.desktop.show_in_folder = [rec = recorded](const fs::path& p) {
        std::lock_guard lock(rec->mutex);
        rec->shown_in_folder.push_back(p);
      };
      s.media->transfers().set_places(places);
      zz::messages::MessagesMedia lent = zz::shell::messages_media(s);
      lent.mime_type = [](const std::string& name) { return zz::desktop_files::mime_type_for(name); };
      s.messages->set_media(lent);
      zz::store::Session session;
      session.user_id = tokens.body["user"].value("_id", "");
      session.access_token = token;
      s.session = session;
      s.window_shown = true;
      zz::model::ChatEntry chat;
      chat.id = kChat;
      chat.title = "Анна Смирнова";
      chat.kind = "private";
      s.chats.replace_all({chat});
    });
    window->active = true;
    return true;
  }
  ~MediaEndToEnd() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }

  bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 10000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      loop->advance(20ms);
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // Sends a local file to the chat and waits for its confirmed message: its id.
  std::string send(const fs::path& path, const std::string& kind) {
    const std::size_t before = window->message_model().size();
    on_state([&](AppState& s) { s.messages->send_file_to_chat(path.string(), kChat); });
    std::string id;
    pump([&] {
      auto rows = window->message_model();
      if (rows.size() <= before) return false;
      const auto& last = rows.back();
      if (last.kind != kind || last.sending || last.id.rfind("local:", 0) == 0) return false;
      id = last.id;
      return true;
    });
    return id;
  }
  std::vector<fs::path> opened_files() {
    std::lock_guard lock(recorded->mutex);
    return recorded->opened;
  }
};

TEST(MediaEndToEnd, SentFileAndPhotoOpenFromTheirMessages) {
  MediaEndToEnd f;
  ASSERT_TRUE(f.start());
  f.on_state([](AppState& s) { s.messages->open_chat(kChat); });
  ASSERT_TRUE(f.pump([&] { return !f.window->message_model().empty(); }));

  // A PDF: sent as a file; a click downloads it, saves it under its name and opens it.
  const fs::path pdf = f.dir / "отчёт.pdf";
  const std::string pdf_bytes = "%PDF-1.4\n% end to end\n";
  std::ofstream(pdf, std::ios::binary) << pdf_bytes;
  const std::string file_id = f.send(pdf, "file");
  ASSERT_FALSE(file_id.empty());
  f.on_state([&](AppState& s) { s.messages->on_attachment_open(file_id); });
  EXPECT_EQ(f.window->toast_text(), "Скачивание «отчёт.pdf»…");
  ASSERT_TRUE(f.pump([&] { return !f.opened_files().empty(); }));
  const fs::path saved = f.dir / "downloads" / "отчёт.pdf";
  EXPECT_EQ(f.opened_files(), std::vector<fs::path>{saved});
  EXPECT_EQ(read_file(saved), pdf_bytes);
  ASSERT_TRUE(f.pump([&] { return f.window->toast_text() == "Сохранено: " + saved.string(); }));

  // A photo: sent as an image; a click opens the viewer, which shows its largest picture
  // made from the bytes that were sent.
  const fs::path png = f.dir / "снимок.png";
  const std::string png_bytes = std::string(kPngSignature) + "not a real picture after the signature";
  std::ofstream(png, std::ios::binary) << png_bytes;
  const std::string photo_id = f.send(png, "image");
  ASSERT_FALSE(photo_id.empty());
  std::string full_key;
  f.on_state([&](AppState& s) {
    s.messages->on_attachment_open(photo_id);
    ASSERT_TRUE(s.media->viewer().url().has_value());
    full_key = zz::media::image_cache_key(*s.media->viewer().url(), zz::media::ImageVariant::Full);
  });
  EXPECT_TRUE(f.window->media_viewer_open());
  ASSERT_TRUE(f.pump([&] { return f.window->viewer_image() == full_key; }));
  EXPECT_FALSE(f.window->viewer_loading());
  {
    std::lock_guard lock(f.recorded->mutex);
    EXPECT_NE(std::find(f.recorded->decoded.begin(), f.recorded->decoded.end(), png_bytes), f.recorded->decoded.end());
  }

  // "Открыть в программе" hands the cached photo to the desktop as a PNG.
  f.on_state([](AppState& s) { s.messages->on_photo_open_externally(); });
  ASSERT_TRUE(f.pump([&] { return f.opened_files().size() == 2; }));
  EXPECT_EQ(f.opened_files()[1].extension(), ".png");
  EXPECT_EQ(read_file(f.opened_files()[1]), png_bytes);

  f.on_state([](AppState& s) { s.messages->on_media_viewer_close(); });
  EXPECT_FALSE(f.window->media_viewer_open());
  EXPECT_EQ(f.window->viewer_image(), "");
}

// The toasts written so far that begin with `prefix`.
std::size_t toasts_starting(const zz::window::RecordingRootView& window, const std::string& prefix) {
  std::size_t n = 0;
  for (const auto& call : window.calls())
    if (call.property == "toast_text" && call.value.rfind('"' + prefix, 0) == 0) ++n;
  return n;
}

// The message menu's save tells once that it began, then where the file went, and shows it in
// its folder.
TEST(MediaEndToEnd, MenuSaveTellsOnceAndShowsTheFileInItsFolder) {
  MediaEndToEnd f;
  ASSERT_TRUE(f.start());
  f.on_state([](AppState& s) { s.messages->open_chat(kChat); });
  ASSERT_TRUE(f.pump([&] { return !f.window->message_model().empty(); }));
  const fs::path pdf = f.dir / "счёт.pdf";
  std::ofstream(pdf, std::ios::binary) << "%PDF-1.4\n% saved from the menu\n";
  const std::string id = f.send(pdf, "file");
  ASSERT_FALSE(id.empty());

  f.window->clear_calls();
  f.on_state([&](AppState& s) { s.messages->on_message_menu_action(id, "save"); });
  const fs::path saved = f.dir / "downloads" / "счёт.pdf";
  ASSERT_TRUE(f.pump([&] { return f.window->toast_text() == "Сохранено: " + saved.string(); }))
      << f.window->toast_text();
  EXPECT_EQ(toasts_starting(*f.window, "Сохранение «счёт.pdf»…"), 1u);
  EXPECT_EQ(toasts_starting(*f.window, "Сохранение"), 1u);
  EXPECT_EQ(read_file(saved), read_file(pdf));
  std::lock_guard lock(f.recorded->mutex);
  EXPECT_EQ(f.recorded->shown_in_folder, std::vector<fs::path>{saved});
  EXPECT_TRUE(f.recorded->opened.empty());
}

// A pasted picture is a file of the program's own in its private temporary folder: sent, it
// is gone once its upload has ended.
TEST(MediaEndToEnd, PastedPictureIsRemovedAfterItsUpload) {
  MediaEndToEnd f;
  ASSERT_TRUE(f.start());
  const fs::path temporary = f.dir / "private";
  fs::create_directories(temporary);
  f.on_state([&](AppState& s) {
    zz::messages::MessagesVoice voice;
    voice.temp_dir = [temporary] { return fs::path(temporary); };
    s.messages->set_voice(voice);
    s.open_chat_view->open_chat(kChat);
  });
  ASSERT_TRUE(f.pump([&] { return !f.window->message_model().empty(); }));
  const std::size_t before = f.window->message_model().size();

  const std::string png_bytes = std::string(kPngSignature) + "pasted picture";
  zz::shell::ClipboardReader reader;
  reader.content = [] { return zz::media::ClipboardContent{{}, false, true}; };
  reader.save_picture_png = [&](const fs::path& target) {
    return static_cast<bool>(std::ofstream(target, std::ios::binary) << png_bytes);
  };
  reader.picture_dir = [temporary] { return fs::path(temporary); };
  reader.now_ms = [] { return std::uint64_t(1700000000000); };
  const fs::path pasted = temporary / "duvuvura-clipboard-1700000000000.png";
  f.on_state([&](AppState& s) {
    ASSERT_TRUE(zz::shell::paste_from_clipboard(s, reader))
        << zz::shell::open_chat_id(s).value_or("(none)") << " " << f.window->toast_text();
    EXPECT_TRUE(fs::exists(pasted));
    zz::shell::on_confirm_dialog_result(s, true);
  });
  ASSERT_TRUE(f.pump([&] {
    const auto rows = f.window->message_model();
    return rows.size() > before && rows.back().kind == "image" && rows.back().id.rfind("local:", 0) != 0;
  })) << f.window->toast_text();
  EXPECT_FALSE(fs::exists(pasted));
}

// The picture loader lets a worker still decoding go a while after the program's state is
// taken away, as at the end of a test: that decode reaches nothing of the test that has ended.
TEST(MediaEndToEnd, ADecodeThatOutlivesTheTestReachesNothingOfIt) {
  auto f = std::make_unique<MediaEndToEnd>();
  ASSERT_TRUE(f->start());
  f->on_state([](AppState& s) { s.messages->open_chat(kChat); });
  ASSERT_TRUE(f->pump([&] { return !f->window->message_model().empty(); }));
  const fs::path png = f->dir / "поздний.png";
  const std::string png_bytes = std::string(kPngSignature) + "decoded after the end";
  std::ofstream(png, std::ios::binary) << png_bytes;
  const std::shared_ptr<Recorded> rec = f->recorded;
  DecodeHold& hold = rec->hold;
  hold.set(true);
  ASSERT_FALSE(f->send(png, "image").empty());
  ASSERT_TRUE(hold.wait_for([&] { return hold.held == 1; }));

  f.reset();
  hold.set(false);
  ASSERT_TRUE(hold.wait_for([&] { return hold.returned == 1; }));
  std::lock_guard lock(rec->mutex);
  EXPECT_NE(std::find(rec->decoded.begin(), rec->decoded.end(), png_bytes), rec->decoded.end());
}

}  // namespace
