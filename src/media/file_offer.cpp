/*
 * Decides what a paste or drop offers, words the Russian question or refusal, and repairs pasted
 * pictures. Temporary pictures are tied together by one file name prefix: pasted_picture_path
 * writes it, send_files_question recognises it to hide the generated name, and
 * remove_leftover_pasted_pictures deletes by it, so the literals must change together.
 */
#include "media/file_offer.h"

#include "platform/folders.h"
#include "desktop_files/desktop_files.h"

namespace zz::media {

std::string send_files_question(const std::vector<std::string>& paths, std::string_view source, std::string_view title) {
  std::string q = "Отправить ";
  if (paths.size() != 1) {
    q += std::to_string(paths.size()) + " файл(ов)";
  } else {
    const std::string name = std::filesystem::path(paths[0]).filename().string();
    q += name.starts_with("duvuvura-clipboard-") ? std::string("изображение") : "«" + name + "»";
  }
  q += " ";
  q += source;
  q += " в «";
  q += title;
  q += "»?";
  return q;
}

PasteChoice paste_choice(const ClipboardContent& content) {
  if (!content.files.empty() || !content.unreadable.empty()) return PasteChoice::files;
  if (content.has_text) return PasteChoice::text;
  if (content.has_image) return PasteChoice::picture;
  return PasteChoice::nothing;
}

void make_opaque_if_invisible(DecodedImage& image) {
  // One non-zero alpha byte anywhere leaves the picture untouched, so real transparency survives;
  // the second pass runs only when all of them are 0.
  for (std::size_t i = 3; i < image.pixels.size(); i += 4)
    if (image.pixels[i] != 0) return;
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
}

std::filesystem::path pasted_picture_path(const std::filesystem::path& private_dir, std::uint64_t now_ms) {
  return private_dir / ("duvuvura-clipboard-" + std::to_string(now_ms) + ".png");
}

void remove_leftover_pasted_pictures(const std::filesystem::path& dir) {
  platform::remove_files_named(dir, "duvuvura-clipboard-", ".png");
}

std::optional<std::string> avatar_pick_problem(std::string_view file_name, std::optional<std::uint64_t> size,
                                               bool group_photo) {
  if (!desktop_files::mime_type_for(file_name).starts_with("image/")) return "Выберите фото: JPG, PNG, WEBP или GIF";
  // The limit is 15 × 1024 × 1024 bytes and a file of exactly that size passes. An unknown or zero
  // size gets the same refusal as one too large.
  if (!group_photo && (!size || *size == 0 || *size > kAvatarFileLimit)) return "Фото должно быть не больше 15 МБ";
  return std::nullopt;
}

}  // namespace zz::media
