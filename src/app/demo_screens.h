#pragma once

// The demo screens "DUVUVURA_ZAZI_SCREEN" names: the sign-in card shows its own; the signed-in
// ones drive the features over the chat list the session has by then (shell/demo_screen.h).

#include <QPointer>
#include <QQuickWindow>

namespace zz::app {

// After the start-up delay, fills the screen named in the environment (nothing when none is).
void schedule_demo_screens(QPointer<QQuickWindow> main_window);

}  // namespace zz::app
