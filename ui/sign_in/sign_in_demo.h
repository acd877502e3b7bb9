#pragma once

// The sign-in screens as demo screens of "DUVUVURA_ZAZI_SCREEN": each name puts the window
// into one sign-in screen with sample content, through the same part values the program
// sets during a real sign-in.

#include <QString>
#include <QStringList>

class QQuickItem;

namespace zz::ui {

class AccountPart;
class ShellPart;

// "sign-in", "register", "forgot-password", "sign-in-methods", "sign-in-code", "sign-in-2fa".
QStringList sign_in_demo_screens();

// Shows the named sign-in screen: signs the window out of view through the shell part (only
// the value; the session itself is left alone), sets the stage, the prompt and the method
// list on the account part, and opens the registration or recovery form of the sign-in shell
// found under `scene` (the window's content item) for those names. False, and nothing
// changed, for any other name (compared exactly) or a missing part or scene.
bool show_sign_in_demo(AccountPart* account, ShellPart* shell, QQuickItem* scene, const QString& name);

}  // namespace zz::ui
