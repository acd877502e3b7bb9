// The full text view in the program's window, read from its live items: a paragraph that the
// program cut into pieces reads as one paragraph, at the top, further down, and after a jump to
// the end and back up.

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chats/chat_info_panel.h"
#include "model/text.h"
#include "profile/profile_fixture.h"
#include "support/inert_root_view.h"

namespace zz::test {
namespace {

// Where the text edit draws the letter at `pos` (the place of a cursor before it), in the window.
QRectF letter_rect(QQuickItem* edit, int pos) {
  QRectF r;
  QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, r), Q_ARG(int, pos));
  return edit->mapRectToScene(r);
}

// A made piece: its text edit, the piece's own text (the row's), and how many letters of the
// edit are drawn (a line below the piece's height is hidden by its clip).
struct MadePiece {
  QQuickItem* edit = nullptr;
  QString own;
  QString text;
  int drawn = 0;
  int index = 0;
};

std::vector<MadePiece> made_pieces(ProfileWindow& win) {
  win.settle();
  std::vector<MadePiece> made;
  for (const ItemInfo& i : win.h.walk()) {
    if (i.object_name != QLatin1String("full_text_piece") || !i.visible) continue;
    MadePiece p;
    p.edit = i.item;
    p.own = i.item->parentItem()->property("text").toString();
    p.index = i.item->parentItem()->property("index").toInt();
    p.text = i.item->property("text").toString();
    const qreal bottom = i.item->parentItem()->mapToScene(QPointF(0, i.item->parentItem()->height())).y();
    int low = 0, high = static_cast<int>(p.text.size());
    while (low < high) {
      const int middle = (low + high) / 2;
      if (letter_rect(p.edit, middle).top() < bottom - 0.5)
        low = middle + 1;
      else
        high = middle;
    }
    p.drawn = low;
    made.push_back(p);
  }
  std::sort(made.begin(), made.end(), [](const MadePiece& a, const MadePiece& b) {
    return a.edit->mapToScene(QPointF()).y() < b.edit->mapToScene(QPointF()).y();
  });
  return made;
}

// Checks the made pieces of a text without line breaks, each cut inside the one paragraph: the
// first word of a piece's own text follows the letter drawn before it on the same line, or that
// line had no room left for it (a word wider than a line breaks anywhere: then its first letter);
// the topmost piece, when it is not the first, begins with the end of the line the paragraph
// brings from the piece before (made or not); and the letters drawn, piece after piece, are the
// text itself, each once. Returns the pairs seen.
int check_flow(ProfileWindow& win, const QString& whole) {
  const std::vector<MadePiece> made = made_pieces(win);
  int pairs = 0;
  QString drawn;
  for (std::size_t i = 0; i < made.size(); ++i) {
    drawn += made[i].text.left(made[i].drawn);
    if (i == 0) {
      if (made[i].index > 0) {
        // The text is one paragraph: every piece but the last continues it.
        const MadePiece& top = made[i];
        const int own_start = static_cast<int>(top.text.size() - top.own.size());
        EXPECT_GT(own_start, 0) << "the top piece (" << top.index
                                << ") starts a line of its own inside the paragraph: \""
                                << top.own.left(20).toStdString() << "…\"";
        // What it carries is the text just before its own.
        EXPECT_TRUE(whole.contains(top.text.left(own_start + 1))) << top.text.left(own_start + 1).toStdString();
      }
      continue;
    }
    const MadePiece& a = made[i - 1];
    const MadePiece& b = made[i];
    const int own_start = static_cast<int>(b.text.size() - b.own.size());
    QQuickItem* before_edit = own_start > 0 ? b.edit : a.edit;
    const int before = own_start > 0 ? own_start - 1 : a.drawn - 1;
    const QString& before_text = own_start > 0 ? b.text : a.text;
    if (before < 0) continue;
    const QFontMetricsF metrics(b.edit->property("font").value<QFont>());
    const QRectF last = letter_rect(before_edit, before);
    const qreal right = last.left() + metrics.horizontalAdvance(before_text.mid(before, 1));
    const QRectF first = letter_rect(b.edit, own_start);
    const qreal left = b.edit->mapToScene(QPointF()).x();
    const qreal width = b.edit->width();
    ++pairs;
    SCOPED_TRACE(QStringLiteral("piece %1, before it \"…%2\", its own text \"%3…\"")
                     .arg(i)
                     .arg(before_text.mid(std::max(0, before - 20), 21), b.own.left(20))
                     .toStdString());
    if (std::abs(first.top() - last.top()) < 1) {
      EXPECT_NEAR(first.left(), right, 1.5);
      continue;
    }
    QString word = b.own.left(b.own.indexOf(QLatin1Char(' ')) < 0 ? b.own.size() : b.own.indexOf(QLatin1Char(' ')));
    if (metrics.horizontalAdvance(word) > width) word = word.left(1);
    EXPECT_GT(right - left + metrics.horizontalAdvance(word), width - 1.5)
        << "the line ends early: " << width - (right - left) << " px left for " << word.size() << " letters";
    EXPECT_NEAR(first.left(), left, 1.5);
  }
  // No letter drawn twice, none left out between the first made piece and the last.
  EXPECT_TRUE(whole.contains(drawn)) << drawn.left(200).toStdString();
  return pairs;
}

