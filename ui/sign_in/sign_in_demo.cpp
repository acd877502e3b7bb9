/*
 * A fixed table of sign-in screens drives both functions here: one lists the table's names, the
 * other looks a name up and applies its row. Applying a row fills the account part first (method
 * list if the row wants one, then busy state, message, hint and stage), then marks the shell
 * signed out, and last sets the form on the sign-in item found in the scene.
 */
#include "sign_in_demo.h"

#include <QQuickItem>
#include <QVariantMap>
#include <QVector>

#include "foundation/keyboard.h"
#include "main_window/account_part.h"
#include "main_window/row_list_model.h"
#include "main_window/shell_part.h"

namespace zz::ui {
namespace {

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
  // Read from the same table the lookup uses, so a new row is listed and accepted together.
  for (const DemoScreen& s : kScreens) names << QString::fromUtf8(s.name);
  return names;
}

bool show_sign_in_demo(AccountPart* account, ShellPart* shell, QQuickItem* scene, const QString& name) {
  if (!account || !shell || !scene) return false;
  const DemoScreen* screen = nullptr;
  // The match is exact and case-sensitive: "Register" finds nothing.
  for (const DemoScreen& s : kScreens)
    if (name == QString::fromUtf8(s.name)) screen = &s;
  if (!screen) return false;

  if (screen->methods) {
    RowListModel* model = account->auth_methods();
    if (!model) {
      // Parented to the account part, which deletes it; later calls reuse the model.
      model = new RowListModel(QStringList{QStringLiteral("id"), QStringLiteral("title")}, account);
      account->set_auth_methods(model);
    }
    const QVector<QVariantMap> rows = {
        {{QStringLiteral("id"), QStringLiteral("totp")}, {QStringLiteral("title"), QStringLiteral("Приложение-аутентификатор")}},
        {{QStringLiteral("id"), QStringLiteral("email")}, {QStringLiteral("title"), QStringLiteral("Код на почту")}},
        {{QStringLiteral("id"), QStringLiteral("recovery_code")}, {QStringLiteral("title"), QStringLiteral("Резервный код")}},
    };
    // Matching by id keeps delegates: a model holding only "email" keeps that row and gains one
    // before and one after it.
    model->set_rows(rows, QStringLiteral("id"));
  }
  account->set_auth_busy(false);
  account->set_auth_message(QString());
  account->set_auth_code_hint(QString::fromUtf8(screen->prompt));
  account->set_auth_screen(QString::fromUtf8(screen->stage));
  // The sign-in shell starts at the sign-in form when it appears, so the form is chosen
  // after the window has left the signed-in state; the choice is the shell's own.
  shell->set_signed_in(false);
  QQuickItem* sign_in_shell = find_item(scene, QStringLiteral("sign_in_shell"));
  if (!sign_in_shell) return false;
  // Written for every screen, so going from "register" to "sign-in-2fa" replaces the earlier form.
  sign_in_shell->setProperty("form", QString::fromUtf8(screen->form));
  return true;
}

}  // namespace zz::ui
