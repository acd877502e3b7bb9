#include "sign_in_demo.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

#include "main_window/row_list_model.h"

namespace zz::ui {
namespace {

struct DemoScreen {
  const char* name;
  const char* stage;      // auth_screen
  const char* form_mode;  // the card's credentials form
  const char* prompt;     // auth_code_hint
  bool methods;           // fill auth_methods
};

constexpr DemoScreen kScreens[] = {
    {"sign-in", "", "", "", false},
    {"register", "", "register", "", false},
    {"forgot-password", "", "forgot", "", false},
    {"sign-in-methods", "challenge-select", "", "", true},
    {"sign-in-code", "challenge-code", "", "Мы отправили код на почту", false},
    {"sign-in-2fa", "2fa", "", "", false},
};

QQuickItem* find_item(QQuickItem* from, const QString& name) {
  if (!from) return nullptr;
  if (from->objectName() == name) return from;
  for (QQuickItem* child : from->childItems())
    if (QQuickItem* found = find_item(child, name)) return found;
  return nullptr;
}

}  // namespace

QStringList sign_in_demo_screens() {
  QStringList names;
  for (const DemoScreen& s : kScreens) names << QString::fromUtf8(s.name);
  return names;
}

bool show_sign_in_demo(QQuickWindow* window, const QString& name) {
  if (!window || window->property("auth_screen").userType() != QMetaType::QString) return false;
  const DemoScreen* screen = nullptr;
  for (const DemoScreen& s : kScreens)
    if (name == QString::fromUtf8(s.name)) screen = &s;
  if (!screen) return false;

  if (screen->methods) {
    auto* model = window->property("auth_methods").value<RowListModel*>();
    if (!model) {
      model = new RowListModel(QStringList{QStringLiteral("id"), QStringLiteral("title")}, window);
      window->setProperty("auth_methods", QVariant::fromValue(model));
    }
    const QVector<QVariantMap> rows = {
        {{QStringLiteral("id"), QStringLiteral("totp")}, {QStringLiteral("title"), QStringLiteral("Приложение-аутентификатор")}},
        {{QStringLiteral("id"), QStringLiteral("email")}, {QStringLiteral("title"), QStringLiteral("Код на почту")}},
        {{QStringLiteral("id"), QStringLiteral("recovery_code")}, {QStringLiteral("title"), QStringLiteral("Резервный код")}},
    };
    model->set_rows(rows, QStringLiteral("id"));
  }
  window->setProperty("auth_busy", false);
  window->setProperty("auth_message", QString());
  window->setProperty("auth_code_hint", QString::fromUtf8(screen->prompt));
  window->setProperty("auth_screen", QString::fromUtf8(screen->stage));
  window->setProperty("signed_in", false);
  // The credentials form is the card's own choice, normally made by its links.
  if (QQuickItem* card = find_item(window->contentItem(), QStringLiteral("auth_screen")))
    card->setProperty("form_mode", QString::fromUtf8(screen->form_mode));
  return true;
}

}  // namespace zz::ui
