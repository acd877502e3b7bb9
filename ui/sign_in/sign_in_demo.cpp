#include "sign_in_demo.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>
#include <QVector>

#include "main_window/app_window_base.h"
#include "main_window/row_list_model.h"

namespace zz::ui {
namespace {

// The item named `name` in the item tree under `item`, or nullptr.
QQuickItem* find_item(QQuickItem* item, const QString& name) {
  if (!item || item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = find_item(child, name)) return found;
  return nullptr;
}

struct DemoScreen {
  const char* name;
  const char* stage;      // auth_screen
  const char* form;       // the sign-in shell's credentials form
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

}  // namespace

QStringList sign_in_demo_screens() {
  QStringList names;
  for (const DemoScreen& s : kScreens) names << QString::fromUtf8(s.name);
  return names;
}

bool show_sign_in_demo(QQuickWindow* window, const QString& name) {
  auto* app = qobject_cast<AppWindowBase*>(window);
  if (!app) return false;
  const DemoScreen* screen = nullptr;
  for (const DemoScreen& s : kScreens)
    if (name == QString::fromUtf8(s.name)) screen = &s;
  if (!screen) return false;

  if (screen->methods) {
    RowListModel* model = app->account()->auth_methods();
    if (!model) {
      model = new RowListModel(QStringList{QStringLiteral("id"), QStringLiteral("title")}, app);
      app->account()->set_auth_methods(model);
    }
    const QVector<QVariantMap> rows = {
        {{QStringLiteral("id"), QStringLiteral("totp")}, {QStringLiteral("title"), QStringLiteral("Приложение-аутентификатор")}},
        {{QStringLiteral("id"), QStringLiteral("email")}, {QStringLiteral("title"), QStringLiteral("Код на почту")}},
        {{QStringLiteral("id"), QStringLiteral("recovery_code")}, {QStringLiteral("title"), QStringLiteral("Резервный код")}},
    };
    model->set_rows(rows, QStringLiteral("id"));
  }
  app->account()->set_auth_busy(false);
  app->account()->set_auth_message(QString());
  app->account()->set_auth_code_hint(QString::fromUtf8(screen->prompt));
  app->account()->set_auth_screen(QString::fromUtf8(screen->stage));
  // The sign-in shell starts at the sign-in form when it appears, so the form is chosen
  // after the window has left the signed-in state; the choice is the shell's own.
  app->shell()->set_signed_in(false);
  QQuickItem* shell = find_item(app->contentItem(), QStringLiteral("sign_in_shell"));
  if (!shell) return false;
  shell->setProperty("form", QString::fromUtf8(screen->form));
  return true;
}

}  // namespace zz::ui
