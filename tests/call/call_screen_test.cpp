// The call screen in the program's window, driven by root values as the call writes them:
// which children exist in each call state, their texts, roles and names, the column's
// geometry, the level ring, the backdrop's gradient, the round photo, the buttons' looks and
// clicks, the input catcher, and screenshots of each state in both themes.

#include <QDialog>
#include <QDir>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

#include "call/call_fixture.h"
#include "foundation/fresh_keys.h"
#include "foundation/glyphs.h"
#include "foundation/image_store.h"
#include "main_window/row_list_model.h"
#include "support/alert_log.h"
#include "support/test_paths.h"

namespace zz::test {
namespace {

// What the call writes for one screen.
struct CallValues {
  QString state = QStringLiteral("connected");
  QString name = QStringLiteral("Анна Смирнова");
  QString status = QStringLiteral("00:42");
  QString letter = QStringLiteral("А");
  bool photo = false;
  QString notice;
  float level = 0;
  bool muted = false;
};

// A photo that is not square: red, twice as wide as high.
QImage wide_photo() {
  QImage img(300, 150, QImage::Format_ARGB32);
  img.fill(QColor(0xFF, 0x00, 0x00));
  return img;
}

void apply(ui::AppWindowBase* w, const CallValues& v) {
  w->call()->set_call_peer_name(v.name);
  w->call()->set_call_status_text(v.status);
  w->call()->set_call_peer_letter(v.letter);
  if (v.photo) ui::ImageStore::instance().put(QStringLiteral("call-test:wide"), wide_photo());
  w->call()->set_call_peer_photo(v.photo ? QStringLiteral("call-test:wide") : QString());
  w->call()->set_call_peer_has_photo(v.photo);
  w->call()->set_call_notice(v.notice);
  w->call()->set_call_level(v.level);
  w->call()->set_call_muted(v.muted);
  w->call()->set_call_state(v.state);
}

const QString kLongNotice = QStringLiteral(
    "Собеседник звонит по видео, но это приложение поддерживает только голосовые звонки: вы "
    "услышите друг друга, а видео не будет показано ни вам, ни собеседнику до конца этого "
    "звонка. Чтобы поговорить с видео, перезвоните с устройства, которое его поддерживает, или "
    "договоритесь о звонке в другое время");

// The items of the call screen that is shown now, by objectName.
class Screen {
 public:
  explicit Screen(const CallWindow& win) : root_(win.slot_item("slot_call_screen")) {
    if (!root_) return;
    for (const ItemInfo& i : QmlHarness::walk(root_))
      if (!i.object_name.isEmpty() && !items_.contains(i.object_name)) items_.insert(i.object_name, i.item);
  }
  QQuickItem* root() const { return root_; }
  QQuickItem* get(const char* name) const { return items_.value(QString::fromLatin1(name)); }
  // The part of a button (circle, glyph, touch, caption) or the button itself.
  static QQuickItem* part(QQuickItem* button, const char* name) {
    if (!button) return nullptr;
    for (const ItemInfo& i : QmlHarness::walk(button))
      if (i.object_name == QLatin1String(name)) return i.item;
    return nullptr;
  }
  // The buttons present, left to right.
  std::vector<QQuickItem*> buttons() const {
    std::vector<QQuickItem*> out;
    QQuickItem* row = get("call_buttons");
    if (!row) return out;
    for (QQuickItem* slot : row->childItems()) {
      auto* item = qobject_cast<QQuickItem*>(slot->property("item").value<QObject*>());
      if (item && slot->isVisible()) out.push_back(item);
    }
    std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
      return CallWindow::scene_rect(a).x() < CallWindow::scene_rect(b).x();
    });
    return out;
  }

 private:
  QQuickItem* root_ = nullptr;
  QHash<QString, QQuickItem*> items_;
};

Screen show_call(CallWindow& win, const CallValues& v) {
  apply(win.w, v);
  QmlHarness::wait_until([&] { return (win.slot_item("slot_call_screen") != nullptr) == !v.state.isEmpty(); });
  win.settle();
  return Screen(win);
}

QColor pixel(const QImage& shot, QPointF p) { return shot.pixelColor(p.toPoint()); }

bool near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string describe(QColor c) { return c.name(QColor::HexArgb).toStdString(); }

// What assistive technology sees of an item's subtree, in the accessible tree's order, one
// "Role:name" per node.
void collect_exposed(QAccessibleInterface* a, const QQuickItem* under, QStringList& out) {
  for (int i = 0; i < a->childCount(); ++i) {
    QAccessibleInterface* c = a->child(i);
    if (!c) continue;
    auto* item = qobject_cast<QQuickItem*>(c->object());
    if (item && under->isAncestorOf(item)) {
      const QString role = c->role() == QAccessible::StaticText ? QStringLiteral("StaticText")
                           : c->role() == QAccessible::Button   ? QStringLiteral("Button")
                           : c->role() == QAccessible::Graphic  ? QStringLiteral("Graphic")
                                                                : QString::number(c->role());
      out << role + QLatin1Char(':') + c->text(QAccessible::Name);
    }
    collect_exposed(c, under, out);
  }
}

std::string exposed(QQuickItem* root) {
  QStringList out;
  QAccessibleInterface* a = root && root->window() ? QAccessible::queryAccessibleInterface(root->window()) : nullptr;
  if (a) collect_exposed(a, root, out);
  return out.join(QLatin1Char('\n')).toStdString();
}

// ---- Which children exist, their texts and accessible names ---------------------------

TEST(CallScreen, ChildrenTextsAndRolesByState) {
  struct Expect {
    const char* object_name;
    qreal diameter;
    const char* label;
    const char* caption;
  };
  const Expect decline{"decline_call_button", 68, "Отклонить звонок", "Отклонить"};
  const Expect accept{"accept_call_button", 68, "Принять звонок", "Принять"};
  const Expect mic{"mic_toggle_button", 60, "Выключить микрофон", "Микрофон"};
  const Expect end{"end_call_button", 60, "Завершить звонок", "Завершить"};
  const struct {
    const char* state;
    std::vector<Expect> buttons;
  } states[] = {
      {"", {}},
      {"incoming", {decline, accept}},
      {"outgoing", {mic, end}},
      {"connecting", {mic, end}},
      {"connected", {mic, end}},
      {"reconnecting", {mic, end}},
  };
  CallWindow win;
  for (const auto& s : states) {
    for (bool photo : {false, true}) {
      for (const QString& notice : {QString(), kLongNotice}) {
        SCOPED_TRACE(std::string(s.state) + (photo ? " photo" : " letter") + (notice.isEmpty() ? "" : " notice"));
        CallValues v;
        v.state = QString::fromLatin1(s.state);
        v.status = v.state == QLatin1String("incoming") ? QStringLiteral("Входящий аудиозвонок") : QStringLiteral("00:01");
        v.photo = photo;
        v.notice = notice;
        const Screen screen = show_call(win, v);
        if (v.state.isEmpty()) {
          EXPECT_EQ(screen.root(), nullptr);
          continue;
        }
        ASSERT_NE(screen.root(), nullptr);
        QQuickItem* title = screen.get("call_title");
        QQuickItem* status = screen.get("call_status");
        ASSERT_TRUE(title && status);
        EXPECT_EQ(title->property("text").toString(), v.name);
        EXPECT_EQ(status->property("text").toString(), v.status);
        EXPECT_EQ(CallWindow::accessible_role(title), QAccessible::StaticText);
        EXPECT_EQ(CallWindow::accessible_name(title), v.name);
        EXPECT_EQ(CallWindow::accessible_role(status), QAccessible::StaticText);
        EXPECT_EQ(CallWindow::accessible_name(status), v.status);

        // The letter or the photo, never both.
        QQuickItem* letter = screen.get("call_peer_letter");
        QQuickItem* picture = screen.get("call_peer_photo");
        EXPECT_EQ(letter != nullptr, !photo);
        EXPECT_EQ(picture != nullptr, photo);
        if (letter) {
          EXPECT_EQ(letter->property("text").toString(), v.letter);
          EXPECT_EQ(CallWindow::accessible_role(letter), QAccessible::StaticText);
          EXPECT_EQ(CallWindow::accessible_name(letter), v.letter);
        }
        if (picture) {
          EXPECT_EQ(CallWindow::accessible_role(picture), QAccessible::Graphic);
          // A picture is named, so a screen reader says what it shows.
          EXPECT_EQ(CallWindow::accessible_name(picture), QStringLiteral("Фото собеседника"));
        }
        QQuickItem* notice_text = screen.get("call_notice");
        EXPECT_EQ(notice_text != nullptr, !notice.isEmpty());
        if (notice_text) {
          EXPECT_EQ(CallWindow::accessible_role(notice_text), QAccessible::StaticText);
          EXPECT_EQ(CallWindow::accessible_name(notice_text), notice);
        }

        const std::vector<QQuickItem*> buttons = screen.buttons();
        ASSERT_EQ(buttons.size(), s.buttons.size());
        for (size_t i = 0; i < buttons.size(); ++i) {
          const Expect& e = s.buttons[i];
          SCOPED_TRACE(e.object_name);
          EXPECT_EQ(buttons[i]->objectName(), QLatin1String(e.object_name));
          QQuickItem* circle = Screen::part(buttons[i], "circle");
          QQuickItem* caption = Screen::part(buttons[i], "caption");
          ASSERT_TRUE(circle && caption);
          EXPECT_EQ(circle->width(), e.diameter);
          EXPECT_EQ(circle->height(), e.diameter);
          EXPECT_EQ(CallWindow::accessible_role(circle), QAccessible::Button);
          EXPECT_EQ(CallWindow::accessible_name(circle), QString::fromUtf8(e.label));
          EXPECT_EQ(caption->property("text").toString(), QString::fromUtf8(e.caption));
          EXPECT_EQ(CallWindow::accessible_role(caption), QAccessible::StaticText);
          EXPECT_EQ(CallWindow::accessible_name(caption), QString::fromUtf8(e.caption));
        }

        // What assistive technology sees, in order: the texts and the photo, then each
        // button's circle and caption; rectangles, the catcher, layout boxes, glyphs and
        // touch areas are not exposed.
        QStringList want;
        want << (photo ? QStringLiteral("Graphic:Фото собеседника") : QStringLiteral("StaticText:") + v.letter);
        want << QStringLiteral("StaticText:") + v.name << QStringLiteral("StaticText:") + v.status;
        if (!notice.isEmpty()) want << QStringLiteral("StaticText:") + notice;
        for (const Expect& e : s.buttons)
          want << QStringLiteral("Button:") + QString::fromUtf8(e.label)
               << QStringLiteral("StaticText:") + QString::fromUtf8(e.caption);
        EXPECT_EQ(exposed(screen.root()), want.join(QLatin1Char('\n')).toStdString());
      }
    }
  }
}

// The caller's name and service texts are shown as they are, never read as markup.
TEST(CallScreen, TextsArePlain) {
  CallWindow win;
  CallValues v;
  v.name = QStringLiteral("<b>x</b>");
  v.status = QStringLiteral("<i>y</i>");
  v.notice = QStringLiteral("<u>z</u>");
  Screen screen = show_call(win, v);
  const qreal markup_title = screen.get("call_title")->implicitWidth();
  const qreal markup_status = screen.get("call_status")->implicitWidth();
  const qreal markup_notice = screen.get("call_notice")->implicitWidth();
  v.name = QStringLiteral("x");
  v.status = QStringLiteral("y");
  v.notice = QStringLiteral("z");
  screen = show_call(win, v);
  EXPECT_GT(markup_title, 3 * screen.get("call_title")->implicitWidth());
  EXPECT_GT(markup_status, 3 * screen.get("call_status")->implicitWidth());
  EXPECT_GT(markup_notice, 3 * screen.get("call_notice")->implicitWidth());
}

