// Clicks and accessible default actions raise each callback once with the row's id, a right
// release anywhere over the body asks for the menu, and a refreshed row updates the bubble in
// place instead of building it again.

#include "bubble_fixture.h"
#include "foundation/image_store.h"

namespace zz::test {
namespace {

// Shows one message row at a time and checks what a pointer or an accessible press on its named
// items reports. The fixture's show loads the view with a row and set_row later replaces that row;
// click, right_click and press_action then act on an item found by object name. Callbacks are
// logged as text, a verb followed by its arguments, and take_calls hands over the log and empties
// it, so a comparison covers what happened since the previous take_calls. The refresh test keeps
// item pointers across updates and compares them to tell reuse from rebuilding.
class BubbleInteraction : public BubbleUi {};

// The position in this list, counted from zero, is what a vote reports: the second entry logs
// "vote p1 1", the first "vote p1 0".
const QVariantList kOptions = {poll_option(QStringLiteral("Да"), 1, 0.5, false),
                               poll_option(QStringLiteral("Нет"), 1, 0.5, true)};

TEST_F(BubbleInteraction, ClicksAndActionsRaiseOneCallbackWithTheRowId) {
  struct Case {
    const char* name;
    QVariantMap row;
    const char* target;  // clicked and pressed by assistive technology
    int nth;             // which of the shown items of that name
    // The whole expected log entry, compared exactly. Without a reply_to_id the quote still raises
    // a jump, and its empty id leaves "jump " with the trailing space.
    const char* call;
  };
  const std::vector<Case> cases = {
      {"reply quote", message_row({{"id", "m7"}, {"reply_author", "Вера"}, {"reply_to_id", "m2"}}), "BubbleReplyQuote", 0, "jump m2"},
      {"reply without id", message_row({{"reply_author", "Вера"}}), "BubbleReplyQuote", 0, "jump "},
      {"photo", message_row({{"id", "local:abc"}, {"kind", "image"}, {"media_width", 200}, {"media_height", 100}}), "BubbleImage", 0, "open local:abc"},
      {"sticker", message_row({{"id", "s1"}, {"kind", "sticker"}, {"media_width", 160}, {"media_height", 160}}), "BubbleImage", 0, "open s1"},
      {"video frame", message_row({{"id", "v1"}, {"kind", "video"}, {"media_width", 300}, {"media_height", 170}}), "BubbleVideo", 0, "open v1"},
      {"video play button", message_row({{"id", "v1"}, {"kind", "video"}, {"media_width", 300}, {"media_height", 170}}), "videoPlay", 0, "open v1"},
      {"voice", message_row({{"id", "local:v"}, {"kind", "voice"}}), "voicePlay", 0, "voice local:v"},
      {"file", message_row({{"id", "f1"}, {"kind", "file"}, {"file_name", "a.pdf"}, {"file_ext", "PDF"}}), "BubbleFile", 0, "open f1"},
      {"second chip", message_row({{"id", "r1"}, {"reactions", QVariantList{reaction("👍", 3, false), reaction("🔥", 1, true)}}}), "BubbleReactionChip", 1, "react r1 🔥"},
      {"poll option", message_row({{"id", "p1"}, {"has_poll", true}, {"poll_options", kOptions}}), "BubblePollOption", 1, "vote p1 1"},
  };
  show(message_row(), 900);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_row(c.row);
    // Drops anything logged while the row was being replaced, so the first comparison sees the
    // click alone.
    take_calls();
    std::vector<QQuickItem*> found;
    for (const ItemInfo& i : ui().walk())
      if (i.visible && i.object_name == QLatin1String(c.target)) found.push_back(i.item);
    // Guards the index below: nth 1 needs at least two visible matches, as with the two reaction
    // chips, where found[1] is the 🔥 one.
    ASSERT_GT(found.size(), std::size_t(c.nth));
    QQuickItem* target = found[c.nth];
    // Three pixels from the left edge proves that the item reacts over its width and not just
    // around its centre.
    click(target, QPointF(3, target->height() / 2));
    EXPECT_EQ(take_calls(), QStringList{QString::fromUtf8(c.call)}) << "click at the left edge";
    click(target);
    EXPECT_EQ(take_calls(), QStringList{QString::fromUtf8(c.call)}) << "click in the middle";
    press_action(target);
    EXPECT_EQ(take_calls(), QStringList{QString::fromUtf8(c.call)}) << "accessible action";
  }
}

TEST_F(BubbleInteraction, ClosedPollIgnoresClicksButNotItsAccessibleAction) {
  show(message_row({{"id", "p1"}, {"has_poll", true}, {"poll_closed", true}, {"poll_options", kOptions}}), 500);
  QQuickItem* row = shown("BubblePollOption");
  click(row);
  EXPECT_TRUE(take_calls().isEmpty());
  EXPECT_EQ(part(row, "pollTouch")->cursor().shape(), Qt::ArrowCursor);
  // Closing the poll blocks the pointer but not this path: the press still has to log a vote for
  // option 0.
  press_action(row);
  EXPECT_EQ(take_calls(), QStringList{QStringLiteral("vote p1 0")});
  set_row(message_row({{"id", "p1"}, {"has_poll", true}, {"poll_options", kOptions}}));
  EXPECT_EQ(part(shown("BubblePollOption"), "pollTouch")->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(BubbleInteraction, RightReleaseOverTheBodyRequestsTheMenuLeftClickDoesNothing) {
  show(message_row({{"id", "m9"},
                    {"kind", "image"},
                    {"media_width", 120},
                    {"media_height", 80},
                    {"text", "подпись"},
                    {"reactions", QVariantList{reaction("👍", 1, false)}}}),
       500);
  QQuickItem* body = shown("bubbleBody");
  for (const char* over : {"BubbleMessageText", "BubbleReactionChip", "BubbleImage", "bubbleBody"}) {
    SCOPED_TRACE(over);
    QQuickItem* target = shown(over);
    const QPointF local(5, 5);
    right_click(target, local);
    // The menu request carries scene coordinates rounded to whole pixels, so the local point is
    // mapped first: an unscaled target at scene (20, 30) gives "menu m9 25 35".
    const QPointF p = target->mapToScene(local);
    EXPECT_EQ(take_calls(), QStringList{QStringLiteral("menu m9 %1 %2").arg(qRound(p.x())).arg(qRound(p.y()))});
  }
  click(body, QPointF(body->width() - 4, body->height() - 4));
  EXPECT_TRUE(take_calls().isEmpty());
  // Beside the body, nothing.
  right_click(item("item"), QPointF(480, 10));
  EXPECT_TRUE(take_calls().isEmpty());
}

TEST_F(BubbleInteraction, RefreshedRowsUpdateInPlace) {
  // The picture is in the store before the row is shown, yet the placeholder must appear at first,
  // because the row's has_media decides, not the store.
  zz::ui::ImageStore::instance().put(QStringLiteral("pic:1"), [] {
    QImage img(40, 20, QImage::Format_ARGB32);
    img.fill(Qt::red);
    return img;
  }());
  QVariantMap row = message_row({{"id", "m1"}, {"kind", "image"}, {"media_width", 200}, {"media_height", 100},
                                 {"media", "pic:1"}, {"outgoing", true}});
  show(row, 500);
  QQuickItem* bubble = shown("MessageBubble");
  QQuickItem* frame = shown("BubbleImage");
  EXPECT_TRUE(is_shown("BubbleImagePlaceholder"));
  EXPECT_FALSE(is_shown("BubbleImagePicture"));
  EXPECT_NE(colour(frame, "color").alpha(), 0) << "an unloaded photo has a filled frame";

  row[QStringLiteral("has_media")] = true;
  row[QStringLiteral("read")] = true;
  set_row(row);
  // The same address means the item survived the update; a rebuilt bubble would lose its state and
  // cost a new layout.
  EXPECT_EQ(shown("MessageBubble"), bubble);
  EXPECT_EQ(shown("BubbleImage"), frame);
  EXPECT_FALSE(is_shown("BubbleImagePlaceholder"));
  QQuickItem* picture = shown("BubbleImagePicture");
  EXPECT_TRUE(picture->property("ready").toBool());
  EXPECT_EQ(colour(frame, "color").alpha(), 0);
  EXPECT_EQ(label_of(shown("BubbleDeliveryStatus")).toStdString(), "Прочитано");

  // Busy marks follow the row: file glyph ↔ "…", play glyph ↔ "…".
  set_row(message_row({{"kind", "file"}, {"is_downloading", true}}));
  QQuickItem* file = shown("BubbleFile");
  EXPECT_TRUE(is_shown("BubbleFileLabel"));
  EXPECT_FALSE(is_shown("BubbleFileGlyph"));
  set_row(message_row({{"kind", "file"}}));
  EXPECT_EQ(shown("BubbleFile"), file);
  EXPECT_TRUE(is_shown("BubbleFileGlyph"));
  set_row(message_row({{"kind", "voice"}, {"is_downloading", true}}));
  EXPECT_TRUE(part(shown("voicePlay"), "busyMark")->isVisible());
  set_row(message_row({{"kind", "voice"}}));
  EXPECT_TRUE(part(shown("voicePlay"), "playGlyph")->isVisible());

  // "text" ↔ "system" swaps the child in one update, and the height follows.
  set_row(message_row({{"text", "x"}}));
  bubble = shown("MessageBubble");
  const double bubble_height = item("item")->height();
  // The swap is checked before settle runs, so it has to happen within the row update itself; the
  // height is compared only after settle has let the layout catch up.
  put_row(message_row({{"kind", "system"}, {"text", "x"}}));
  EXPECT_TRUE(is_shown("SystemMessageLine"));
  EXPECT_FALSE(is_shown("MessageBubble"));
  settle();
  EXPECT_NE(item("item")->height(), bubble_height);
  EXPECT_NEAR(item("item")->height(), shown("SystemMessageLine")->height(), 0.01);
  // The store is one shared instance that outlives this test, so the entry is taken out again.
  zz::ui::ImageStore::instance().remove(QStringLiteral("pic:1"));
}

TEST_F(BubbleInteraction, TextSizeFollowsTheSetting) {
  show(message_row({{"text", "Привет"}}), 500);
  QQuickItem* text = shown("BubbleMessageText");
  EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), 14);
  const double h14 = text->height();
  // The text item found earlier is read again after this change, so the new size has to reach the
  // existing item without a reload.
  ui().root()->setProperty("textSize", 20);
  settle();
  EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), 20);
  EXPECT_GT(text->height(), h14);
}

}  // namespace
}  // namespace zz::test
