#pragma once

// The window's feature parts under the names QML files take them by (`chats`, `messages`, …),
// to offer a component loaded alone over a window object (QmlHarness::load_offering).

#include <QObject>
#include <QVariantMap>

#include "main_window/app_window_base.h"
#include "main_window/window_parts.h"

namespace zz::test {

inline QVariantMap window_parts(const ui::AppWindowBase& w) {
  return {
      {"account", QVariant::fromValue<QObject*>(w.account())},   {"chats", QVariant::fromValue<QObject*>(w.chats())},
      {"messages", QVariant::fromValue<QObject*>(w.messages())}, {"call", QVariant::fromValue<QObject*>(w.call())},
      {"updater", QVariant::fromValue<QObject*>(w.updater())},   {"shell", QVariant::fromValue<QObject*>(w.shell())}};
}

}  // namespace zz::test
