#pragma once

// The real window with its sign-in shell, loaded offscreen: the tests drive it through the
// window's sign-in properties, act on the live items (typing, keys, clicks, assistive
// actions) and read the callbacks the window raised.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <map>
#include <memory>

#include "app/window_setup.h"
#include "foundation/style_palette.h"
#include "foundation/theme_colors.h"
#include "main_window/account_part.h"
#include "main_window/app_window_base.h"
#include "main_window/row_list_model.h"
#include "main_window/shell_part.h"
#include "support/program_window_test.h"

namespace zz::test {

class SignInWindow : public ProgramWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramWindowTest::SetUp());
    // Traces hide passwords and codes; the callbacks' own signals carry what was typed.
    using A = zz::ui::AccountPart;
    A* account = w->account();
    QObject::connect(account, &A::on_login, w, [this](const QString& e, const QString& p) {
      typed["on_login"] << QStringList{e, p};
    });
    QObject::connect(account, &A::on_register, w, [this](const QString& n, const QString& e, const QString& p) {
      typed["on_register"] << QStringList{n, e, p};
    });
    QObject::connect(account, &A::on_submit_login_code, w,
                     [this](const QString& c) { typed["on_submit_login_code"] << QStringList{c}; });
    methods = new zz::ui::RowListModel(QStringList{QStringLiteral("id"), QStringLiteral("title")}, w);
    w->account()->set_auth_methods(methods);
    ASSERT_TRUE(h.show_and_wait());
  }
  QQuickItem* find(const char* name) const { return h.find(QString::fromLatin1(name)); }
  // The credentials form the sign-in shell shows ("", "register", "forgot"): the shell's own
  // choice, which the program never reads.
  QString auth_form() const {
    QQuickItem* shell = find("sign_in_shell");
    return shell ? shell->property("form").toString() : QString();
  }
  void set_auth_form(const QString& form) {
    QQuickItem* shell = find("sign_in_shell");
    ASSERT_NE(shell, nullptr);
    shell->setProperty("form", form);
  }
  QQuickItem* item(const char* name) const {
    QQuickItem* i = find(name);
    EXPECT_NE(i, nullptr) << "no item " << name;
    return i;
  }
  bool present(const char* name) const {
    QQuickItem* i = find(name);
    return i && i->isVisible();
  }
  // The input node of a form field (the node assistive technology sees).
  static QQuickItem* input_of(QQuickItem* field) {
    if (!field) return nullptr;
    for (const ItemInfo& i : QmlHarness::walk(field))
      if (i.object_name == QLatin1String("input")) return i.item;
    return nullptr;
  }
  static QAccessibleInterface* acc(QQuickItem* item) {
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  }
  QString text_of(const char* name) const {
    QQuickItem* i = item(name);
    return i ? i->property("text").toString() : QString();
  }
  bool enabled(const char* name) const {
    QQuickItem* i = item(name);
    return i && i->isEnabled();
  }
  void set_field(const char* name, const QString& text) {
    QQuickItem* i = item(name);
    if (i) i->setProperty("text", text);
    settle();
  }
  // The registration form with its fields typed in (an empty e-mail is left untouched).
  void fill_registration(const QString& email, const QString& password, const QString& repeat) {
    set_auth_form(QStringLiteral("register"));
    settle();
    set_field("registration_name", QStringLiteral("Аня"));
    if (!email.isEmpty()) set_field("registration_email", email);
    set_field("registration_password", password);
    set_field("registration_repeat", repeat);
  }
  void click(const char* name) {
    QQuickItem* i = item(name);
    if (!i) return;
    const QPointF c = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
    QTest::mouseClick(h.window(), Qt::LeftButton, Qt::NoModifier, c.toPoint());
    settle();
  }
  // The assistive default action of an item.
  void press_action(const char* name) {
    QAccessibleInterface* a = acc(item(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_NE(a->actionInterface(), nullptr) << name;
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
  }
  void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(h.window(), static_cast<Qt::Key>(k), modifiers);
    settle();
  }
  // Turns the mouse wheel over a window point by whole notches (positive: away from the user,
  // which scrolls up).
  void wheel(QPointF at, int notches) {
    QWheelEvent event(at, h.window()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(h.window(), &event);
    settle();
  }
  // Types ASCII text key by key into the focused item.
  void type(const QString& text) {
    for (QChar c : text) QTest::keyClick(h.window(), c.toLatin1());
    settle();
  }
  // The item that has the keyboard focus: its objectName, or its field's objectName for
  // a field's input node.
  QString focused() const {
    QQuickItem* f = h.window()->activeFocusItem();
    while (f && f->objectName().isEmpty()) f = f->parentItem();
    if (f && f->objectName() == QLatin1String("input")) {
      QQuickItem* p = f->parentItem();
      while (p && (p->objectName().isEmpty() || p->objectName() == QLatin1String("input"))) p = p->parentItem();
      return p ? p->objectName() : QString();
    }
    return f ? f->objectName() : QString();
  }
  // The callbacks raised since the last call, those with secrets with what was typed.
  std::vector<Raised> take_raised() {
    std::vector<Raised> out = ProgramWindowTest::take_raised();
    for (Raised& r : out)
      if (auto it = typed.find(r.name); it != typed.end() && !it->second.isEmpty()) r.args = it->second.takeFirst();
    typed.clear();
    return out;
  }
  void set_methods(const std::vector<std::pair<QString, QString>>& rows) {
    QVector<QVariantMap> maps;
    for (const auto& [id, label] : rows)
      maps.push_back(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("title"), label}});
    methods->set_rows(maps);
    settle();
  }
  // The card's accessible elements as shown now: "role:name" of every visible item with an
  // accessible role, in tree order.
  QStringList accessible_tree() const {
    QStringList out;
    QQuickItem* card = find("auth_screen");
    if (!card) return out;
    for (const ItemInfo& i : QmlHarness::walk(card)) {
      if (!i.visible || i.role == 0) continue;
      out << role_word(i.role) + QLatin1Char(':') + i.accessible_name;
    }
    return out;
  }
  static QString role_word(int role) {
    switch (role) {
      case QAccessible::StaticText: return QStringLiteral("text");
      case QAccessible::EditableText: return QStringLiteral("input");
      case QAccessible::Button: return QStringLiteral("button");
      case QAccessible::Graphic: return QStringLiteral("graphic");
      default: return QString::number(role);
    }
  }

  zz::ui::RowListModel* methods = nullptr;
  std::map<QString, QList<QStringList>> typed;  // arguments of the callbacks with secrets, in order
};

}  // namespace zz::test