// ---- Column geometry ------------------------------------------------------------------

TEST(CallScreen, ColumnGeometry) {
  struct Case {
    QSize size;
    QString state;
    QString notice;
  };
  const Case cases[] = {
      {{1100, 720}, QStringLiteral("incoming"), QString()},
      {{1100, 720}, QStringLiteral("connected"), kLongNotice},
      {{760, 480}, QStringLiteral("outgoing"), QString()},
      {{760, 480}, QStringLiteral("reconnecting"), kLongNotice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.width());
    SCOPED_TRACE(c.state.toStdString() + (c.notice.isEmpty() ? "" : " notice"));
    CallWindow win(c.size);
    CallValues v;
    v.state = c.state;
    v.notice = c.notice;
    const Screen screen = show_call(win, v);
    ASSERT_NE(screen.root(), nullptr);
    const qreal W = c.size.width(), H = c.size.height();
    EXPECT_EQ(CallWindow::scene_rect(screen.root()), QRectF(0, 0, W, H));
    EXPECT_EQ(CallWindow::scene_rect(screen.get("call_input_catcher")), QRectF(0, 0, W, H));

    // The cells top to bottom, each at its own height, 18 px apart.
    std::vector<const char*> cells = {"call_photo_row", "call_title", "call_status"};
    if (!c.notice.isEmpty()) cells.push_back("call_notice_slot");
    cells.push_back("call_spacer");
    cells.push_back("call_button_row");
    std::vector<QRectF> rects;
    for (const char* name : cells) {
      ASSERT_NE(screen.get(name), nullptr) << name;
      rects.push_back(CallWindow::scene_rect(screen.get(name)));
      EXPECT_DOUBLE_EQ(rects.back().left(), 0) << name;
      EXPECT_DOUBLE_EQ(rects.back().width(), W) << name;
    }
    EXPECT_DOUBLE_EQ(rects.front().height(), 200);
    EXPECT_DOUBLE_EQ(CallWindow::scene_rect(screen.get("call_spacer")).height(), 24);
    EXPECT_DOUBLE_EQ(CallWindow::scene_rect(screen.get("call_title")).height(),
                     screen.get("call_title")->implicitHeight());
    for (size_t i = 1; i < rects.size(); ++i)
      EXPECT_NEAR(rects[i].top(), rects[i - 1].bottom() + 18, 0.5) << cells[i];
    // The whole column centred in H.
    EXPECT_NEAR(rects.front().top(), H - rects.back().bottom(), 1.0);
    // The button row is as tall as its tallest button: circle, 8 px, the caption's line.
    const std::vector<QQuickItem*> buttons = screen.buttons();
    ASSERT_EQ(buttons.size(), 2u);
    QQuickItem* circle = Screen::part(buttons[0], "circle");
    QQuickItem* caption = Screen::part(buttons[0], "caption");
    EXPECT_DOUBLE_EQ(rects.back().height(), circle->height() + 8 + caption->implicitHeight());

    // A long notice wraps within the window.
    if (!c.notice.isEmpty()) {
      QQuickItem* notice = screen.get("call_notice");
      EXPECT_GT(notice->property("lineCount").toInt(), 1);
      EXPECT_LE(notice->property("contentWidth").toReal(), W);
      EXPECT_DOUBLE_EQ(CallWindow::scene_rect(notice).width(), W);
    }

    // The photo box centred on its own, ring and circle centred in it.
    const QRectF box = CallWindow::scene_rect(screen.get("call_photo_box"));
    EXPECT_EQ(box.size(), QSizeF(200, 200));
    EXPECT_DOUBLE_EQ(box.left(), (W - 200) / 2);
    EXPECT_DOUBLE_EQ(box.top(), rects.front().top());
    EXPECT_EQ(CallWindow::scene_rect(screen.get("call_avatar_circle")), box.adjusted(30, 30, -30, -30));
  }
}

// Below 200 px of width the photo box keeps to the left edge; the rows still span the width.
TEST(CallScreen, NarrowScreenPutsThePhotoBoxAtTheLeft) {
  CallWindow win;
  apply(win.w, CallValues{});
  // The window keeps a minimum size, so the screen is made here in a 180 px wide box.
  auto component = win.make_component(R"(
import QtQuick
import Zazi.Call
import Zazi.MainWindow
Item {
    id: host
    required property CallPart call
    width: 180
    height: 480
    CallScreen { call: host.call }
})");
  std::unique_ptr<QObject> obj(component->createWithInitialProperties({{"call", QVariant::fromValue(win.w->call())}}));
  auto* host = qobject_cast<QQuickItem*>(obj.get());
  ASSERT_NE(host, nullptr) << component->errorString().toStdString();
  host->setParentItem(win.w->contentItem());
  host->setZ(1000);
  win.settle();
  QQuickItem* box = nullptr;
  QQuickItem* title = nullptr;
  for (const ItemInfo& i : QmlHarness::walk(host)) {
    if (i.object_name == QLatin1String("call_photo_box")) box = i.item;
    if (i.object_name == QLatin1String("call_title")) title = i.item;
  }
  ASSERT_TRUE(box && title);
  EXPECT_DOUBLE_EQ(box->mapToItem(host, QPointF(0, 0)).x(), 0);
  EXPECT_DOUBLE_EQ(title->width(), 180);
}

// ---- Level ring -----------------------------------------------------------------------

TEST(CallScreen, LevelRingFollowsTheLevel) {
  const struct {
    float level;
    qreal diameter;
  } cases[] = {{-1, 150}, {0, 150}, {0.5f, 175}, {1, 200}, {3, 200}, {std::nanf(""), 150}};
  CallWindow win;
  Screen screen = show_call(win, CallValues{});
  QQuickItem* ring = screen.get("call_level_ring");
  ASSERT_NE(ring, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    win.w->call()->set_call_level(c.level);
    EXPECT_TRUE(QmlHarness::wait_until([&] { return ring->width() == c.diameter; }, 20000)) << ring->width();
    EXPECT_EQ(ring->height(), c.diameter);
    EXPECT_EQ(ring->property("radius").toReal(), c.diameter / 2);
    EXPECT_EQ(ring->position(), QPointF((200 - c.diameter) / 2, (200 - c.diameter) / 2));
  }
  // A change is animated: the ring passes through sizes between the two levels, growing.
  std::vector<qreal> seen;
  // The connection ends with this test's locals, whatever becomes of the ring.
  QObject watch;
  QObject::connect(ring, &QQuickItem::widthChanged, &watch, [&] { seen.push_back(ring->width()); });
  win.w->call()->set_call_level(0);
  QmlHarness::wait_until([&] { return ring->width() == 150; }, 2000);
  seen.clear();
  // Only the ring moves: the cells of the column stay where they are.
  const QRectF title_before = CallWindow::scene_rect(screen.get("call_title"));
  win.w->call()->set_call_level(1);
  EXPECT_TRUE(QmlHarness::wait_until([&] { return ring->width() == 200; }, 20000));
  ASSERT_GE(seen.size(), 2u);
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](qreal d) { return d > 150 && d < 200; }));
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(CallWindow::scene_rect(screen.get("call_title")), title_before);

  // The ring is redrawn only for a change one can see: each size it takes is a whole pixel,
  // and a level that moves it by under half a pixel (199.75 px) does not move it at all.
  const auto whole = [](qreal d) { return d == std::round(d); };
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), whole)) << ::testing::PrintToString(seen);
  seen.clear();
  win.w->call()->set_call_level(0.995f);
  EXPECT_FALSE(QmlHarness::wait_until([&] { return ring->width() != 200; }, 1000)) << ring->width();
  win.w->call()->set_call_level(0.5f);
  EXPECT_TRUE(QmlHarness::wait_until([&] { return ring->width() == 175; }, 20000));
  ASSERT_FALSE(seen.empty());
  EXPECT_LT(seen.front(), 199.5) << "moved for a change under half a pixel";
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), whole)) << ::testing::PrintToString(seen);
}

// A steady tone's level wobbles by about a percent from one report to the next (seven a
// second); here it straddles a rounding edge of the ring (164.35 px, 164.65 px). The ring
// must not move for it, and the window must not draw: counted, not timed, over twenty
// reports at the call's own cadence.
TEST(CallScreen, SteadyToneDrawsNothing) {
  CallWindow win;
  Screen screen = show_call(win, CallValues{});
  QQuickItem* ring = screen.get("call_level_ring");
  ASSERT_NE(ring, nullptr);
  win.w->call()->set_call_level(0.29f);
  // The glide there ends on its last size (it only grows on its way).
  ASSERT_TRUE(QmlHarness::wait_until([&] { return ring->width() == 164; }, 20000)) << ring->width();
  win.settle();
  int ring_changes = 0, frames = 0, reports = 0;
  QObject::connect(ring, &QQuickItem::widthChanged, ring, [&] { ++ring_changes; });
  QObject::connect(win.w, &QQuickWindow::frameSwapped, ring, [&] { ++frames; });
  QTimer cadence;
  cadence.setInterval(160);
  QObject::connect(&cadence, &QTimer::timeout, ring, [&] {
    win.w->call()->set_call_level(reports % 2 ? 0.287f : 0.293f);
    if (++reports == 20) cadence.stop();
  });
  cadence.start();
  ASSERT_TRUE(QmlHarness::wait_until([&] { return reports == 20; }, 60000));
  QmlHarness::wait_until([] { return false; }, 400);  // a last glide, had one started, ends
  EXPECT_EQ(ring_changes, 0) << "the ring moved for a steady tone";
  EXPECT_LE(frames, 1) << "the window drew for a steady tone";
}

// ---- Backdrop -------------------------------------------------------------------------

// The colour the gradient at `angle` gives a point, by the CSS rule.
QColor css_gradient_at(QPointF p, QSizeF size, double angle = 160) {
  const double a = angle * std::numbers::pi / 180.0;
  const double dx = std::sin(a), dy = -std::cos(a);
  const double length = size.width() * std::abs(dx) + size.height() * std::abs(dy);
  const double along = (p.x() - size.width() / 2) * dx + (p.y() - size.height() / 2) * dy;
  const double t = std::clamp(along / length + 0.5, 0.0, 1.0);
  const QColor from(0x16, 0x20, 0x2B), to(0x0D, 0x12, 0x18);
  return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                          from.blueF() + (to.blueF() - from.blueF()) * t);
}

