// The toast notice in the program's window: its pill's geometry from the text and the window
// size, long texts wrapping inside the capped pill, its place over every overlay, clicks
// passing through it, one item kept across texts, and its screenshots in both themes.

#include <QDir>
#include <functional>

#include "call/call_fixture.h"
#include "support/test_paths.h"

namespace zz::test {
namespace {

struct ToastItems {
  QQuickItem* root = nullptr;
  QQuickItem* pill = nullptr;
  QQuickItem* text = nullptr;
};

ToastItems toast(const CallWindow& win) {
  ToastItems t;
  t.root = win.slot_item("slot_toast_notice");
  if (!t.root) return t;
  for (const ItemInfo& i : QmlHarness::walk(t.root)) {
    if (i.object_name == QLatin1String("toast_pill")) t.pill = i.item;
    if (i.object_name == QLatin1String("toast_text")) t.text = i.item;
  }
  return t;
}

ToastItems show(CallWindow& win, const QString& text) {
  win.w->shell()->set_toast_text(text);
  QmlHarness::wait_until([&] { return toast(win).text != nullptr; });
  win.settle();
  return toast(win);
}

const QString kLong = QStringLiteral(
    "Не удалось сохранить профиль: сервер ответил ошибкой, попробуйте ещё раз через несколько минут "
    "или проверьте соединение с сетью и настройки прокси");

TEST(ToastNotice, ExistsOnlyWhileTextIsSet) {
  CallWindow win;
  EXPECT_EQ(win.slot_item("slot_toast_notice"), nullptr);
  ToastItems t = show(win, QStringLiteral("Профиль сохранён"));
  ASSERT_NE(t.text, nullptr);
  EXPECT_TRUE(t.pill->isVisible());
  win.w->shell()->set_toast_text(QString());
  EXPECT_TRUE(QmlHarness::wait_until([&] { return win.slot_item("slot_toast_notice") == nullptr; }));
}

// Short texts keep the pill exactly 36 px wider and 18 px taller than the text; texts too wide
// for the window wrap inside a pill capped at W - 40.
TEST(ToastNotice, Geometry) {
  struct Case {
    QSize window;
    QString text;
    bool capped;
  };
  const Case cases[] = {
      {{1100, 720}, QStringLiteral("Сохранено"), false},
      {{760, 480}, QStringLiteral("Код отправлен на вашу почту"), false},
      {{1100, 720}, kLong, true},
      {{400, 480}, kLong, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.width());
    SCOPED_TRACE(c.text.toStdString());
    CallWindow win(c.window);
    ToastItems t = show(win, c.text);
    ASSERT_NE(t.text, nullptr);
    const qreal W = c.window.width(), H = c.window.height();
    const QRectF pill = CallWindow::scene_rect(t.pill);
    const QRectF text = CallWindow::scene_rect(t.text);
    const qreal natural_w = t.text->implicitWidth();
    const int lines = t.text->property("lineCount").toInt();
    if (!c.capped) {
      EXPECT_DOUBLE_EQ(pill.width(), natural_w + 36);
      EXPECT_EQ(lines, 1);
      EXPECT_DOUBLE_EQ(text.width(), natural_w);
    } else {
      EXPECT_GT(natural_w + 36, W - 40) << "the case's text must not fit";
      EXPECT_DOUBLE_EQ(pill.width(), W - 40);
      EXPECT_GT(lines, 1);
      EXPECT_LE(text.width(), W - 76);
    }
    // The text's laid-out height decides the pill's height, 9 px above and below.
    EXPECT_DOUBLE_EQ(pill.height(), t.text->property("contentHeight").toReal() + 18) << lines;
    EXPECT_DOUBLE_EQ(pill.left(), (W - pill.width()) / 2);
    EXPECT_DOUBLE_EQ(pill.bottom(), H - 84);
    EXPECT_DOUBLE_EQ(text.center().x(), pill.center().x());
    EXPECT_DOUBLE_EQ(text.center().y(), pill.center().y());
    EXPECT_TRUE(QRectF(0, 0, W, H).contains(pill));
    EXPECT_TRUE(pill.contains(text));
  }
}

// A window shrinking under a shown toast re-centres and caps the pill in place.
TEST(ToastNotice, FollowsTheWindowSize) {
  CallWindow win({1100, 720});
  ToastItems t = show(win, kLong);
  QQuickItem* before = t.root;
  win.resize({760, 480});
  t = toast(win);
  EXPECT_EQ(t.root, before);
  const QRectF pill = CallWindow::scene_rect(t.pill);
  EXPECT_DOUBLE_EQ(pill.width(), 760 - 40);
  EXPECT_DOUBLE_EQ(pill.bottom(), 480 - 84);
  EXPECT_DOUBLE_EQ(pill.left(), 20);
}

TEST(ToastNotice, NewTextKeepsTheItem) {
  CallWindow win;
  ToastItems first = show(win, QStringLiteral("Сохранено"));
  const qreal short_width = CallWindow::scene_rect(first.pill).width();
  ToastItems second = show(win, QStringLiteral("Письмо для восстановления отправлено"));
  EXPECT_EQ(second.root, first.root);
  EXPECT_EQ(second.text, first.text);
  EXPECT_EQ(second.text->property("text").toString(), QStringLiteral("Письмо для восстановления отправлено"));
  EXPECT_GT(CallWindow::scene_rect(second.pill).width(), short_width);
}

// Outside data (a service's message) is never read as markup, and is what a screen reader says.
TEST(ToastNotice, PlainTextAndAccessibleName) {
  CallWindow win;
  const QString markup = QStringLiteral("<b>x</b>");
  ToastItems t = show(win, markup);
  const qreal markup_width = t.text->implicitWidth();
  t = show(win, QStringLiteral("x"));
  EXPECT_GT(markup_width, 3 * t.text->implicitWidth()) << "the tags were laid out as markup";
  t = show(win, markup);
  EXPECT_EQ(CallWindow::accessible_role(t.text), QAccessible::StaticText);
  EXPECT_EQ(CallWindow::accessible_name(t.text), markup);
  EXPECT_NE(CallWindow::accessible_role(t.pill), QAccessible::StaticText);
  EXPECT_TRUE(CallWindow::accessible_name(t.pill).isEmpty());
}

// Whatever overlay is shown, the toast is drawn over it and a click on the pill reaches it.
TEST(ToastNotice, OverEveryOverlayAndClickThrough) {
  struct Overlay {
    const char* slot_property;
    std::function<void(ui::AppWindowBase*)> open;
  };
  const Overlay overlays[] = {
      {"infoDialog", [](ui::AppWindowBase* w) { w->updater()->set_info_dialog_open(true); }},
      {"twoFactorCodeDialog", [](ui::AppWindowBase* w) { w->account()->set_two_factor_dialog_open(true); }},
      {"profilePanel", [](ui::AppWindowBase* w) { w->chats()->set_profile_panel_open(true); }},
      {"pickerDialog", [](ui::AppWindowBase* w) { w->chats()->set_picker_open(true); }},
      {"editFormDialog", [](ui::AppWindowBase* w) { w->account()->set_edit_form_open(true); }},
      {"actionConfirmDialog", [](ui::AppWindowBase* w) { w->shell()->set_confirm_dialog_open(true); }},
      {"mediaViewer", [](ui::AppWindowBase* w) { w->shell()->set_media_viewer_open(true); }},
      {"callScreen", [](ui::AppWindowBase* w) { w->call()->set_call_state(QStringLiteral("incoming")); }},
  };
  for (const Overlay& o : overlays) {
    SCOPED_TRACE(o.slot_property);
    CallWindow win;
    // An opaque red overlay over the whole window that counts the clicks it gets.
    auto fixture = win.make_component(R"(
import QtQuick
Rectangle {
    objectName: "fixture_overlay"
    color: "#FF0000"
    property int clicks: 0
    MouseArea { anchors.fill: parent; onClicked: parent.clicks += 1 }
})");
    win.w->setProperty(o.slot_property, QVariant::fromValue(fixture.get()));
    o.open(win.w);
    ToastItems t = show(win, QStringLiteral("Сохранено"));
    QQuickItem* overlay = win.find("fixture_overlay");
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(t.pill, nullptr);
    const QRectF pill = CallWindow::scene_rect(t.pill);
    // A point in the pill's left padding, clear of its rounded corners and of the text.
    const QPoint probe(static_cast<int>(pill.left() + 6), static_cast<int>(pill.center().y()));
    const QImage shot = win.h.window()->grabWindow();
    const QColor seen = shot.pixelColor(probe);
    // #1C2530 at 230/255 over red.
    auto over_red = [](int c, int red) { return (c * 230 + red * 25 + 127) / 255; };
    EXPECT_NEAR(seen.red(), over_red(0x1C, 255), 2);
    EXPECT_NEAR(seen.green(), over_red(0x25, 0), 2);
    EXPECT_NEAR(seen.blue(), over_red(0x30, 0), 2);
    QTest::mouseClick(win.h.window(), Qt::LeftButton, Qt::NoModifier, pill.center().toPoint());
    win.settle();
    EXPECT_EQ(overlay->property("clicks").toInt(), 1);
    win.w->setProperty(o.slot_property, QVariant::fromValue<QObject*>(nullptr));
  }
}

TEST(ToastNotice, Screenshots) {
  const QString dir = QString::fromStdString(zz::test::binary_dir() + "/screenshots");
  QDir().mkpath(dir);
  qputenv("ZZ_TEST_OUTPUT", dir.toUtf8());
  for (const char* theme : {"light", "dark"}) {
    for (QSize size : {QSize(1100, 720), QSize(760, 480)}) {
      for (const auto& [name, text] : {std::pair{"short", QStringLiteral("Профиль сохранён")}, std::pair{"long", kLong}}) {
        CallWindow win(size);
        ui::ThemeColors::instance()->applyTheme(QString::fromLatin1(theme));
        show(win, text);
        const QString file = QStringLiteral("toast_%1_%2_%3x%4")
                                 .arg(QLatin1String(name), QLatin1String(theme))
                                 .arg(size.width())
                                 .arg(size.height());
        const QImage shot = win.h.screenshot(file);
        EXPECT_GT(distinct_colours(shot), 4) << file.toStdString();
        EXPECT_TRUE(QFile::exists(dir + QLatin1Char('/') + file + QStringLiteral(".png")));
      }
    }
  }
  qunsetenv("ZZ_TEST_OUTPUT");
}

}  // namespace
}  // namespace zz::test
