#pragma once

// Files offered for sending by a paste or a drop, and photos picked for an avatar: the
// question asked, which clipboard content wins, and the checks of a picked photo.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/images.h"

namespace zz::media {

inline constexpr const char* kFromClipboard = "из буфера обмена";
inline constexpr const char* kByDrop = "перетаскиванием";

// "Отправить 3 файл(ов) {source} в «{title}»?", or for one file "Отправить «name» …" —
// "изображение" in place of the name for a pasted picture.
std::string send_files_question(const std::vector<std::string>& paths, std::string_view source, std::string_view title);

// A copied item that is no file to send, and why (an errno: EISDIR, ENODEV, ENOENT, ...).
struct UnreadableFile {
  std::string path;
  int error = 0;
};
// What a paste offers, as the clipboard holds it.
struct ClipboardContent {
  std::vector<std::string> files;  // local files only
  bool has_text = false;
  bool has_image = false;
  std::vector<UnreadableFile> unreadable{};  // local items that are no regular file
};
enum class PasteChoice { files, text, picture, nothing };
// Files first (those that are none among them too: they are told); then text wins over a
// picture (a browser copies both); then the picture.
PasteChoice paste_choice(const ClipboardContent& content);

// A picture without a real alpha channel comes with every alpha 0: make it opaque.
void make_opaque_if_invisible(DecodedImage& image);

// "duvuvura-clipboard-{ms}.png" in the private temporary folder.
std::filesystem::path pasted_picture_path(const std::filesystem::path& private_dir, std::uint64_t now_ms);
// Removes the pasted pictures an earlier run left in `dir` (it ended before their offer was
// answered or their upload ended). Other files stay.
void remove_leftover_pasted_pictures(const std::filesystem::path& dir);

inline constexpr std::uint64_t kAvatarFileLimit = 15'728'640;
// The toast refusing a picked photo, nothing when it may be uploaded. A group photo has no
// size limit; `size` is nothing when it could not be read.
std::optional<std::string> avatar_pick_problem(std::string_view file_name, std::optional<std::uint64_t> size,
                                               bool group_photo);

}  // namespace zz::media