TEST(CallScreen, BackdropIsTheCssGradient) {
  for (QSize size : {QSize(1100, 720), QSize(760, 480)}) {
    SCOPED_TRACE(size.width());
    CallWindow win(size);
    Screen screen = show_call(win, CallValues{});
    // The backdrop alone: the content is hidden for this look.
    screen.get("call_column")->setVisible(false);
    win.settle();
    const QImage shot = win.h.window()->grabWindow();
    const qreal W = size.width() - 1, H = size.height() - 1;
    const QSizeF box(size);
    const double a = 160.0 * std::numbers::pi / 180.0;
    const QPointF centre(box.width() / 2, box.height() / 2), d(std::sin(a), -std::cos(a));
    const QPointF points[] = {{0, 0}, {W, 0}, {0, H}, {W, H}, centre, centre - d * 200, centre + d * 150,
                              {W * 0.8, H * 0.15}};
    for (QPointF p : points) {
      SCOPED_TRACE(QStringLiteral("%1,%2").arg(p.x()).arg(p.y()).toStdString());
      const QColor want = css_gradient_at(p + QPointF(0.5, 0.5), box);
      EXPECT_TRUE(near(pixel(shot, p), want, 2)) << describe(pixel(shot, p)) << " want " << describe(want);
    }
    // The corners the line runs between are exactly the two colours.
    EXPECT_TRUE(near(pixel(shot, {0, 0}), QColor(0x16, 0x20, 0x2B), 1));
    EXPECT_TRUE(near(pixel(shot, {W, H}), QColor(0x0D, 0x12, 0x18), 1));
    // The probes tell the angle apart: 160° turned the other way (200°), or read in Qt's
    // convention (0° to the right, counter-clockwise: -70° here), misses at least one of them.
    for (double wrong : {200.0, -70.0}) {
      const bool all_match = std::all_of(std::begin(points), std::end(points), [&](QPointF p) {
        return near(pixel(shot, p), css_gradient_at(p + QPointF(0.5, 0.5), box, wrong), 2);
      });
      EXPECT_FALSE(all_match) << wrong;
    }
  }
}

// The photo is round without clipping, whatever its shape; without one, the letter on blue.
TEST(CallScreen, PhotoIsRoundAndLetterSitsOnBlue) {
  CallWindow win;
  CallValues v;
  v.photo = true;
  Screen screen = show_call(win, v);
  QQuickItem* photo = screen.get("call_peer_photo");
  ASSERT_NE(photo, nullptr);
  EXPECT_TRUE(QmlHarness::wait_until([&] { return photo->property("ready").toBool(); }));
  win.settle();
  QImage shot = win.h.window()->grabWindow();
  const QRectF r = CallWindow::scene_rect(photo);
  EXPECT_EQ(r.size(), QSizeF(140, 140));
  const QColor red(0xFF, 0, 0);
  EXPECT_TRUE(near(pixel(shot, r.center()), red, 2)) << describe(pixel(shot, r.center()));
  // The left and right edges at mid-height are inside the circle: the photo covers it.
  EXPECT_TRUE(near(pixel(shot, {r.left() + 4, r.center().y()}), red, 2));
  EXPECT_TRUE(near(pixel(shot, {r.right() - 4, r.center().y()}), red, 2));
  // The corners of the box are outside the circle: no red there.
  for (QPointF corner : {r.topLeft() + QPointF(3, 3), r.topRight() + QPointF(-4, 3), r.bottomLeft() + QPointF(3, -4),
                         r.bottomRight() + QPointF(-4, -4)}) {
    const QColor c = pixel(shot, corner);
    EXPECT_LT(c.red(), 0x80) << describe(c);
  }

  v.photo = false;
  v.letter = QStringLiteral("Ж");
  screen = show_call(win, v);
  QQuickItem* circle = screen.get("call_avatar_circle");
  QQuickItem* letter = screen.get("call_peer_letter");
  ASSERT_TRUE(circle && letter);
  EXPECT_EQ(screen.get("call_peer_photo"), nullptr);
  shot = win.h.window()->grabWindow();
  const QRectF c = CallWindow::scene_rect(circle);
  // Inside the circle, clear of the letter.
  EXPECT_TRUE(near(pixel(shot, {c.center().x(), c.top() + 10}), QColor(0x35, 0x5B, 0x7B), 1));
  const QRectF l = CallWindow::scene_rect(letter);
  EXPECT_NEAR(l.center().x(), c.center().x(), 0.5);
  EXPECT_NEAR(l.center().y(), c.center().y(), 0.5);
  EXPECT_EQ(letter->property("font").value<QFont>().pixelSize(), 56);
  EXPECT_EQ(letter->property("font").value<QFont>().weight(), QFont::Bold);
}

// ---- Buttons --------------------------------------------------------------------------

struct ButtonLook {
  QColor circle;
  const char* set;
  char32_t glyph;
  QColor glyph_colour;
  const char* caption;
  const char* label;
};

QString glyph_text(char32_t c) { return QString::fromUcs4(&c, 1); }

void check_look(QQuickItem* button, const ButtonLook& want) {
  QQuickItem* circle = Screen::part(button, "circle");
  QQuickItem* glyph = Screen::part(button, "glyph");
  QQuickItem* caption = Screen::part(button, "caption");
  ASSERT_TRUE(circle && glyph && caption);
  const QColor colour = circle->property("color").value<QColor>();
  EXPECT_EQ(colour.rgba(), want.circle.rgba()) << describe(colour) << " want " << describe(want.circle);
  EXPECT_EQ(glyph->property("glyph").toString(), glyph_text(want.glyph));
  const ui::GlyphEntry* entry = ui::find_glyph(QString::fromLatin1(want.set), ui::glyph_key(glyph_text(want.glyph)));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(glyph->property("font").value<QFont>().family(), entry->family);
  EXPECT_EQ(glyph->property("text").toString(), QString::fromUcs4(&entry->code, 1));
  EXPECT_EQ(glyph->property("color").value<QColor>(), want.glyph_colour);
  EXPECT_EQ(caption->property("text").toString(), QString::fromUtf8(want.caption));
  EXPECT_EQ(CallWindow::accessible_name(circle), QString::fromUtf8(want.label));
  EXPECT_EQ(CallWindow::accessible_name(caption), QString::fromUtf8(want.caption));
}

void hover(CallWindow& win, QPointF at) {
  QTest::mouseMove(win.h.window(), at.toPoint());
  win.settle();
}

TEST(CallButtons, LookByHoverAndMute) {
  const QColor white(0xFF, 0xFF, 0xFF), dark(0x16, 0x20, 0x2B);
  const QColor red(0xB9, 0x3A, 0x32), red_hover(0xD0, 0x45, 0x3C);
  const QColor green(0x2F, 0x9E, 0x57), green_hover(0x3F, 0xB4, 0x6A);
  const QColor faint(0xFF, 0xFF, 0xFF, 0x22), faint_hover(0xFF, 0xFF, 0xFF, 0x33);
  const struct Case {
    const char* state;
    bool muted;
    int index;  // in the row, left to right
    qreal diameter;
    qreal glyph_size;
    QRectF glyph_box_x;  // x and width of the glyph box (y and height from the glyph)
    ButtonLook normal, hovered;
  } cases[] = {
      {"incoming", false, 0, 68, 28, {17.9, 0, 32.2, 0},
       {red, "light", 0xE91D, white, "Отклонить", "Отклонить звонок"},
       {red_hover, "light", 0xE91D, white, "Отклонить", "Отклонить звонок"}},
      {"incoming", false, 1, 68, 28, {17.9, 0, 32.2, 0},
       {green, "light", 0xE91B, white, "Принять", "Принять звонок"},
       {green_hover, "light", 0xE91B, white, "Принять", "Принять звонок"}},
      {"connected", false, 0, 60, 24, {16.2, 0, 27.6, 0},
       {faint, "light", 0xE95D, white, "Микрофон", "Выключить микрофон"},
       {faint_hover, "light", 0xE95D, white, "Микрофон", "Выключить микрофон"}},
      {"connected", true, 0, 60, 24, {16.2, 0, 27.6, 0},
       {white, "rounded", 0xF48E, dark, "Микрофон выкл.", "Включить микрофон"},
       {white, "rounded", 0xF48E, dark, "Микрофон выкл.", "Включить микрофон"}},
      {"connected", false, 1, 60, 26, {15.05, 0, 29.9, 0},
       {red, "light", 0xE91D, white, "Завершить", "Завершить звонок"},
       {red_hover, "light", 0xE91D, white, "Завершить", "Завершить звонок"}},
  };
  CallWindow win;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " #" + std::to_string(c.index) + (c.muted ? " muted" : ""));
    CallValues v;
    v.state = QString::fromLatin1(c.state);
    v.muted = c.muted;
    hover(win, {2, 2});
    const Screen screen = show_call(win, v);
    const std::vector<QQuickItem*> buttons = screen.buttons();
    ASSERT_EQ(buttons.size(), 2u);
    QQuickItem* button = buttons[static_cast<size_t>(c.index)];
    QQuickItem* circle = Screen::part(button, "circle");
    QQuickItem* glyph = Screen::part(button, "glyph");
    QQuickItem* caption = Screen::part(button, "caption");
    ASSERT_TRUE(circle && glyph && caption);

    // Box: as wide as the wider of circle and caption; circle at its left; caption below.
    EXPECT_DOUBLE_EQ(button->width(), std::max(c.diameter, caption->implicitWidth()));
    EXPECT_EQ(circle->position(), QPointF(0, 0));
    EXPECT_DOUBLE_EQ(circle->property("radius").toReal(), c.diameter / 2);
    EXPECT_DOUBLE_EQ(caption->y(), c.diameter + 8);
    EXPECT_DOUBLE_EQ(caption->width(), button->width());
    EXPECT_EQ(caption->property("lineCount").toInt(), 1);
    EXPECT_EQ(caption->property("color").value<QColor>(), QColor(0xB7, 0xC3, 0xCC));
    EXPECT_EQ(caption->property("font").value<QFont>().pixelSize(), 14);
    // Glyph box: 1.15 × size wide, centred in the circle.
    EXPECT_NEAR(glyph->x(), c.glyph_box_x.x(), 1e-6);
    EXPECT_NEAR(glyph->width(), c.glyph_box_x.width(), 1e-6);
    EXPECT_DOUBLE_EQ(glyph->height(), std::max(glyph->implicitHeight(), c.glyph_size));
    EXPECT_DOUBLE_EQ(glyph->y(), (c.diameter - glyph->height()) / 2);
    EXPECT_EQ(glyph->property("font").value<QFont>().pixelSize(), static_cast<int>(c.glyph_size));

    check_look(button, c.normal);
    hover(win, CallWindow::scene_rect(circle).center());
    check_look(button, c.hovered);
    // Over the caption the circle is not hovered.
    hover(win, CallWindow::scene_rect(caption).center());
    check_look(button, c.normal);
  }
}

