// Every kind of message, light and dark, at two list widths, saved under the test output
// folder for a look; each grab must show a real picture, not a blank window.

#include <QDir>
#include <QPainter>

#include "bubble_fixture.h"
#include "foundation/image_store.h"

namespace zz::test {
namespace {

// Draws pages of sample messages and grabs each one as an image. The test first puts pictures made
// by sample_picture into the shared ImageStore, under the same "shot:" keys that the rows from
// page name in their media fields. For each width it loads a column of MessageItem delegates, then
// passes each page through the fixture's rows_ model and grabs it in both themes. Two widths, four
// pages and two themes give 16 grabs. A key changed in one place must change in the other, or the
// row names a picture that the store does not hold.
QImage sample_picture(int w, int h, QColor a, QColor b) {
  QImage img(w, h, QImage::Format_ARGB32);
  // A QImage made from a size starts with undefined pixels, so the gradient fill below has to
  // cover the whole rectangle before anything else is drawn.
  QPainter p(&img);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, a);
  g.setColorAt(1, b);
  p.fillRect(img.rect(), g);
  p.setBrush(Qt::white);
  // Both radii come from the height, so the spot is round at any aspect ratio and looks oval if
  // the bubble stretches the picture. At 520 by 380 its centre is (364, 114) and its radius 45.6.
  p.drawEllipse(QPointF(w * 0.7, h * 0.3), h * 0.12, h * 0.12);
  return img;
}

// The demo chat's kinds, from others and from the user, in two pages.
QVariantList page(int n) {
  // The shares are given ready-made and must agree with the votes and with the summary of five
  // used below: 2 of 5 is 0.4 and 3 of 5 is 0.6. The long second label shows how an option wraps.
  const QVariantList options = {poll_option(QStringLiteral("Утром"), 2, 0.4, true),
                                poll_option(QStringLiteral("Вечером, после работы и ужина, когда все свободны"), 3, 0.6, false)};
  const QVariantList reactions = {reaction(QStringLiteral("👍"), 3, false), reaction(QStringLiteral("❤"), 12, true),
                                  reaction(QStringLiteral("😂"), 1, false)};
  // Text, pictures and stickers. Rows with has_media name a stored picture, while the outgoing
  // image and sticker leave it out and so show the unloaded state.
  if (n == 0)
    return {message_row({{"kind", "system"}, {"text", "Анна создала группу «Все виды сообщений»"}}),
            message_row({{"show_sender_avatar", true}, {"sender_name", "Анна"}, {"sender_letter", "А"},
                         {"text", "Привет! Это обычное сообщение."}, {"time_text", "10:01"}}),
            message_row({{"outgoing", true}, {"text", "Несколько строк:\nвторая\nтретья"}, {"read", true}, {"time_text", "10:02"}}),
            message_row({{"show_sender_avatar", true}, {"sender_name", "Борис"}, {"sender_letter", "Б"}, {"has_sender_avatar", true},
                         {"sender_avatar", "shot:avatar"},
                         {"text", "https://example.com/a/very/long/link/that/does/not/fit/on/one/line/at/all/anywhere"},
                         {"reactions", reactions}}),
            message_row({{"outgoing", true}, {"edited", true}, {"text", "Tom & Jerry <b>x</b>"}, {"time_text", "10:04"}}),
            message_row({{"outgoing", true}, {"sending", true}, {"id", "local:1"}, {"text", "отправляется"}}),
            message_row({{"sender_name", "Анна"}, {"kind", "image"}, {"media_width", 260}, {"media_height", 190},
                         {"has_media", true}, {"media", "shot:photo"}, {"text", "Фото с подписью"}}),
            message_row({{"outgoing", true}, {"kind", "image"}, {"media_width", 260}, {"media_height", 190}}),
            message_row({{"sender_name", "Анна"}, {"kind", "sticker"}, {"media_width", 160}, {"media_height", 160},
                         {"has_media", true}, {"media", "shot:sticker"}, {"highlighted", true}}),
            message_row({{"outgoing", true}, {"kind", "sticker"}, {"media_width", 160}, {"media_height", 160}})};
  // Video, round video and voice. The states differ on purpose: one item is downloading, one voice
  // message is playing at 0.45 and the other rests at 0.
  if (n == 1)
    return {message_row({{"sender_name", "Анна"}, {"kind", "video"}, {"media_width", 300}, {"media_height", 170}, {"voice_label", "1:05"}}),
            message_row({{"outgoing", true}, {"kind", "video_note"}, {"media_width", 200}, {"media_height", 200},
                         {"voice_label", "0:15"}, {"is_downloading", true}}),
            message_row({{"sender_name", "Анна"}, {"kind", "voice"}, {"voice_label", "0:03 / 0:07"}, {"voice_playing", true},
                         {"voice_progress", 0.45}}),
            message_row({{"outgoing", true}, {"kind", "voice"}, {"voice_label", "0:07"}, {"voice_progress", 0.0}})};
  // Files and polls, including a closed poll whose single option has no votes and a share of 0.
  if (n == 2)
    return {message_row({{"sender_name", "Анна"}, {"kind", "file"}, {"file_name", "отчёт за квартал.pdf"}, {"file_ext", "PDF"},
                         {"file_size", "1.2 МБ"}}),
            message_row({{"outgoing", true}, {"kind", "file"}, {"file_name", "Файл"}, {"file_ext", "FILE"}, {"is_downloading", true}}),
            message_row({{"sender_name", "Анна"}, {"kind", "poll"}, {"has_poll", true}, {"poll_question", "Когда встречаемся?"},
                         {"poll_summary", "5 голосов · можно несколько"}, {"poll_options", options}}),
            message_row({{"outgoing", true}, {"kind", "poll"}, {"has_poll", true}, {"poll_question", "Закрытый опрос"}, {"poll_closed", true},
                         {"poll_summary", "Пока никто не голосовал · опрос завершён"},
                         {"poll_options", QVariantList{poll_option(QStringLiteral("Да"), 0, 0, false)}}})};
  // Reached for any n other than 0, 1 or 2; the test uses 3. The poll here has no has_poll, so it
  // carries a kind_word like the location, the call and the checklist.
  return {message_row({{"sender_name", "Анна"}, {"kind", "location"}, {"kind_word", "Геопозиция"}, {"text", "Встречаемся здесь"}}),
          message_row({{"outgoing", true}, {"kind", "call_log"}, {"kind_word", "Звонок"}}),
          message_row({{"sender_name", "Анна"}, {"kind", "checklist"}, {"kind_word", "Список"}}),
          message_row({{"sender_name", "Анна"}, {"kind", "poll"}, {"kind_word", "Опрос"}}),
          message_row({{"sender_name", "Анна"}, {"forwarded_from", "Борис Пастернак"}, {"text", "Пересланное сообщение"}}),
          message_row({{"outgoing", true}, {"reply_author", "Анна"}, {"reply_to_id", "m1"},
                       {"reply_text", "Привет! Это обычное сообщение."}, {"text", "Ответ на него"}}),
          message_row({{"kind", "system"}, {"text", "Борис закрепил сообщение"}})};
}

class BubbleScreenshots : public BubbleUi {};

TEST_F(BubbleScreenshots, EveryKindLightAndDark) {
  auto& store = zz::ui::ImageStore::instance();
  // Exactly twice the 260 by 190 that the photo row asks for, so scaling it down keeps the
  // proportions.
  store.put(QStringLiteral("shot:photo"), sample_picture(520, 380, QColor("#3A7BD5"), QColor("#00D2FF")));
  store.put(QStringLiteral("shot:sticker"), sample_picture(160, 160, QColor("#F7971E"), QColor("#FFD200")));
  store.put(QStringLiteral("shot:avatar"), sample_picture(64, 64, QColor("#8E2DE2"), QColor("#4A00E0")));
  for (int width : {500, 900}) {
    load(R"(
import Zazi.Bubble
Rectangle {
    property var rows: null
    color: ThemeColors.background
    Column {
        width: parent.width
        Repeater {
            model: parent.parent.rows
            MessageItem { width: parent.width }
        }
    }
})",
         QSize(width, 1500));
    for (int n = 0; n < 4; ++n) {
      QVector<QVariantMap> rows;
      for (const QVariant& r : page(n)) rows.append(r.toMap());
      // The model object stays the same for every page, so from the second page on it is this
      // reset, not the property assignment below, that brings in the new content.
      rows_.reset_rows(rows);
      ui().root()->setProperty("rows", QVariant::fromValue(static_cast<QObject*>(&rows_)));
      for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(std::string(theme) + " page " + std::to_string(n) + " width " + std::to_string(width));
        ASSERT_TRUE(zz::ui::ThemeColors::instance()->applyTheme(QString::fromLatin1(theme)));
        settle();
        settle();
        // Page, theme and width all go into the name, for example bubble_0_light_500, so no grab
        // overwrites another from this run.
        const QImage shot = ui().screenshot(QStringLiteral("bubble_%1_%2_%3").arg(n).arg(theme).arg(width));
        ASSERT_FALSE(shot.isNull());
        // A blank window has a single colour, while smoothed text and the gradients bring many
        // shades; 32 is the least that counts as a drawn page.
        EXPECT_GE(distinct_colours(shot), 32);
      }
    }
  }
  for (const char* key : {"shot:photo", "shot:sticker", "shot:avatar"}) store.remove(QString::fromLatin1(key));
}

}  // namespace
}  // namespace zz::test
