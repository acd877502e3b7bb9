// The bundled fonts, the icon table and the window icon, as Qt loads them.

#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QRawFont>
#include <QSet>

#include "foundation/fonts.h"
#include "foundation/glyphs.h"

namespace zz::ui {
namespace {

TEST(BundledFonts, AllRegisterUnderTheirFamilyNames) {
  const FontRegistration& r = register_fonts();
  EXPECT_TRUE(r.ok) << r.failures.join(QLatin1Char('\n')).toStdString();
  const QStringList families = QFontDatabase::families();
  for (const char* family : {"Manrope", "Unbounded", "Phosphor", "Phosphor-Fill", "Phosphor-Light"})
    EXPECT_TRUE(families.contains(QString::fromLatin1(family))) << family;
  // A second call does not register the files again.
  const int before = QFontDatabase::families().size();
  register_fonts();
  EXPECT_EQ(QFontDatabase::families().size(), before);
  // The application's default font is the body font at 14 px.
  EXPECT_EQ(QFontInfo(QGuiApplication::font()).family().toStdString(), "Manrope");
  EXPECT_EQ(QGuiApplication::font().pixelSize(), 14);
}

TEST(BundledFonts, TextFontsCoverRussianAndLatinInTheirWeights) {
  register_fonts();
  struct Case {
    const char* family;
    QFont::Weight weight;
  };
  const Case cases[] = {
      {"Manrope", QFont::Normal}, {"Manrope", QFont::Bold}, {"Unbounded", QFont::Bold}};
  const QString sample = QStringLiteral("ЗазадероЧатыНастройкиЁёAaZz0…");
  for (const Case& c : cases) {
    QFont f(QString::fromLatin1(c.family));
    f.setWeight(c.weight);
    f.setPixelSize(20);
    const QRawFont raw = QRawFont::fromFont(f);
    ASSERT_TRUE(raw.isValid()) << c.family;
    EXPECT_EQ(raw.familyName().toStdString(), c.family);
    EXPECT_EQ(raw.weight() >= 600, c.weight == QFont::Bold) << c.family << " weight " << raw.weight();
    for (const QChar ch : sample)
      EXPECT_TRUE(raw.supportsCharacter(ch)) << c.family << " lacks U+" << std::hex << static_cast<unsigned>(ch.unicode());
  }
}

TEST(IconTable, ReadsWholeWithoutDuplicates) {
  QFile file(QStringLiteral(":/zazi/icons/glyphs.tsv"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  int lines = 0;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) ++lines;
  }
  EXPECT_EQ(static_cast<int>(glyph_entries().size()), lines);
  QSet<QString> seen;
  for (const GlyphEntry& e : glyph_entries()) {
    const QString id = e.set + QLatin1Char('/') + e.key;
    EXPECT_FALSE(seen.contains(id)) << "duplicate " << id.toStdString();
    seen.insert(id);
    EXPECT_TRUE(e.set == QLatin1String("light") || e.set == QLatin1String("rounded") ||
                e.set == QLatin1String("named"))
        << e.set.toStdString();
    EXPECT_FALSE(e.meaning.isEmpty()) << id.toStdString();
  }
}

// Every icon the table promises is really drawn by the font it names, not by a fallback.
TEST(IconTable, EveryEntryIsACharacterOfItsFont) {
  register_fonts();
  ASSERT_FALSE(glyph_entries().empty());
  for (const GlyphEntry& e : glyph_entries()) {
    QFont f(e.family);
    f.setPixelSize(20);
    const QRawFont raw = QRawFont::fromFont(f);
    ASSERT_TRUE(raw.isValid()) << e.family.toStdString();
    EXPECT_EQ(raw.familyName(), e.family);
    EXPECT_TRUE(raw.supportsCharacter(static_cast<uint>(e.code)))
        << e.set.toStdString() << "/" << e.key.toStdString() << " -> " << e.family.toStdString() << " U+"
        << std::hex << static_cast<uint>(e.code);
  }
}

// The icon codes the main window, its menus and the widgets draw must all be in the table.
TEST(IconTable, CoversTheIconsTheWindowUses) {
  const std::pair<const char*, std::vector<uint>> required[] = {
      {"light", {0xE922, 0xE95B, 0xE91B, 0xE94D, 0xE94B, 0xE937, 0xE956, 0xE93F, 0xE939, 0xE93B, 0xE925,
                 0xE949, 0xE928, 0xE951, 0xE901, 0xE95D, 0xE94C,
                 0xE961, 0xE91C, 0xE95C}},
      {"rounded", {0xF5D3, 0xF4B3, 0xF659, 0xF324, 0xF630, 0xF4EA, 0xF130, 0xF4C3, 0xF4F4,
                   0xF4FE, 0xF5B7}},
      // The context menus: reply, copy, tonight, tomorrow; save a file, new channel.
      {"rounded", {0xF51F, 0xF759, 0xF494, 0xF5A1}},
      {"light", {0xE929, 0xE961}},
      // The call screen's buttons: handset crossed out, handset, microphone; microphone off.
      {"light", {0xE91D, 0xE91B, 0xE95D}},
      {"rounded", {0xF48E}},
      // The settings page: switches, the theme mark, sessions, blocked users, sign-out.
      {"light", {0xE93F, 0xE961, 0xE929, 0xE94E, 0xE939, 0xE93B}},
      {"rounded", {0xF301, 0xF269, 0xF26E, 0xF659}},
  };
  for (const auto& [set, codes] : required) {
    for (uint code : codes) {
      const QString glyph = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
      EXPECT_NE(find_glyph(QString::fromLatin1(set), glyph_key(glyph)), nullptr)
          << set << " U+" << std::hex << code;
    }
  }
  // The confirm-edit icon must draw whichever set the window names it from.
  const QString confirm = QString::fromUcs4(U"\U0000F26E", 1);
  EXPECT_NE(find_glyph(QStringLiteral("light"), glyph_key(confirm)), nullptr);
  EXPECT_NE(find_glyph(QStringLiteral("rounded"), glyph_key(confirm)), nullptr);
  for (const char* name : {"dismiss", "eye", "eye-off", "clear-history", "new-chat", "sound"})
    EXPECT_NE(find_glyph(QStringLiteral("named"), QString::fromLatin1(name)), nullptr) << name;
}

// Where two uses share an icon code but not a meaning, one of them names its own picture: the
// reload sign is no broom, and the invite link is no new chat. Uses that share a meaning share
// the picture (three people: the contacts tab, a group's mark, "Создать группу").
TEST(IconTable, UsesOfOneCodeWithTwoMeaningsDrawTwoPictures) {
  struct Use {
    const char* set;
    const char* key;
  };
  struct Case {
    Use a, b;
    bool same_picture;
  };
  const Case cases[] = {
      {{"rounded", "F130"}, {"named", "clear-history"}, false},  // refresh button / "Очистить историю"
      {{"light", "E901"}, {"named", "new-chat"}, false},         // invite link / "Новый чат"
      {{"light", "E95B"}, {"light", "E961"}, false},             // "Создать группу" / "Создать канал"
      {{"light", "E91C"}, {"light", "E91D"}, false},             // missed call / hang up
      {{"light", "E961"}, {"named", "sound"}, false},            // "Создать канал" / the sound switch
  };
  for (const Case& c : cases) {
    const GlyphEntry* a = find_glyph(QString::fromLatin1(c.a.set), QString::fromLatin1(c.a.key));
    const GlyphEntry* b = find_glyph(QString::fromLatin1(c.b.set), QString::fromLatin1(c.b.key));
    ASSERT_NE(a, nullptr) << c.a.key;
    ASSERT_NE(b, nullptr) << c.b.key;
    const bool same = a->family == b->family && a->code == b->code;
    EXPECT_EQ(same, c.same_picture) << c.a.key << " / " << c.b.key;
  }
  // The two glyphs whose picture matters: the busy spinner is eight short rays (Phosphor's
  // spinner), the group glyph three people.
  EXPECT_EQ(find_glyph(QStringLiteral("rounded"), QStringLiteral("F130"))->code, U'\U0000E66A');
  EXPECT_EQ(find_glyph(QStringLiteral("light"), QStringLiteral("E95B"))->code, U'\U0000E68E');
  // The sound switch draws Phosphor's speaker with waves, not the channel's megaphone.
  EXPECT_EQ(find_glyph(QStringLiteral("named"), QStringLiteral("sound"))->code, U'\U0000E44A');
}

TEST(IconTable, KeysAreSingleCharacters) {
  struct Case {
    QString glyph;
    const char* key;
  };
  const Case cases[] = {
      {QString::fromUcs4(U"\U0000E922", 1), "E922"},
      {QString::fromUcs4(U"\U0001F600", 1), "1F600"},  // outside the basic plane: one character
      {QString(), ""},
      {QStringLiteral("ab"), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(glyph_key(c.glyph).toStdString(), c.key);
}

TEST(WindowIcon, IsA64PixelPictureWithTransparency) {
  const QImage icon(QStringLiteral(":/zazi/icons/app-icon-64.png"));
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.size(), QSize(64, 64));
  EXPECT_TRUE(icon.hasAlphaChannel());
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);     // rounded corner
  EXPECT_EQ(qAlpha(icon.pixel(32, 32)), 255);  // solid middle
  set_window_icon();
  EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
}

}  // namespace
}  // namespace zz::ui