// Real mouse events: only a left click inside the circle raises the button's callback.
TEST(CallButtons, ClicksRaiseTheirCallbacks) {
  const struct {
    const char* state;
    int index;
    const char* raised;
  } cases[] = {
      {"incoming", 0, "on_call_hangup"},
      {"incoming", 1, "on_call_accept"},
      {"connecting", 0, "on_call_mute_toggled true"},
      {"connected", 1, "on_call_hangup"},
  };
  CallWindow win;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " #" + std::to_string(c.index));
    CallValues v;
    v.state = QString::fromLatin1(c.state);
    const Screen screen = show_call(win, v);
    const std::vector<QQuickItem*> buttons = screen.buttons();
    ASSERT_EQ(buttons.size(), 2u);
    QQuickItem* circle = Screen::part(buttons[static_cast<size_t>(c.index)], "circle");
    QQuickItem* caption = Screen::part(buttons[static_cast<size_t>(c.index)], "caption");
    const QPoint centre = CallWindow::scene_rect(circle).center().toPoint();
    win.take_raised();

    QTest::mouseClick(win.h.window(), Qt::LeftButton, Qt::NoModifier, centre);
    win.settle();
    EXPECT_EQ(win.take_raised(), QStringList{QString::fromLatin1(c.raised)});

    QTest::mouseClick(win.h.window(), Qt::RightButton, Qt::NoModifier, centre);
    QTest::mouseClick(win.h.window(), Qt::MiddleButton, Qt::NoModifier, centre);
    QTest::mouseClick(win.h.window(), Qt::LeftButton, Qt::NoModifier, CallWindow::scene_rect(caption).center().toPoint());
    // Pressed inside, released outside.
    QTest::mousePress(win.h.window(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseMove(win.h.window(), centre + QPoint(0, -80));
    QTest::mouseRelease(win.h.window(), Qt::LeftButton, Qt::NoModifier, centre + QPoint(0, -80));
    win.settle();
    EXPECT_TRUE(win.take_raised().isEmpty());

    // Holding a press changes no colour.
    hover(win, {2, 2});
    hover(win, centre);
    ASSERT_TRUE(buttons[static_cast<size_t>(c.index)]->property("hovered").toBool());
    const QColor hovered = circle->property("color").value<QColor>();
    QTest::mousePress(win.h.window(), Qt::LeftButton, Qt::NoModifier, centre);
    win.settle();
    EXPECT_EQ(circle->property("color").value<QColor>(), hovered);
    QTest::mouseRelease(win.h.window(), Qt::LeftButton, Qt::NoModifier, centre);
    win.settle();
    win.take_raised();

    // The default accessible action is a click.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(circle);
    ASSERT_TRUE(a && a->actionInterface());
    EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    win.settle();
    EXPECT_EQ(win.take_raised(), QStringList{QString::fromLatin1(c.raised)});

    // No Tab stop of its own: the screen moves the focus over its buttons (see
    // ButtonsAnswerTheKeyboard).
    for (QQuickItem* b : buttons) EXPECT_FALSE(b->activeFocusOnTab()) << b->objectName().toStdString();
    win.settle();
    EXPECT_TRUE(win.take_raised().isEmpty());
  }
}

// With a handler that writes `call_muted` as the call does, two clicks ask for true then false,
// and the Mic box follows: wider with "Микрофон выкл.", the row re-centred.
TEST(CallButtons, MicAlternatesAndTheRowRecentres) {
  CallWindow win;
  QObject::connect(win.w->call(), &ui::CallPart::on_call_mute_toggled, win.w,
                   [&](bool muted) { win.w->call()->set_call_muted(muted); });
  Screen screen = show_call(win, CallValues{});
  std::vector<QQuickItem*> buttons = screen.buttons();
  ASSERT_EQ(buttons.size(), 2u);
  QQuickItem* mic = buttons[0];
  QQuickItem* row = screen.get("call_buttons");
  const qreal unmuted_width = mic->width();
  win.take_raised();
  const QStringList asked[] = {{QStringLiteral("on_call_mute_toggled true")}, {QStringLiteral("on_call_mute_toggled false")}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    QQuickItem* circle = Screen::part(mic, "circle");
    QTest::mouseClick(win.h.window(), Qt::LeftButton, Qt::NoModifier, CallWindow::scene_rect(circle).center().toPoint());
    win.settle();
    EXPECT_EQ(win.take_raised(), asked[i]);
    EXPECT_EQ(win.w->call()->call_muted(), i == 0);
    QQuickItem* caption = Screen::part(mic, "caption");
    EXPECT_DOUBLE_EQ(mic->width(), std::max<qreal>(60, caption->implicitWidth()));
    if (i == 0) {
      EXPECT_GT(mic->width(), unmuted_width);
      EXPECT_GT(mic->width(), 60);
    } else {
      EXPECT_DOUBLE_EQ(mic->width(), unmuted_width);
    }
    // The group: Mic, 48 px, End, centred in the window.
    const QRectF m = CallWindow::scene_rect(mic), e = CallWindow::scene_rect(buttons[1]);
    EXPECT_DOUBLE_EQ(e.left(), m.right() + 48);
    EXPECT_NEAR(m.left(), win.w->width() - e.right(), 1.0);
    EXPECT_DOUBLE_EQ(CallWindow::scene_rect(row).width(), m.width() + 48 + e.width());
  }
}

// A button made anew starts unhovered: it takes no hover over from the button the last state
// showed in its place, and none at a place it held only for a moment; only the pointer over
// its circle hovers it (Qt hovers an item that appears under a resting pointer at some frame,
// so that one may show hovered before the pointer moves).
TEST(CallButtons, NewButtonsStartUnhovered) {
  CallWindow win;
  CallValues v;
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    v.state = QStringLiteral("incoming");
    Screen screen = show_call(win, v);
    const QRectF circle = CallWindow::scene_rect(Screen::part(screen.buttons()[static_cast<size_t>(index)], "circle"));
    const QPointF at = circle.center();
    hover(win, {2, 2});
    hover(win, at);
    ASSERT_TRUE(screen.buttons()[static_cast<size_t>(index)]->property("hovered").toBool());
    v.state = QStringLiteral("connecting");
    screen = show_call(win, v);
    QTest::qWait(50);
    win.settle();
    QQuickItem* under = nullptr;
    for (QQuickItem* b : screen.buttons()) {
      const bool holds = CallWindow::scene_rect(Screen::part(b, "circle")).contains(at + QPointF(1, 0));
      if (holds) under = b;
      if (!holds) {
        EXPECT_FALSE(b->property("hovered").toBool()) << b->objectName().toStdString();
      }
    }
    ASSERT_NE(under, nullptr) << "the new circle in the old one's place";
    hover(win, at + QPointF(1, 0));
    for (QQuickItem* b : screen.buttons())
      EXPECT_EQ(b->property("hovered").toBool(), b == under) << b->objectName().toStdString();
  }
}

// Without a window to reach (the window going away under it), a button shows its plain look
// (Mic: not muted) and a click or its accessible action does nothing and raises nothing.
TEST(CallButtons, WithoutAWindowNothingHappens) {
  const struct {
    const char* type;
    const char* caption;
    const char* label;
  } cases[] = {
      {"DeclineCallButton", "Отклонить", "Отклонить звонок"},
      {"AcceptCallButton", "Принять", "Принять звонок"},
      {"MicToggleButton", "Микрофон", "Выключить микрофон"},
      {"EndCallButton", "Завершить", "Завершить звонок"},
  };
  CallWindow win;
  win.w->call()->set_call_muted(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto component = win.make_component(QByteArray("import QtQuick\nimport Zazi.Call\n") + c.type + " { call: null }");
    std::unique_ptr<QObject> obj(component->create());
    auto* button = qobject_cast<QQuickItem*>(obj.get());
    ASSERT_NE(button, nullptr) << component->errorString().toStdString();
    button->setParentItem(win.w->contentItem());
    button->setZ(1000);
    win.settle();
    QQuickItem* circle = Screen::part(button, "circle");
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(Screen::part(button, "caption")->property("text").toString(), QString::fromUtf8(c.caption));
    EXPECT_EQ(CallWindow::accessible_name(circle), QString::fromUtf8(c.label));
    win.take_raised();
    QTest::mouseClick(win.h.window(), Qt::LeftButton, Qt::NoModifier, CallWindow::scene_rect(circle).center().toPoint());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(circle);
    ASSERT_TRUE(a && a->actionInterface());
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    win.settle();
    EXPECT_TRUE(win.take_raised().isEmpty());
  }
  EXPECT_EQ(win.h.warning_report(), "");
}

// ---- Input catcher --------------------------------------------------------------------

