/*
 * Builds the clipboard functions the features call; they keep no data and ask the platform afresh
 * each time. Reading the content only describes the offer, and a picture is written when
 * save_picture_png gets its target.
 */
#include "app/desktop_clipboard.h"

#include <chrono>
#include <cstdint>

#include "platform/desktop_qt.h"
#include "recorder/voice_samples.h"

namespace zz::app {

std::function<bool(const std::string& text)> desktop_clipboard_writer() {
  return [](const std::string& text) { return platform::set_clipboard_text(text); };
}

shell::ClipboardReader desktop_clipboard_reader() {
  shell::ClipboardReader clipboard;
  clipboard.content = [] {
    const platform::ClipboardOffer offer = platform::clipboard_offer();
    media::ClipboardContent content;
    for (const auto& path : offer.files) content.files.push_back(path.string());
    content.has_text = offer.has_text;
    content.has_image = offer.has_image;
    // Unreadable files travel with their error beside the readable ones, so the paste can tell
    // them apart.
    for (const auto& [path, error] : offer.unreadable) content.unreadable.push_back({path.string(), error});
    return content;
  };
  clipboard.save_picture_png = [](const std::filesystem::path& target) {
    return platform::save_clipboard_picture_png(target);
  };
  clipboard.picture_dir = [] { return recorder::private_temp_dir(); };
  clipboard.now_ms = [] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    // A wall clock set before 1970 gives a negative count: cast directly, -1 would become
    // 18446744073709551615.
    return ms < 0 ? std::uint64_t(0) : static_cast<std::uint64_t>(ms);
  };
  return clipboard;
}

}  // namespace zz::app
