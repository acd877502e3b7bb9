#pragma once

// The sign-in screens as demo screens of "DUVUVURA_ZAZI_SCREEN": each name puts the window
// into one sign-in screen with sample content, through the same window properties the
// program sets during a real sign-in.

#include <QString>
#include <QStringList>

class QQuickWindow;

namespace zz::ui {

// "sign-in", "register", "forgot-password", "sign-in-methods", "sign-in-code", "sign-in-2fa".
QStringList sign_in_demo_screens();

// Shows the named sign-in screen: signs the window out of view (only the properties; the
// session itself is left alone), sets the stage, the prompt and the method list, and opens
// the registration or recovery form for those names. False, and nothing changed, for any
// other name (compared exactly) or a window that is not the program's (AppWindowBase).
bool show_sign_in_demo(QQuickWindow* window, const QString& name);

}  // namespace zz::ui