// Whatever overlay lies beneath (each dialog's slot holds a probe: a button over a list),
// the call screen takes the click, the hover and the wheel; with no call the same events
// reach the probe, so a leak would show.
TEST(CallScreen, NothingBeneathReactsWhileShown) {
  struct Overlay {
    const char* slot_property;
    std::function<void(ui::AppWindowBase*)> open;
    bool call;
  };
  const Overlay overlays[] = {
      {"mediaViewer", [](ui::AppWindowBase* w) { w->shell()->set_media_viewer_open(true); }, false},
      {"mediaViewer", [](ui::AppWindowBase* w) { w->shell()->set_media_viewer_open(true); }, true},
      {"infoDialog", [](ui::AppWindowBase* w) { w->updater()->set_info_dialog_open(true); }, true},
      {"twoFactorCodeDialog", [](ui::AppWindowBase* w) { w->account()->set_two_factor_dialog_open(true); }, true},
      {"profilePanel", [](ui::AppWindowBase* w) { w->chats()->set_profile_panel_open(true); }, true},
      {"pickerDialog", [](ui::AppWindowBase* w) { w->chats()->set_picker_open(true); }, true},
      {"editFormDialog", [](ui::AppWindowBase* w) { w->account()->set_edit_form_open(true); }, true},
      {"actionConfirmDialog", [](ui::AppWindowBase* w) { w->shell()->set_confirm_dialog_open(true); }, true},
  };
  for (const Overlay& o : overlays) {
    SCOPED_TRACE(std::string(o.slot_property) + (o.call ? " under a call" : " without a call"));
    CallWindow win;
    auto fixture = win.make_component(R"(
import QtQuick
Item {
    objectName: "fixture_below"
    property int clicks: 0
    property bool hovered: touch.containsMouse
    property real scrolled: list.contentY
    ListView {
        id: list
        anchors.fill: parent
        model: 500
        delegate: Item { width: 10; height: 40 }
    }
    MouseArea { id: touch; anchors.fill: parent; hoverEnabled: true; onClicked: parent.clicks += 1 }
})");
    win.w->setProperty(o.slot_property, QVariant::fromValue(fixture.get()));
    o.open(win.w);
    CallValues v;
    v.state = o.call ? QStringLiteral("connected") : QString();
    show_call(win, v);
    QQuickItem* below = win.find("fixture_below");
    ASSERT_NE(below, nullptr);
    const QPoint spot(40, 40);  // the backdrop, far from every button
    QTest::mouseMove(win.h.window(), spot);
    QTest::mouseMove(win.h.window(), spot + QPoint(5, 5));
    win.settle();
    const bool hovered = below->property("hovered").toBool();
    QTest::mouseClick(win.h.window(), Qt::LeftButton, Qt::NoModifier, spot);
    QTest::mouseClick(win.h.window(), Qt::RightButton, Qt::NoModifier, spot);
    QWheelEvent wheel(QPointF(spot), QPointF(win.h.window()->mapToGlobal(spot)), QPoint(), QPoint(0, -360), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(win.h.window(), &wheel);
    win.settle();
    QmlHarness::wait_until([&] { return below->property("scrolled").toReal() > 0; }, o.call ? 300 : 3000);
    if (o.call) {
      EXPECT_FALSE(hovered);
      EXPECT_EQ(below->property("clicks").toInt(), 0);
      EXPECT_EQ(below->property("scrolled").toReal(), 0);
      EXPECT_TRUE(win.take_raised().isEmpty());
    } else {
      EXPECT_TRUE(hovered);
      EXPECT_EQ(below->property("clicks").toInt(), 1);
      EXPECT_GT(below->property("scrolled").toReal(), 0);
    }
    win.w->setProperty(o.slot_property, QVariant::fromValue<QObject*>(nullptr));
  }
}

// Text typed into the window, one key at a time.
void type(CallWindow& win, const QString& text) {
  for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, win.h.window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Keys typed while the call screen shows reach nothing behind it: the composer that had the
// focus keeps its draft and sends nothing; once the call is over, the focus is back in the
// composer and typing goes on there.
TEST(CallScreen, KeysStayOnTheCallScreenAndTheFocusComesBackAfter) {
  CallWindow win;
  win.w->messages()->set_open_chat_id(QStringLiteral("c1"));
  win.settle();
  QQuickItem* input = win.find("composer_input");
  ASSERT_NE(input, nullptr);
  QTest::mouseClick(win.h.window(), Qt::LeftButton, Qt::NoModifier,
                    input->mapToScene(QPointF(input->width() / 2, input->height() / 2)).toPoint());
  ASSERT_TRUE(QmlHarness::wait_until([&] { return input->hasActiveFocus(); }));
  type(win, QStringLiteral("draft"));
  ASSERT_EQ(input->property("text").toString(), QStringLiteral("draft"));
  win.take_raised();

  for (const char* state : {"outgoing", "connected"}) {
    SCOPED_TRACE(state);
    CallValues v;
    v.state = QString::fromLatin1(state);
    show_call(win, v);
    type(win, QStringLiteral("hidden"));
    QTest::keyClick(win.h.window(), Qt::Key_Return);
    QTest::keyClick(win.h.window(), Qt::Key_Enter);
    QTest::keyClick(win.h.window(), Qt::Key_Backspace);
    QTest::keyClick(win.h.window(), Qt::Key_Up);
    QTest::keyClick(win.h.window(), Qt::Key_Escape);
    win.settle();
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("draft"));
    EXPECT_FALSE(input->hasActiveFocus());
    EXPECT_TRUE(win.take_raised().isEmpty());
  }

  CallValues ended;
  ended.state = QString();
  show_call(win, ended);
  EXPECT_TRUE(QmlHarness::wait_until([&] { return input->hasActiveFocus(); }))
      << (win.h.window()->activeFocusItem() ? win.h.window()->activeFocusItem()->metaObject()->className() : "none")
      << " " << (win.h.window()->activeFocusItem() ? win.h.window()->activeFocusItem()->objectName().toStdString() : "");
  type(win, QStringLiteral("!"));
  EXPECT_EQ(input->property("text").toString(), QStringLiteral("draft!"));
}

// The call screen by the keyboard alone: Tab, Shift+Tab and the arrows move the focus over
// its buttons (left to right, Tab going round), Enter or Space presses the one with the focus;
// nothing is pressed before a button has the focus, and no key reaches the composer behind.
TEST(CallScreen, ButtonsAnswerTheKeyboard) {
  CallWindow win;
  win.w->messages()->set_open_chat_id(QStringLiteral("c1"));
  win.settle();
  // The button the focus is in: the focus itself rests on the button's circle, the item a
  // screen reader is told has it.
  auto focused = [&]() -> std::string {
    QQuickItem* at = win.h.window()->activeFocusItem();
    while (at && (at->objectName().isEmpty() || at->objectName() == QLatin1String("circle"))) at = at->parentItem();
    return at ? at->objectName().toStdString() : "<none>";
  };
  auto focus_told = [&] {
    QQuickItem* at = win.h.window()->activeFocusItem();
    QAccessibleInterface* a = at ? QAccessible::queryAccessibleInterface(at) : nullptr;
    return a ? a->role() : QAccessible::NoRole;
  };
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(win.h.window(), k, m);
    win.settle();
  };

  // The ringing screen is told to a screen reader once as it appears: the focus it takes,
  // a dialog named by who calls, and nothing said besides.
  {
    AlertLog log;
    CallValues ringing;
    ringing.state = QStringLiteral("incoming");
    show_call(win, ringing);
    const QString calling = QStringLiteral("Входящий звонок: Анна Смирнова");
    int focus_told = 0;
    for (const AlertLog::Event& e : AlertLog::events())
      if (e.type == QAccessible::Focus && e.name == calling) {
        ++focus_told;
        EXPECT_EQ(e.role, QAccessible::Dialog);
      }
    EXPECT_EQ(focus_told, 1);
    EXPECT_EQ(AlertLog::times_told(calling), 0);
  }
  win.take_raised();
  key(Qt::Key_Return);
  EXPECT_TRUE(win.take_raised().isEmpty());

  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* focus;
  };
  const Step ringing_steps[] = {
      {Qt::Key_Tab, Qt::NoModifier, "decline_call_button"},
      {Qt::Key_Tab, Qt::NoModifier, "accept_call_button"},
      {Qt::Key_Tab, Qt::NoModifier, "decline_call_button"},   // round again
      {Qt::Key_Backtab, Qt::ShiftModifier, "accept_call_button"},
      {Qt::Key_Left, Qt::NoModifier, "decline_call_button"},
      {Qt::Key_Left, Qt::NoModifier, "decline_call_button"},  // the arrows stop at the ends
      {Qt::Key_Right, Qt::NoModifier, "accept_call_button"},
  };
  for (const Step& s : ringing_steps) {
    key(s.key, s.modifiers);
    EXPECT_EQ(focused(), s.focus) << "after key " << s.key;
    EXPECT_EQ(focus_told(), QAccessible::Button) << "after key " << s.key;
  }
  QQuickItem* accept = win.find("accept_call_button");
  ASSERT_NE(accept, nullptr);
  QQuickItem* ring = nullptr;
  for (const ItemInfo& i : QmlHarness::walk(accept))
    if (i.object_name == "focusRing") ring = i.item;
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->isVisible());
  key(Qt::Key_Return);
  EXPECT_EQ(win.take_raised(), QStringList{QStringLiteral("on_call_accept")});

  // Answered: the buttons change under the focus, which stays on the screen itself, an object
  // a reader is told of (not the emptied slot of the answer button, which a reader knows
  // nothing of), and a second Enter hangs nothing up.
  {
    AlertLog log;
    CallValues talking;
    show_call(win, talking);
    QQuickItem* screen_item = win.find("call_screen");
    ASSERT_TRUE(QmlHarness::wait_until([&] { return win.h.window()->activeFocusItem() == screen_item; }))
        << win.h.window()->activeFocusItem()->metaObject()->className() << " "
        << win.h.window()->activeFocusItem()->objectName().toStdString();
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(screen_item);
    ASSERT_NE(told, nullptr);
    EXPECT_TRUE(told->state().focused);
    // Told as focused once, and the last focus told (the emptied slot's focus is told as its
    // nearest object's, the screen's, which does not have it then).
    int screen_told = 0;
    const AlertLog::Event* last = nullptr;
    for (const AlertLog::Event& e : AlertLog::events()) {
      if (e.type != QAccessible::Focus) continue;
      last = &e;
      if (e.object == screen_item && e.focused) ++screen_told;
    }
    EXPECT_EQ(screen_told, 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->object, screen_item);
    EXPECT_TRUE(last->focused);
    EXPECT_EQ(last->name, QStringLiteral("Звонок"));
    key(Qt::Key_Return);
    EXPECT_TRUE(win.take_raised().isEmpty());
  }
  key(Qt::Key_Tab);
  EXPECT_EQ(focused(), "mic_toggle_button");
  key(Qt::Key_Space);
  EXPECT_EQ(win.take_raised(), QStringList{QStringLiteral("on_call_mute_toggled true")});
  key(Qt::Key_Right);
  EXPECT_EQ(focused(), "end_call_button");
  key(Qt::Key_Enter);
  EXPECT_EQ(win.take_raised(), QStringList{QStringLiteral("on_call_hangup")});
  EXPECT_EQ(win.find("composer_input")->property("text").toString(), QString());
}

