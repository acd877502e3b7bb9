// A gallery of every widget in the light and the dark theme, saved as pictures for a person
// to look at (build/test-output/foundation-gallery-*.png) and checked for real drawing.

#include <QFontInfo>
#include <QImage>

#include "fixture.h"
#include "foundation/image_store.h"

namespace zz::test {
namespace {

const QByteArray kGallery = R"(
Rectangle {
    color: ThemeColors.background
    Column {
        x: 16; y: 12; spacing: 10
        Text {
            objectName: "title"; text: "Зазадеро — Настройки"
            font.family: Fonts.display; font.weight: Font.Bold; font.pixelSize: 19
            color: ThemeColors.text
        }
        Row {
            spacing: 8
            IconButton { objectName: "iconA"; glyph: "\ue922"; size: 46; iconSize: 23; active: true; accessibleLabel: "Чаты" }
            IconButton { glyph: "\ue95b"; size: 46; iconSize: 23; accessibleLabel: "Контакты" }
            IconButton { glyph: "\ue91b"; size: 46; iconSize: 23; accessibleLabel: "Звонки" }
            IconButton { glyph: "\ue94d"; size: 46; iconSize: 23; accessibleLabel: "Настройки" }
            IconButton { glyph: "\ue94b"; accessibleLabel: "Поиск по сообщениям" }
            IconButton { glyph: "\ue937"; accessibleLabel: "О чате" }
            IconButton { glyph: "\uf5d3"; roundedSet: true; accessibleLabel: "Действия с чатом" }
            IconButton { glyph: "\uf4b3"; roundedSet: true; accessibleLabel: "Прикрепить фото или файл" }
            IconButton { glyph: "\uf659"; roundedSet: true; iconColor: ThemeColors.accent }
            IconButton { glyph: "\uf324"; roundedSet: true }
        }
        Row {
            spacing: 8
            TextButton { objectName: "primary"; text: "Сохранить" }
            TextButton { text: "Отмена"; primary: false }
            TextButton { text: "Удалить"; destructive: true }
            TextButton { text: "Недоступно"; enabled: false }
        }
        Row {
            spacing: 12
            Column {
                spacing: 8
                TextField { objectName: "email"; width: 240; placeholderText: "Электронная почта" }
                TextField { objectName: "filled"; width: 240; text: "user@example.org" }
                TextField { objectName: "password"; width: 240; text: "секрет"; inputType: 1 }
                TextField { width: 240; text: "Только чтение"; enabled: false }
            }
            Rectangle {
                color: ThemeColors.surface; radius: 14; border.width: 1; border.color: ThemeColors.border
                width: 250; height: 38 * 4 + 13
                Column {
                    x: 6; y: 6; spacing: 2
                    MenuRow { width: 238; text: "Профиль и сведения"; glyph: "\ue937" }
                    MenuRow { width: 238; text: "Закрепить чат"; glyph: "\uf4ea"; roundedSet: true }
                    MenuRow { width: 238; text: "Без звука"; glyph: "\uf630"; roundedSet: true }
                    MenuRow { width: 238; text: "Удалить чат"; glyph: "\ue925"; destructive: true }
                }
            }
        }
        Row {
            spacing: 12
            Avatar { objectName: "avatar"; initials: "ЮК"; online: true }
            Avatar { initials: "А"; size: 32 }
            Avatar { hasPhoto: true; photo: "gallery:photo"; online: true; size: 42 }
            PlayButton { objectName: "play" }
            PlayButton { playing: true }
            PlayButton { busy: true }
            PlayButton { size: 54; colour: "#99000000"; glyphColor: "white" }
            ToggleSwitch { checked: true; label: "Звук"; anchors.verticalCenter: parent.verticalCenter }
            ToggleSwitch { label: "Уведомления"; anchors.verticalCenter: parent.verticalCenter }
            TextLabel { text: "<b>не жирный</b>"; anchors.verticalCenter: parent.verticalCenter }
        }
    }
}
)";

// Red runs from 40 to 40 + 2 * 89 = 218 and green from 90 to 149. Red would pass 255, the limit of
// QColor, if the picture were wider than 108 pixels.
QImage make_photo() {
  // A photo-like picture: a diagonal gradient, not square.
  QImage img(90, 60, QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) img.setPixelColor(x, y, QColor(40 + 2 * x, 90 + y, 160));
  return img;
}

// How many pixels of an item's box differ from the colour at its top-left corner.
int drawn_pixels(const QImage& shot, QQuickItem* item) {
  // Scene coordinates serve directly as pixel positions, so the screenshot must have one pixel per
  // scene unit. An item wholly outside the picture gives an empty rectangle and a count of 0.
  const QRect r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect() & shot.rect();
  // The corner has to show what lies behind the drawing: an item that fills its whole box with one
  // flat colour counts as 0.
  const QRgb base = shot.pixel(r.topLeft());
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += shot.pixel(x, y) != base;
  return n;
}

// The parameter is true for the dark theme and false for the light one.
class Gallery : public FoundationUi, public ::testing::WithParamInterface<bool> {};

TEST_P(Gallery, EveryWidgetDrawsWithItsFontsAndIcons) {
  const bool dark = GetParam();
  zz::ui::ThemeColors::instance()->applyTheme(QString::fromLatin1(dark ? "dark" : "light"));
  // setDark pins the palette, which then stops following the theme, so both get the same value
  // here.
  zz::ui::StylePalette::instance()->setDark(dark);
  // The key must match the photo property of the Avatar in the scene.
  zz::ui::ImageStore::instance().put(QStringLiteral("gallery:photo"), make_photo());
  load(kGallery, {720, 440});
  // Key presses go to the item with the focus, so this comes before the typing.
  item("email")->forceActiveFocus();
  type("name@");
  // The store announces its changes through the event queue, so pending events run before the
  // picture is taken.
  QCoreApplication::processEvents();
  const QImage shot = ui().screenshot(QStringLiteral("foundation-gallery-") + (dark ? "dark" : "light"));
  ASSERT_FALSE(shot.isNull());
  EXPECT_GE(distinct_colours(shot, 64), 64);
  // The point (2, 2) lies outside the Column, which starts at (16, 12), so only the root's
  // background shows there. Going through rgba() rounds the theme colour to 8 bits per channel, as
  // in the screenshot.
  EXPECT_EQ(shot.pixelColor(2, 2).rgb(),
            QColor::fromRgba(zz::ui::ThemeColors::instance()->background().rgba()).rgb());

  // Fonts resolve to the bundled families, not to a fallback.
  EXPECT_EQ(QFontInfo(item("title")->property("font").value<QFont>()).family().toStdString(), "Unbounded");
  // QFontInfo tells which family was really matched, while QFont would only repeat the one asked
  // for.
  EXPECT_EQ(QFontInfo(part(item("primary"), "label")->property("font").value<QFont>()).family().toStdString(),
            "Manrope");
  QQuickItem* glyph = part(item("iconA"), "glyph");
  EXPECT_EQ(QFontInfo(glyph->property("font").value<QFont>()).family().toStdString(), "Phosphor-Light");

  // Icons, labels and the focused field's typing are really drawn.
  EXPECT_GT(drawn_pixels(shot, glyph), 20);
  EXPECT_GT(drawn_pixels(shot, part(item("primary"), "label")), 40);
  EXPECT_GT(drawn_pixels(shot, part(item("play"), "playGlyph")), 20);
  // This field starts without text, so the count rests on what was typed above.
  EXPECT_GT(drawn_pixels(shot, part(item("email"), "input")), 20);
  EXPECT_GT(drawn_pixels(shot, part(item("avatar"), "initials")), 20);
  // The store is a singleton, so the photo would otherwise outlive this test.
  zz::ui::ImageStore::instance().remove(QStringLiteral("gallery:photo"));
}

// The names replace the default indexes 0 and 1, so a failure shows its theme, as in
// Themes/Gallery.EveryWidgetDrawsWithItsFontsAndIcons/Dark.
INSTANTIATE_TEST_SUITE_P(Themes, Gallery, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace zz::test
