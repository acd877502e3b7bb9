#pragma once

// The window's values and callbacks named by string, reached where they live: on the part of
// the feature that owns them (`chats`, `messages`, …), or on the window itself (its layout
// values, its own QML's properties and functions). Needs no window header, so a test that
// reads values this way is not rebuilt when a feature's part changes.

#include <QMetaMethod>
#include <QObject>
#include <QVariant>

namespace zz::test {

// The window's part of that feature ("account", "chats", "messages", "call", "updater",
// "shell"), or nullptr.
inline QObject* window_part(const QObject* window, const char* feature) {
  return window->property(feature).value<QObject*>();
}

// The object that keeps the window's value or callback `name`: the part that declares it, or
// else the window.
inline QObject* holder_of(QObject* window, const char* name) {
  for (const char* feature : {"account", "chats", "messages", "call", "updater", "shell"}) {
    QObject* part = window_part(window, feature);
    if (!part) continue;
    const QMetaObject* mo = part->metaObject();
    if (mo->indexOfProperty(name) >= mo->propertyOffset()) return part;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
      if (mo->method(i).name() == name) return part;
  }
  return window;
}

// A value of the window as QML reads it, from the object that keeps it.
inline QVariant window_value(QObject* window, const char* name) { return holder_of(window, name)->property(name); }

}  // namespace zz::test