// A call that comes while a dialog or panel is open: the call screen holds the keys and a
// reader's attention over it. Whatever is open (a profile card, a question that clears a
// history, a picker, the media viewer, an edit form), opened before the call or while it
// shows, and whether it rings or talks: Enter confirms nothing behind, typed text reaches no
// field behind, Tab walks the call's own buttons, and a reader is told of the call screen.
// When the call ends the focus is back where it was in the overlay still open (in the
// overlay, for one opened during the call), or where it was before the overlay if that
// closed meanwhile.
TEST(CallScreen, AnOpenOverlayLeavesTheKeysToTheCall) {
  struct Overlay {
    const char* name;
    const char* slot;
    std::function<void(ui::AppWindowBase*, bool)> open;
  };
  const Overlay overlays[] = {
      {"profile card", "slot_profile_panel",
       [](ui::AppWindowBase* w, bool on) {
         w->chats()->set_profile_name(QStringLiteral("Борис"));
         w->chats()->set_profile_letter(QStringLiteral("Б"));
         w->chats()->set_profile_panel_open(on);
       }},
      {"question", "slot_action_confirm_dialog",
       [](ui::AppWindowBase* w, bool on) {
         w->shell()->set_confirm_text(QStringLiteral("Очистить историю?"));
         w->shell()->set_confirm_ok_text(QStringLiteral("Очистить историю"));
         w->shell()->set_confirm_dialog_open(on);
       }},
      {"picker", "slot_picker_dialog",
       [](ui::AppWindowBase* w, bool on) {
         w->chats()->set_picker_title(QStringLiteral("Новый чат"));
         w->chats()->set_picker_open(on);
       }},
      {"media viewer", "slot_media_viewer",
       [](ui::AppWindowBase* w, bool on) { w->shell()->set_media_viewer_open(on); }},
      {"edit form", "slot_edit_form_dialog",
       [](ui::AppWindowBase* w, bool on) {
         w->account()->set_edit_form_kind(QStringLiteral("profile"));
         w->account()->set_edit_form_name(QStringLiteral("Демо"));
         w->account()->set_edit_form_open(on);
       }},
  };
  enum class When { before, during, closes_during };
  enum class Key { enter, tab, typing };
  struct Phase {
    const char* state;
    const char* told;    // what a reader is told as the screen takes the focus
    const char* tab[2];  // the buttons two Tabs reach
  };
  const Phase phases[] = {
      {"incoming", "Входящий звонок: Анна Смирнова", {"decline_call_button", "accept_call_button"}},
      {"connected", "Звонок", {"mic_toggle_button", "end_call_button"}},
  };

  auto focus_of = [](CallWindow& win) { return win.h.window()->activeFocusItem(); };
  auto holds = [](QQuickItem* outer, QQuickItem* item) {
    return outer && item && (outer == item || outer->isAncestorOf(item));
  };
  auto describe_focus = [&](CallWindow& win) {
    QQuickItem* f = focus_of(win);
    return f ? std::string(f->metaObject()->className()) + " " + f->objectName().toStdString() : std::string("none");
  };
  // The button the focus is in (it rests on the button's circle).
  auto focused_button = [&](CallWindow& win) -> std::string {
    QQuickItem* at = focus_of(win);
    while (at && (at->objectName().isEmpty() || at->objectName() == QLatin1String("circle"))) at = at->parentItem();
    return at ? at->objectName().toStdString() : "<none>";
  };
  // The texts of every text field under `item`.
  auto texts_under = [](QQuickItem* item) {
    QStringList out;
    if (!item) return out;
    for (const ItemInfo& i : QmlHarness::walk(item))
      if (i.item->inherits("QQuickTextInput") || i.item->inherits("QQuickTextEdit"))
        out << i.object_name + QLatin1Char('=') + i.item->property("text").toString();
    return out;
  };

  for (const Overlay& o : overlays) {
    for (const When when : {When::before, When::during, When::closes_during}) {
      CallWindow win;
      win.w->messages()->set_open_chat_id(QStringLiteral("c1"));
      win.settle();
      QQuickItem* composer = win.find("composer_input");
      ASSERT_NE(composer, nullptr);
      composer->forceActiveFocus(Qt::MouseFocusReason);
      ASSERT_TRUE(QmlHarness::wait_until([&] { return composer->hasActiveFocus(); }));
      for (const Phase& phase : phases) {
        for (const Key key : {Key::enter, Key::tab, Key::typing}) {
          SCOPED_TRACE(std::string(o.name) + ", opened " +
                       (when == When::before   ? "before the call"
                        : when == When::during ? "during the call"
                                               : "before, closed during") +
                       ", " + phase.state + ", " +
                       (key == Key::enter ? "Enter"
                        : key == Key::tab ? "Tab"
                                          : "typing"));
          QPointer<QQuickItem> had_focus;
          if (when != When::during) {
            o.open(win.w, true);
            ASSERT_TRUE(QmlHarness::wait_until([&] { return holds(win.slot_item(o.slot), focus_of(win)); }, 3000))
                << describe_focus(win);
            win.settle();
            had_focus = focus_of(win);
          }
          win.take_raised();
          AlertLog log;
          CallValues v;
          v.state = QString::fromLatin1(phase.state);
          show_call(win, v);
          if (when == When::during) {
            o.open(win.w, true);
            ASSERT_TRUE(QmlHarness::wait_until([&] { return win.slot_item(o.slot) != nullptr; }));
            win.settle();
          }
          QQuickItem* screen = win.find("call_screen");
          ASSERT_NE(screen, nullptr);
          EXPECT_EQ(focus_of(win), screen) << describe_focus(win);
          QString last_told;
          for (const AlertLog::Event& e : AlertLog::events())
            if (e.type == QAccessible::Focus) last_told = e.name;
          EXPECT_EQ(last_told.toStdString(), phase.told);

          QQuickItem* overlay = win.slot_item(o.slot);
          ASSERT_NE(overlay, nullptr);
          const QStringList texts = texts_under(overlay);
          switch (key) {
            case Key::enter:
              QTest::keyClick(win.h.window(), Qt::Key_Return);
              win.settle();
              QTest::keyClick(win.h.window(), Qt::Key_Space);
              win.settle();
              EXPECT_EQ(focus_of(win), screen) << describe_focus(win);
              break;
            case Key::tab:
              for (const char* button : phase.tab) {
                QTest::keyClick(win.h.window(), Qt::Key_Tab);
                win.settle();
                EXPECT_EQ(focused_button(win), button) << describe_focus(win);
              }
              break;
            case Key::typing:
              type(win, QStringLiteral("abc"));
              win.settle();
              EXPECT_EQ(focus_of(win), screen) << describe_focus(win);
              break;
          }
          EXPECT_EQ(texts_under(overlay).join(QLatin1Char(' ')).toStdString(),
                    texts.join(QLatin1Char(' ')).toStdString());
          EXPECT_EQ(composer->property("text").toString(), QString());
          EXPECT_EQ(win.take_raised().join(QStringLiteral(", ")).toStdString(), "");

          if (when == When::closes_during) {
            o.open(win.w, false);
            ASSERT_TRUE(QmlHarness::wait_until([&] { return win.slot_item(o.slot) == nullptr; }));
            win.settle();
            EXPECT_TRUE(holds(screen, focus_of(win))) << describe_focus(win);
          }
          CallValues ended;
          ended.state = QString();
          show_call(win, ended);
          if (when == When::before) {
            EXPECT_TRUE(QmlHarness::wait_until([&] { return had_focus && focus_of(win) == had_focus.data(); }, 3000))
                << describe_focus(win);
          } else if (when == When::during) {
            EXPECT_TRUE(QmlHarness::wait_until([&] { return holds(win.slot_item(o.slot), focus_of(win)); }, 3000))
                << describe_focus(win);
          } else {
            EXPECT_TRUE(QmlHarness::wait_until([&] { return composer->hasActiveFocus(); }, 3000))
                << describe_focus(win);
          }
          // The overlay closed: the focus goes back to the composer, for the next round.
          o.open(win.w, false);
          ASSERT_TRUE(QmlHarness::wait_until([&] { return win.slot_item(o.slot) == nullptr; }));
          ASSERT_TRUE(QmlHarness::wait_until([&] { return composer->hasActiveFocus(); }, 3000)) << describe_focus(win);
          win.take_raised();
        }
      }
    }
  }
}

// A call that comes while the window has not the keyboard (a modal dialog of the program, such
// as the file chooser, or another window has it) leaves the focus where it was: once the window
// has the keyboard back and the call is over, the composer that had it before has it again.
TEST(CallScreen, ACallThatComesToAWindowWithoutTheKeyboardGivesTheFocusBackAfter) {
  enum class Away { nowhere, modal_dialog, other_window };
  struct Case {
    const char* name;
    Away away;
  };
  const Case cases[] = {{"the window has the keyboard", Away::nowhere},
                        {"a modal dialog has it", Away::modal_dialog},
                        {"another window has it", Away::other_window}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The open chat in the chat list: a place the focus could go instead.
    ui::RowListModel chats;
    chats.set_rows({{{"id", "c1"},
                     {"kind", "private"},
                     {"letter", "А"},
                     {"preview", "Привет"},
                     {"time", "12:34"},
                     {"title", "Анна Смирнова"},
                     {"avatar", ""},
                     {"unread", 0},
                     {"has_avatar", false},
                     {"muted", false}}},
                   QStringLiteral("id"));
    CallWindow win;
    win.w->chats()->set_chat_model(&chats);
    win.w->messages()->set_open_chat_id(QStringLiteral("c1"));
    win.settle();
    ASSERT_TRUE(QmlHarness::wait_until([&] { return win.find("chat_row") != nullptr; }));
    QQuickItem* composer = win.find("composer_input");
    ASSERT_NE(composer, nullptr);
    composer->forceActiveFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QmlHarness::wait_until([&] { return composer->hasActiveFocus(); }));
    QDialog dialog;
    QWindow other;
    if (c.away == Away::modal_dialog) {
      dialog.setWindowModality(Qt::ApplicationModal);
      dialog.show();
      dialog.activateWindow();
    } else if (c.away == Away::other_window) {
      other.resize(200, 100);
      other.show();
      other.requestActivate();
    }
    if (c.away != Away::nowhere) {
      ASSERT_TRUE(QmlHarness::wait_until([&] { return !win.h.window()->isActive(); }));
    }
    CallValues ringing;
    ringing.state = QStringLiteral("incoming");
    show_call(win, ringing);
    // The dialog gives way to the call (as the program's file chooser does).
    dialog.reject();
    other.hide();
    win.h.window()->requestActivate();
    ASSERT_TRUE(QmlHarness::wait_until([&] { return win.h.window()->isActive(); }));
    EXPECT_TRUE(QmlHarness::wait_until([&] { return win.find("call_screen")->hasActiveFocus(); }, 3000));
    CallValues ended;
    ended.state = QString();
    show_call(win, ended);
    QQuickItem* at = nullptr;
    EXPECT_TRUE(QmlHarness::wait_until([&] { return (at = win.h.window()->activeFocusItem()) == composer; }, 3000))
        << (at ? at->objectName().toStdString() : "none");
    win.w->chats()->set_chat_model(nullptr);
  }
}

// One sent text message of the open chat, every field of a message row given.
QVariantMap own_message_row() {
  QVariantMap row;
  for (const char* text : {"kind_word", "sender_name", "sender_letter", "sender_avatar", "link", "forwarded_from",
                           "reply_to_id", "reply_author", "reply_text", "media", "file_name", "file_ext", "file_size",
                           "voice_label", "poll_question", "poll_summary"})
    row.insert(QString::fromLatin1(text), QString());
  for (const char* flag :
       {"sending", "read", "edited", "highlighted", "can_edit", "show_sender_avatar", "has_sender_avatar", "has_media",
        "voice_playing", "voice_loading", "has_poll", "poll_closed", "is_downloading"})
    row.insert(QString::fromLatin1(flag), false);
  row.insert("media_width", 0);
  row.insert("media_height", 0);
  row.insert("voice_progress", 0.0);
  row.insert("poll_options", QVariantList());
  row.insert("reactions", QVariantList());
  row.insert("id", QStringLiteral("m1"));
  row.insert("kind", QStringLiteral("text"));
  row.insert("text", QStringLiteral("Привет"));
  row.insert("time_text", QStringLiteral("12:34"));
  row.insert("has_text", true);
  row.insert("outgoing", true);
  row.insert("can_delete", true);
  return row;
}

// A popup menu open when a call comes (the chat's actions, the new-chat menu, "send later",
// a message's actions) goes as the call screen shows: the first click on the call's buttons
// is theirs, a click where the menu stood chooses nothing of it (no question opened beneath the
// call), no menu opens over the call meanwhile, and once the call is over the focus is back in
// the composer that had it before the menu opened.
TEST(CallScreen, AMenuOpenWhenACallComesGoesAndLeavesTheClicksToTheCall) {
  struct Menu {
    const char* name;
    const char* handle;  // the window's handle of its open menu
    const char* entry;   // an entry of it, where a click after the call came lands
    std::function<void(ui::AppWindowBase*)> open;
  };
  const auto by = [](const char* function) {
    return [function](ui::AppWindowBase* w) { QMetaObject::invokeMethod(w, function); };
  };
  const Menu menus[] = {
      {"chat header menu", "chat_header_menu", "entry_delete", by("open_chat_header_menu")},
      {"new-chat menu", "new_chat_menu", "new_chat_menu_group", by("open_new_chat_menu")},
      {"schedule menu", "schedule_menu", "entry_h1", by("open_schedule_menu")},
      // Opened in the middle of the window, where the call's buttons come.
      {"message menu", "message_menu", "entry_delete-me",
       [](ui::AppWindowBase* w) {
         QMetaObject::invokeMethod(w, "open_message_menu", Q_ARG(QVariant, 0), Q_ARG(QVariant, 440),
                                   Q_ARG(QVariant, 300));
       }},
  };
  enum class Click { accept, decline, where_the_menu_stood };
  struct Action {
    const char* name;
    Click click;
    const char* raised;   // what the one click raises
    const char* talking;  // the state the call goes on in, or "" when it is over
  };
  const Action actions[] = {
      {"«Принять»", Click::accept, "on_call_accept", "connected"},
      {"«Отклонить»", Click::decline, "on_call_hangup", ""},
      {"where the menu stood", Click::where_the_menu_stood, "", ""},
  };
  const auto describe_focus = [](CallWindow& win) {
    QQuickItem* f = win.h.window()->activeFocusItem();
    return f ? std::string(f->metaObject()->className()) + " " + f->objectName().toStdString() : std::string("none");
  };
  const auto center = [](QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  };

  for (const Menu& m : menus) {
    for (const Action& a : actions) {
      SCOPED_TRACE(std::string(m.name) + ", click on " + a.name);
      ui::RowListModel rows;
      rows.set_rows({own_message_row()}, QStringLiteral("id"));
      CallWindow win;
      win.w->messages()->set_message_model(&rows);
      win.w->messages()->set_open_chat_id(QStringLiteral("c1"));
      win.settle();
      QQuickItem* composer = win.find("composer_input");
      ASSERT_NE(composer, nullptr);
      composer->forceActiveFocus(Qt::MouseFocusReason);
      ASSERT_TRUE(QmlHarness::wait_until([&] { return composer->hasActiveFocus(); }));
      const auto menu_open = [&] { return win.w->property(m.handle).value<QObject*>() != nullptr; };

      m.open(win.w);
      QQuickItem* entry = nullptr;
      ASSERT_TRUE(QmlHarness::wait_until([&] {
        entry = win.find(m.entry);
        return menu_open() && entry && entry->isVisible() && entry->width() > 0;
      }));
      win.settle();
      const QPoint spot = center(entry);
      win.take_raised();

      CallValues ringing;
      ringing.state = QStringLiteral("incoming");
      show_call(win, ringing);
      EXPECT_TRUE(QmlHarness::wait_until([&] { return !menu_open(); }, 3000));
      // Asked for again while the call shows (a reader's press on the button beneath): none opens.
      m.open(win.w);
      win.settle();
      EXPECT_FALSE(menu_open());

      switch (a.click) {
        case Click::accept:
          ASSERT_NE(win.find("accept_call_button"), nullptr);
          QTest::mouseClick(win.h.window(), Qt::LeftButton, Qt::NoModifier, center(win.find("accept_call_button")));
          break;
        case Click::decline:
          ASSERT_NE(win.find("decline_call_button"), nullptr);
          QTest::mouseClick(win.h.window(), Qt::LeftButton, Qt::NoModifier, center(win.find("decline_call_button")));
          break;
        case Click::where_the_menu_stood:
          QTest::mouseClick(win.h.window(), Qt::LeftButton, Qt::NoModifier, spot);
          break;
      }
      win.settle();
      EXPECT_EQ(win.take_raised().join(QStringLiteral(", ")).toStdString(), a.raised);
      EXPECT_FALSE(menu_open());
      EXPECT_FALSE(win.w->shell()->confirm_dialog_open());

      // The call goes on as the click asked, then ends.
      if (*a.talking != '\0') {
        CallValues talking;
        talking.state = QString::fromLatin1(a.talking);
        show_call(win, talking);
      }
      CallValues ended;
      ended.state = QString();
      show_call(win, ended);
      EXPECT_TRUE(QmlHarness::wait_until([&] { return composer->hasActiveFocus(); }, 3000)) << describe_focus(win);
      EXPECT_FALSE(menu_open());
      win.w->messages()->set_message_model(nullptr);
    }
  }
}