TEST(FullTextView, AParagraphCutIntoPiecesFlowsOnAsOne) {
  // Words of many lengths, so that lines end at many places; and one word without a break,
  // whose letters never repeat in the same order (so a letter drawn twice shows).
  std::string words, unbroken;
  for (int i = 0; model::utf8_length(words) < 20000; ++i) {
    words += "с";
    for (int o = 0; o < i * 7 % 11; ++o) words += "о";
    words += "лово" + std::to_string(i) + " ";
  }
  for (int i = 0; unbroken.size() < 20000; ++i) unbroken += std::to_string(i * 7919 % 100003) + "x";
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {{"words", words}, {"one unbroken word", unbroken}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileWindow win({900, 640});
    ASSERT_TRUE(win.show());
    InertRootView view(win.w);
    const std::vector<window::TextPieceRow> pieces = chats::text_pieces(c.text);
    ASSERT_GE(pieces.size(), 4u);
    win.w->chats()->set_profile_is_group_or_channel(true);
    win.w->chats()->set_profile_panel_open(true);
    view.set_full_text_title("Описание");
    view.set_full_text_open(true);
    view.set_full_text_rows(pieces);
    QQuickItem* list = win.item("full_text_list");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QmlHarness::wait_until([&] { return win.has("full_text_piece"); }));
    const QString whole = QString::fromStdString(c.text);

    int pairs = 0;
    {
      SCOPED_TRACE("at the top");
      pairs += check_flow(win, whole);
    }
    for (int page = 0; page < 3; ++page) {
      SCOPED_TRACE(QStringLiteral("%1 pages down").arg(page + 1).toStdString());
      list->setProperty("contentY", list->property("contentY").toDouble() + list->height() * 0.9);
      pairs += check_flow(win, whole);
    }
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    for (int page = 0; page < 3; ++page) {
      SCOPED_TRACE(QStringLiteral("at the end, %1 pages up").arg(page).toStdString());
      pairs += check_flow(win, whole);
      list->setProperty("contentY", list->property("contentY").toDouble() - list->height() * 0.9);
    }
    EXPECT_GE(pairs, 4);
  }
}

// The list's focus ring stands off the text as a field's ring does: the text sits inside a
// frame as a field's text sits inside its box, and the ring is drawn round that frame, not on
// the letters. Read on the live items, light and dark.
TEST(FullTextView, TheFocusRingStandsClearOfTheText) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ProfileWindow win({900, 640});
    ASSERT_TRUE(win.show());
    win.set_dark(dark);
    InertRootView view(win.w);
    win.w->chats()->set_profile_is_group_or_channel(true);
    win.w->chats()->set_profile_panel_open(true);
    view.set_full_text_title("Описание");
    view.set_full_text_open(true);
    view.set_full_text_rows(chats::text_pieces("Описание клуба любителей длинных текстов. "));
    QQuickItem* list = win.item("full_text_list");
    ASSERT_NE(list, nullptr);
    list->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QmlHarness::wait_until([&] { return win.has("full_text_piece"); }));
    QQuickItem* edit = win.item("full_text_piece");
    QQuickItem* view_item = win.item("full_text_view");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(view_item, nullptr);
    QQuickItem* ring = nullptr;
    for (const ItemInfo& i : QmlHarness::walk(view_item))
      if (i.object_name == QLatin1String("focusRing") && i.visible) ring = i.item;
    ASSERT_NE(ring, nullptr) << "no ring shows the list's focus";
    const QRectF text = edit->mapRectToScene(QRectF(0, 0, edit->width(), edit->height()));
    const qreal border = ring->property("border").value<QObject*>()->property("width").toReal();
    const QRectF inside =
        ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height())).adjusted(border, border, -border, -border);
    // A field's text stands 12 px inside its box, and its ring 3 px outside that: the list's
    // text keeps at least the 10 px a bubble keeps round its text from the ring's inner edge.
    EXPECT_GE(text.left() - inside.left(), 10.0) << "left";
    EXPECT_GE(text.top() - inside.top(), 10.0) << "top";
    // Within the card: the ring stays clear of the title above it.
    QQuickItem* title = win.item("full_text_title");
    ASSERT_NE(title, nullptr);
    EXPECT_GE(inside.top() - border - title->mapRectToScene(QRectF(0, 0, title->width(), title->height())).bottom(),
              4.0);
  }
}

}  // namespace
}  // namespace zz::test
