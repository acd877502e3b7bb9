// Offers of files to send (paste, drop) and the checks of a photo picked for an avatar.

#include <gtest/gtest.h>

#include <cerrno>

#include "media/file_offer.h"

namespace zz::media {
namespace {

// The number of paths picks the wording: exactly one names the file by the last part of its path,
// so "/home/u/отчёт.pdf" is asked about as «отчёт.pdf», while two or none give a count. The one
// exception is a picture saved from the clipboard, recognised by its path, whose made-up name
// would tell the user nothing.
TEST(FileOffer, Questions) {
  struct Case {
    std::vector<std::string> paths;
    const char* source;
    const char* title;
    const char* question;
  };
  const Case cases[] = {
      {{"/home/u/a.txt", "/home/u/b.pdf"}, kByDrop, "Друзья", "Отправить 2 файл(ов) перетаскиванием в «Друзья»?"},
      {{}, kByDrop, "", "Отправить 0 файл(ов) перетаскиванием в «»?"},
      {{"/home/u/отчёт.pdf"}, kFromClipboard, "Анна", "Отправить «отчёт.pdf» из буфера обмена в «Анна»?"},
      {{"/run/user/1000/DuvuvuraZazi/duvuvura-clipboard-17.png"}, kFromClipboard, "Анна",
       "Отправить изображение из буфера обмена в «Анна»?"},
  };
  for (const auto& c : cases) EXPECT_EQ(send_files_question(c.paths, c.source, c.title), c.question);
}

// Clipboards often hold several forms of one copy, so the cases fix a precedence: files, then
// text, then picture. The two flags tell that text and a picture are there, in that order.
TEST(FileOffer, PasteOrder) {
  struct Case {
    ClipboardContent content;
    PasteChoice choice;
  };
  const Case cases[] = {
      {{{"/a.png"}, true, true}, PasteChoice::files},
      // Copied items that are no file to send are told, before the text or the picture.
      {{{}, true, true, {{"/home/u/Документы", EISDIR}}}, PasteChoice::files},
      {{{}, true, true}, PasteChoice::text},
      {{{}, false, true}, PasteChoice::picture},
      {{{}, false, false}, PasteChoice::nothing},
  };
  for (const auto& c : cases) EXPECT_EQ(paste_choice(c.content), c.choice);
}

// Alpha is the fourth byte of each pixel. It is raised to 255 only if it is 0 in the whole
// picture; a single 9 in the second pixel is enough to keep the 0 of the first.
TEST(FileOffer, InvisiblePicturesBecomeOpaqueOthersKeepTheirAlpha) {
  DecodedImage invisible{2, 1, {1, 2, 3, 0, 4, 5, 6, 0}};
  make_opaque_if_invisible(invisible);
  EXPECT_EQ(invisible.pixels, (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
  DecodedImage partly{2, 1, {1, 2, 3, 0, 4, 5, 6, 9}};
  make_opaque_if_invisible(partly);
  EXPECT_EQ(partly.pixels[3], 0);
  EXPECT_EQ(pasted_picture_path("/p", 42), std::filesystem::path("/p/duvuvura-clipboard-42.png"));
}

// The limit is inclusive and binds only when the group flag is off: a group photo of four times
// the limit passes. The extension is checked either way, ignoring case. A size of zero or an
// unknown size is refused with the message about size.
TEST(FileOffer, AvatarPickChecks) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> size;
    bool group;
    std::optional<std::string> problem;
  };
  const std::string kind = "Выберите фото: JPG, PNG, WEBP или GIF", big = "Фото должно быть не больше 15 МБ";
  const Case cases[] = {
      {"me.jpg", 1000, false, std::nullopt},  {"me.PNG", kAvatarFileLimit, false, std::nullopt},
      {"me.webp", kAvatarFileLimit + 1, false, big}, {"me.gif", 0, false, big},
      {"me.gif", std::nullopt, false, big},   {"group.png", kAvatarFileLimit * 4, true, std::nullopt},
      {"doc.pdf", 10, false, kind},           {"script.sh", 10, true, kind},
  };
  for (const auto& c : cases) EXPECT_EQ(avatar_pick_problem(c.name, c.size, c.group), c.problem) << c.name;
}

}  // namespace
}  // namespace zz::media