// The clock of the keys' quiet time, stepped by the test; the real one again at the end. The
// keys the test sends are stamped on it too, as a desktop stamps them on its own clock, and
// reach the window as the desktop's do.
struct SteppedKeyClock {
  ui::FreshKeys::Clock::time_point now{};
  SteppedKeyClock() {
    ui::FreshKeys::use_clock([this] { return now; });
  }
  ~SteppedKeyClock() { ui::FreshKeys::use_clock({}); }
  SteppedKeyClock(const SteppedKeyClock&) = delete;
  SteppedKeyClock& operator=(const SteppedKeyClock&) = delete;

  // The stamp of a key pressed at `at`.
  static quint64 stamp_of(ui::FreshKeys::Clock::time_point at) {
    return 3'600'000 + quint64(std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
  }
  // A key event handled now, stamped when it was pressed (now unless told).
  void key(QQuickWindow* window, QEvent::Type type, Qt::Key key, bool repeat = false,
           std::optional<ui::FreshKeys::Clock::time_point> pressed = std::nullopt) const {
    send_desktop_key(window, type, key, stamp_of(pressed.value_or(now)), repeat);
  }
  void click(QQuickWindow* window, Qt::Key k) const {
    key(window, QEvent::KeyPress, k);
    key(window, QEvent::KeyRelease, k);
  }
};

// A question whose answer cannot be taken back (a chat deleted, a history cleared, a group
// left) hears only a key pressed for it. Enter held on the menu entry that asks it, or on a
// call button while it waits behind the call screen, repeats unheard, its release too; a
// fresh Enter or Space meant for «Завершить» or «Принять» that lands up to 600 ms after the
// other side ended the call answers nothing. The question then still answers a fresh key:
// at once when the user's own key opened it, a second after the call screen went when it
// waited behind it (the test's own clock steps over that second).
TEST(DestructiveQuestion, HearsOnlyAKeyPressedForIt) {
  struct Question {
    const char* entry;  // the header menu's entry that asks it
    const char* action;
    const char* text;
    const char* ok;
  };
  const Question questions[] = {
      {"entry_delete", "delete", "Удалить чат из списка? Историю нельзя будет вернуть.", "Удалить"},
      {"entry_clear", "clear", "Очистить историю этого чата у вас? Сообщения останутся у собеседника.", "Очистить"},
      {"entry_leave", "leave", "Покинуть группу или канал? Вернуться можно только по приглашению.", "Покинуть"},
  };
  enum class Before { menu_entry, call_button, call_ended };
  struct Story {
    const char* what;
    Before before;
    const char* state;   // the call's state meanwhile
    int tabs;            // Tabs that bring the call screen's focus to the button
    const char* raised;  // what the press on the call button asks for
    Qt::Key key;
    bool on_ok;             // the focus was on the question's confirm button when the call came
    int after_ms;           // for a fresh key: how long after the call screen went it lands
    int answer_ms;          // when the fresh key that answers lands (from the focus coming back)
    bool unmarked = false;  // the held key's repeats come unmarked
  };
  const Story stories[] = {
      {"Enter held on the menu entry", Before::menu_entry, "", 0, "", Qt::Key_Return, false, 0, 0},
      {"keypad Enter held on the menu entry", Before::menu_entry, "", 0, "", Qt::Key_Enter, false, 0, 0},
      {"Enter held on the menu entry, its repeats unmarked", Before::menu_entry, "", 0, "", Qt::Key_Return, false, 0, 0,
       true},
      {"Enter held on «Отклонить»", Before::call_button, "incoming", 1, "on_call_hangup", Qt::Key_Return, false, 0,
       1000},
      {"Enter held on «Принять» as the other side hangs up", Before::call_button, "incoming", 2, "on_call_accept",
       Qt::Key_Return, false, 0, 1000},
      {"Enter held on «Завершить»", Before::call_button, "connected", 2, "on_call_hangup", Qt::Key_Return, false, 0,
       1000},
      {"Enter held on «Завершить», its repeats unmarked", Before::call_button, "connected", 2, "on_call_hangup",
       Qt::Key_Return, false, 0, 1000, true},
      {"Space held on «Завершить», the question's button focused", Before::call_button, "connected", 2,
       "on_call_hangup", Qt::Key_Space, true, 0, 1000},
      {"Enter 0 ms after the call ended", Before::call_ended, "connected", 2, "", Qt::Key_Return, false, 0, 1000},
      {"Enter 100 ms after, meant for «Принять»", Before::call_ended, "incoming", 2, "", Qt::Key_Return, false, 100,
       1000},
      {"Enter 300 ms after, meant for «Завершить»", Before::call_ended, "connected", 2, "", Qt::Key_Return, false, 300,
       1000},
      {"keypad Enter 500 ms after", Before::call_ended, "connected", 2, "", Qt::Key_Enter, false, 500, 1000},
      {"Enter 600 ms after", Before::call_ended, "connected", 2, "", Qt::Key_Return, false, 600, 1000},
      {"Space 300 ms after, the question's button focused", Before::call_ended, "connected", 2, "", Qt::Key_Space, true,
       300, 1000},
  };

  using ui::FreshKeys;
  SteppedKeyClock clock;
  FreshKeys::Clock::time_point& now = clock.now;
  const auto step_to = [&](FreshKeys::Clock::time_point from, int ms) { now = from + std::chrono::milliseconds(ms); };

  const auto focus_name = [](CallWindow& win) {
    QQuickItem* f = win.h.window()->activeFocusItem();
    return f ? f->objectName().toStdString() : std::string("none");
  };
  const auto holds = [](QQuickItem* outer, QQuickItem* item) {
    return outer && item && (outer == item || outer->isAncestorOf(item));
  };
  // The keys as the desktop sends them while one is held: presses marked as repeats.
  // The keys as the desktop sends them while one is held: presses marked as repeats, or
  // (`unmarked`) as a release and a press of one time each, which the toolkit leaves unmarked
  // when the window is busy.
  // The held key's repeats come some 40 ms apart.
  const auto repeat = [&](CallWindow& win, const Story& s, int times) {
    for (int i = 0; i < times; ++i) {
      now += std::chrono::milliseconds(40);
      if (s.unmarked) clock.key(win.h.window(), QEvent::KeyRelease, s.key);
      clock.key(win.h.window(), QEvent::KeyPress, s.key, !s.unmarked);
      win.settle();
    }
  };
  // The held key let go at last.
  const auto let_go = [&](CallWindow& win, Qt::Key key) {
    now += std::chrono::milliseconds(40);
    clock.key(win.h.window(), QEvent::KeyRelease, key);
  };
  const auto answers = [](const QStringList& raised) {
    return raised.filter(QStringLiteral("on_confirm_dialog_result")).join(QStringLiteral(", ")).toStdString();
  };

  for (const Question& q : questions) {
    CallWindow win;
    win.w->messages()->set_open_chat_id(QStringLiteral("c1"));
    win.w->chats()->set_chat_can_leave(true);
    const auto ask = [&] {
      win.w->shell()->set_confirm_text(QString::fromUtf8(q.text));
      win.w->shell()->set_confirm_ok_text(QString::fromUtf8(q.ok));
      win.w->shell()->set_confirm_dialog_open(true);
    };
    // The program asks as the chosen entry tells it to.
    QObject::connect(win.w->chats(), &ui::ChatsPart::on_chat_menu_action, win.w, [&](const QString& action) {
      if (action == QLatin1String(q.action)) ask();
    });
    win.settle();
    for (const Story& s : stories) {
      SCOPED_TRACE(std::string(q.entry) + ": " + s.what);
      const auto question = [&] { return win.slot_item("slot_action_confirm_dialog"); };
      QQuickItem* composer = win.find("composer_input");
      ASSERT_NE(composer, nullptr);
      composer->forceActiveFocus(Qt::MouseFocusReason);
      ASSERT_TRUE(QmlHarness::wait_until([&] { return composer->hasActiveFocus(); }));
      win.take_raised();
      FreshKeys::Clock::time_point back{};
      if (s.before == Before::menu_entry) {
        QMetaObject::invokeMethod(win.w, "open_chat_header_menu");
        QQuickItem* entry = nullptr;
        ASSERT_TRUE(QmlHarness::wait_until([&] {
          entry = win.find(q.entry);
          return entry && entry->isVisible() && entry->height() > 0;
        }));
        entry->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QmlHarness::wait_until([&] { return entry->hasActiveFocus(); }));
        clock.key(win.h.window(), QEvent::KeyPress, s.key);
        ASSERT_TRUE(QmlHarness::wait_until([&] { return holds(question(), win.h.window()->activeFocusItem()); }, 3000))
            << focus_name(win);
        win.settle();
        repeat(win, s, 6);
        let_go(win, s.key);
        win.settle();
        EXPECT_EQ(answers(win.take_raised()), "");
      } else {
        ask();
        ASSERT_TRUE(QmlHarness::wait_until([&] { return holds(question(), win.h.window()->activeFocusItem()); }, 3000))
            << focus_name(win);
        win.settle();
        if (s.on_ok) {
          for (int i = 0; i < 4 && focus_name(win) != "confirm_ok"; ++i) {
            clock.click(win.h.window(), Qt::Key_Tab);
            win.settle();
          }
          ASSERT_EQ(focus_name(win), "confirm_ok");
        }
        CallValues v;
        v.state = QString::fromLatin1(s.state);
        show_call(win, v);
        ASSERT_TRUE(QmlHarness::wait_until([&] {
          return holds(win.find("call_screen"), win.h.window()->activeFocusItem());
        })) << focus_name(win);
        for (int i = 0; i < s.tabs; ++i) {
          clock.click(win.h.window(), Qt::Key_Tab);
          win.settle();
        }
        win.take_raised();
        if (s.before == Before::call_button) {
          // Pressed and held: the call ends on the press, the question gets the focus back
          // and the desktop goes on repeating the key.
          clock.key(win.h.window(), QEvent::KeyPress, s.key);
          win.settle();
          EXPECT_EQ(win.take_raised().join(QStringLiteral(", ")).toStdString(), s.raised);
        }
        CallValues ended;
        ended.state = QString();
        show_call(win, ended);
        ASSERT_TRUE(QmlHarness::wait_until([&] { return holds(question(), win.h.window()->activeFocusItem()); }, 3000))
            << focus_name(win);
        win.settle();
        back = now;
        if (s.on_ok) {
          EXPECT_EQ(focus_name(win), "confirm_ok");
        }
        if (s.before == Before::call_button) {
          repeat(win, s, 6);
          step_to(back, 1500);
          repeat(win, s, 6);
          let_go(win, s.key);
        } else {
          step_to(back, s.after_ms);
          clock.click(win.h.window(), s.key);
        }
        win.settle();
        EXPECT_EQ(answers(win.take_raised()), "");
      }
      ASSERT_NE(question(), nullptr);
      EXPECT_TRUE(holds(question(), win.h.window()->activeFocusItem())) << focus_name(win);

      // A fresh key, pressed for the question a while after the last key let go, answers it.
      now += std::chrono::milliseconds(150);
      if (now < back + std::chrono::milliseconds(s.answer_ms)) step_to(back, s.answer_ms);
      clock.click(win.h.window(), s.key);
      win.settle();
      EXPECT_EQ(answers(win.take_raised()), "on_confirm_dialog_result true");

      win.w->shell()->set_confirm_dialog_open(false);
      ASSERT_TRUE(QmlHarness::wait_until([&] { return question() == nullptr; }));
      win.settle();
    }
  }
}

