// Emoji sequences in the body text: a skin-tone modifier sequence, a family joined with
// zero-width joiners and a flag are each one picture of the colour emoji font (scripts/setup installs it), as wide as a single emoji,
// never a base emoji followed by a box or three people side by side.

#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include "fixture.h"
#include "foundation/fonts.h"

namespace zz::test {
namespace {

const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

struct Sequence {
  const char* what;
  const char* text;  // UTF-8
  bool saturated;    // drawn in strong colours (the font draws the family in greys)
};
const Sequence kSequences[] = {
    {"single emoji", "\xF0\x9F\x91\x8D", true},                                       // 👍
    {"skin-tone modifier", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", true},                   // 👍🏽
    {"ZWJ family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", false},  // 👨‍👩‍👧
    {"flag", "\xF0\x9F\x87\xB7\xF0\x9F\x87\xBA", true},                                 // 🇷🇺
};

struct Shaped {
  QList<QGlyphRun> runs;
  qreal width = 0;
};

// The text laid out on one line in the application's default font (the body font, once the
// fonts are registered), as a Text item lays it out.
Shaped shape(const QString& text) {
  QTextLayout layout(text, QGuiApplication::font());
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1000);
  layout.endLayout();
  return {layout.glyphRuns(), line.naturalTextWidth()};
}

QStringList families(const QList<QGlyphRun>& runs) {
  QStringList out;
  for (const QGlyphRun& r : runs) out << r.rawFont().familyName() + QLatin1Char('/') + QString::number(r.glyphIndexes().size());
  return out;
}

}  // namespace

TEST(EmojiSequences, EachSequenceIsOneGlyphOfTheColourFont) {
  ASSERT_TRUE(zz::ui::register_fonts().ok);
  ASSERT_EQ(QFontInfo(QGuiApplication::font()).family().toStdString(), "Manrope");
  const Shaped single = shape(QString::fromUtf8(kSequences[0].text));
  ASSERT_GT(single.width, 0);
  for (const Sequence& s : kSequences) {
    SCOPED_TRACE(s.what);
    const QString text = QString::fromUtf8(s.text);
    // One user-perceived character to begin with.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int clusters = 0;
    while (graphemes.toNextBoundary() > 0) ++clusters;
    ASSERT_EQ(clusters, 1);

    const Shaped shaped = shape(text);
    ASSERT_EQ(shaped.runs.size(), 1) << families(shaped.runs).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(shaped.runs.first().rawFont().familyName(), kEmojiFamily);
    EXPECT_EQ(shaped.runs.first().glyphIndexes().size(), 1);
    EXPECT_NEAR(shaped.width, single.width, 0.5);
  }
}

// The same sequences in a Text item on screen: each drawn in colour, one emoji wide. The
// picture (build/test-output/emoji-sequences.png) is for a person to look at.
class EmojiPicture : public FoundationUi {};

TEST_F(EmojiPicture, SequencesDrawAsOnePictureEach) {
  QByteArray rows;
  for (std::size_t i = 0; i < std::size(kSequences); ++i)
    rows += "        Text { objectName: \"seq" + QByteArray::number(qulonglong(i)) + "\"; text: \"" +
            QByteArray(kSequences[i].text) + "\"; font.family: Fonts.text; font.pixelSize: 28 }\n";
  load("Rectangle {\n    color: \"white\"\n    Row {\n        x: 10; y: 10; spacing: 16\n" + rows +
           "        Text { objectName: \"words\"; text: \"Привет 👍🏽 семья 👨‍👩‍👧\"; font.family: Fonts.text; font.pixelSize: 20 }\n"
           "    }\n}\n",
       {560, 60});
  const QImage shot = ui().screenshot(QStringLiteral("emoji-sequences"));
  ASSERT_FALSE(shot.isNull());
  const qreal single = item("seq0")->implicitWidth();
  ASSERT_GT(single, 20);
  for (std::size_t i = 0; i < std::size(kSequences); ++i) {
    SCOPED_TRACE(kSequences[i].what);
    QQuickItem* t = item(("seq" + std::to_string(i)).c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->implicitWidth(), single, 1.0);
    // A picture, not a box outline or a monochrome glyph: many inked pixels in many colours,
    // strongly coloured where the font draws it so.
    const QRect r = t->mapRectToScene(QRectF(0, 0, t->width(), t->height())).toRect();
    int inked = 0, saturated = 0;
    QSet<QRgb> colours;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c(shot.pixel(x, y));
        if (c == Qt::white) continue;
        ++inked;
        colours.insert(c.rgb());
        if (c.hsvSaturation() > 80) ++saturated;
      }
    }
    EXPECT_GT(inked, 200);
    EXPECT_GT(colours.size(), 30);
    if (kSequences[i].saturated) {
      EXPECT_GT(saturated, 100);
    }
  }
}

}  // namespace zz::test