// The user is writing when a call comes, and the other side hangs up first: the Enter meant for
// «Завершить» lands in the composer that has the focus back, up to a second later. It sends
// nothing, whatever the composer holds (a draft, one whose «Отправить позже» menu was open as
// the call came, a reply, an edit), nor does an Enter held on «Завершить» as the call ends:
// the window beneath the call screen hears the keys that press as a question does that got
// them back from it. A fresh Enter after that quiet time sends, once (the test's own clock
// steps over the second).
TEST(CallScreen, AStrayEnterAfterACallSendsNoDraft) {
  struct Draft {
    const char* what;
    const char* text;
    const char* reply_author;
    bool editing;
    bool schedule_menu;
  };
  const Draft drafts[] = {
      {"a draft", "Пока, созвонимся зав", "", false, false},
      {"a draft with «Отправить позже» open", "Напомню вечером про", "", false, true},
      {"a reply", "Да, до встречи в", "Анна Смирнова", false, false},
      {"an edit", "Исправленный текст сооб", "", true, false},
  };
  struct Stray {
    const char* what;
    int after_ms;     // when the stray Enter is pressed after the focus came back
    bool held;        // held on «Завершить» as the other side hung up, repeating
    int late_ms = 0;  // how much later a busy window gets to it
  };
  const Stray strays[] = {
      {"Enter 0 ms after the other side ended", 0, false},
      {"Enter 300 ms after", 300, false},
      {"Enter 900 ms after", 900, false},
      {"Enter 300 ms after, which the window, busy, gets to a second later", 300, false, 1000},
      {"Enter held on «Завершить», repeating past the quiet time", 0, true},
  };

  using ui::FreshKeys;
  SteppedKeyClock clock;
  FreshKeys::Clock::time_point& now = clock.now;
  const auto focus_name = [](CallWindow& win) {
    QQuickItem* f = win.h.window()->activeFocusItem();
    return f ? f->objectName().toStdString() : std::string("none");
  };
  // Each key some 40 ms after the one before.
  const auto send_key = [&](CallWindow& win, QEvent::Type type, bool repeat) {
    now += std::chrono::milliseconds(40);
    clock.key(win.h.window(), type, Qt::Key_Return, repeat);
    win.settle();
  };
  const auto sent = [](const QStringList& raised) {
    return raised.filter(QStringLiteral("on_send_text")).join(QStringLiteral(", ")).toStdString();
  };

  for (const Draft& d : drafts) {
    CallWindow win;
    win.w->messages()->set_open_chat_id(QStringLiteral("c1"));
    win.settle();
    QQuickItem* composer = win.find("composer_input");
    ASSERT_NE(composer, nullptr);
    for (const Stray& s : strays) {
      SCOPED_TRACE(std::string(d.what) + ", " + s.what);
      win.w->messages()->set_reply_author(QString::fromUtf8(d.reply_author));
      win.w->messages()->set_editing_message(d.editing);
      win.w->messages()->set_composer_text(QString::fromUtf8(d.text));
      composer->forceActiveFocus(Qt::MouseFocusReason);
      ASSERT_TRUE(QmlHarness::wait_until([&] { return composer->hasActiveFocus(); }));
      ASSERT_EQ(composer->property("text").toString(), QString::fromUtf8(d.text));
      if (d.schedule_menu) {
        QMetaObject::invokeMethod(win.w, "open_schedule_menu");
        ASSERT_TRUE(QmlHarness::wait_until([&] {
          QQuickItem* entry = win.find("entry_h1");
          return entry && entry->isVisible() && entry->width() > 0;
        }));
      }
      // The user was writing: a key moves the caret to the draft's end.
      clock.click(win.h.window(), Qt::Key_End);
      win.settle();

      CallValues talking;
      talking.state = QStringLiteral("connected");
      show_call(win, talking);
      ASSERT_TRUE(QmlHarness::wait_until([&] {
        QQuickItem* screen = win.find("call_screen");
        QQuickItem* at = win.h.window()->activeFocusItem();
        return screen && at && (screen == at || screen->isAncestorOf(at));
      })) << focus_name(win);
      win.take_raised();
      if (s.held) {
        for (int i = 0; i < 2 && focus_name(win) != "end_call_button"; ++i) {
          clock.click(win.h.window(), Qt::Key_Tab);
          win.settle();
        }
        // The user presses «Завершить» as the other side hangs up: the press ends the call.
        send_key(win, QEvent::KeyPress, false);
        EXPECT_EQ(win.take_raised().join(QStringLiteral(", ")).toStdString(), "on_call_hangup");
      }
      CallValues ended;
      ended.state = QString();
      show_call(win, ended);
      ASSERT_TRUE(QmlHarness::wait_until([&] { return composer->hasActiveFocus(); }, 3000)) << focus_name(win);
      win.settle();
      const FreshKeys::Clock::time_point back = now;
      if (s.held) {
        for (int i = 0; i < 6; ++i) send_key(win, QEvent::KeyPress, true);
        now = back + std::chrono::milliseconds(1500);
        for (int i = 0; i < 6; ++i) send_key(win, QEvent::KeyPress, true);
        send_key(win, QEvent::KeyRelease, false);
      } else {
        const auto pressed = back + std::chrono::milliseconds(s.after_ms);
        now = pressed + std::chrono::milliseconds(s.late_ms);
        clock.key(win.h.window(), QEvent::KeyPress, Qt::Key_Return, false, pressed);
        // Let go 70 ms on: no window gets to a key before the desktop stamped it.
        now = std::max(now, pressed + std::chrono::milliseconds(70));
        clock.key(win.h.window(), QEvent::KeyRelease, Qt::Key_Return, false, pressed + std::chrono::milliseconds(70));
        win.settle();
      }
      EXPECT_EQ(sent(win.take_raised()), "");
      EXPECT_EQ(composer->property("text").toString(), QString::fromUtf8(d.text));
      EXPECT_TRUE(composer->hasActiveFocus()) << focus_name(win);

      // A fresh Enter, pressed for the composer once the quiet time is over, sends once.
      now += std::chrono::milliseconds(150);
      if (now < back + FreshKeys::kSettle) now = back + FreshKeys::kSettle;
      clock.click(win.h.window(), Qt::Key_Return);
      win.settle();
      EXPECT_EQ(sent(win.take_raised()), "on_send_text " + std::string(d.text));
      now += std::chrono::milliseconds(300);
      clock.click(win.h.window(), Qt::Key_Return);
      win.settle();
      EXPECT_EQ(sent(win.take_raised()), "on_send_text " + std::string(d.text)) << "a later Enter, as ever";
      now += std::chrono::seconds(10);
    }
  }
}

// ---- Screenshots ----------------------------------------------------------------------

TEST(CallScreen, Screenshots) {
  const QString dir = QString::fromStdString(zz::test::binary_dir() + "/screenshots");
  QDir().mkpath(dir);
  qputenv("ZZ_TEST_OUTPUT", dir.toUtf8());
  struct Shot {
    const char* name;
    CallValues values;
  };
  CallValues incoming;
  incoming.state = QStringLiteral("incoming");
  incoming.status = QStringLiteral("Входящий аудиозвонок");
  incoming.photo = true;
  CallValues outgoing;
  outgoing.state = QStringLiteral("outgoing");
  outgoing.status = QStringLiteral("Звонок…");
  outgoing.notice = QStringLiteral("Видео в Zazi пока нет — звонок голосовой");
  CallValues muted;
  muted.state = QStringLiteral("connected");
  muted.status = QStringLiteral("03:27");
  muted.level = 0.6f;
  muted.muted = true;
  CallValues reconnecting;
  reconnecting.state = QStringLiteral("reconnecting");
  reconnecting.status = QStringLiteral("Восстановление связи…");
  const Shot shots[] = {{"incoming_photo", incoming},
                        {"outgoing_letter_notice", outgoing},
                        {"connected_muted", muted},
                        {"reconnecting", reconnecting}};
  for (const char* theme : {"light", "dark"}) {
    for (QSize size : {QSize(1100, 720), QSize(760, 480)}) {
      for (const Shot& s : shots) {
        CallWindow win(size);
        ui::ThemeColors::instance()->applyTheme(QString::fromLatin1(theme));
        Screen screen = show_call(win, s.values);
        QQuickItem* ring = screen.get("call_level_ring");
        const qreal ring_d = 150 + 50 * std::clamp(s.values.level, 0.0f, 1.0f);
        QmlHarness::wait_until([&] { return ring && ring->width() == ring_d; }, 2000);
        if (QQuickItem* photo = screen.get("call_peer_photo"))
          QmlHarness::wait_until([&] { return photo->property("ready").toBool(); });
        const QString file = QStringLiteral("call_%1_%2_%3x%4")
                                 .arg(QLatin1String(s.name), QLatin1String(theme))
                                 .arg(size.width())
                                 .arg(size.height());
        const QImage shot = win.h.screenshot(file);
        EXPECT_GT(distinct_colours(shot), 8) << file.toStdString();
        EXPECT_TRUE(QFile::exists(dir + QLatin1Char('/') + file + QStringLiteral(".png")));
      }
    }
  }
  qunsetenv("ZZ_TEST_OUTPUT");
}

}  // namespace
}  // namespace zz::test
