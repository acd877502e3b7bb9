#pragma once

// Keyboard reach of the window's overlays and groups.
//
// FocusTrap: put inside an overlay (a dialog, a panel, the call screen). While it is active
// its parent item holds the keyboard: it takes the focus when the trap arms (its `initial`
// item, else the first Tab stop inside, else the parent itself), Tab and Shift+Tab cycle over
// the Tab stops inside the parent and never leave it, a key that finds the focus outside it
// (nothing behind the overlay may act) brings the focus back in and is swallowed, and when the
// trap ends (the overlay closes) the focus goes back to the item that had it before, or to the
// overlay beneath when that item is gone. Popup menus opened over the overlay keep their keys.
// Traps stack: only the one armed last acts, save that a `topmost` one (the call screen) stays
// on top while it shows: an overlay that opens meanwhile arms beneath it without taking the
// focus, and is where the focus goes when the topmost one closes.
// An overlay whose answer cannot be taken back sets `freshKeysOnly`: the keys that press reach
// it only when pressed for it (fresh_keys.h), after it got the keys back from a trap above it.
//
// KeyboardNav: the helpers the widgets share for groups whose members are not Tab stops of
// their own (tab rail, folder chips, theme and size tiles, call buttons): arrows move among
// the members, which mark themselves with the property `roving: true`; and the screen-reader
// side: a list's rows put in reading order, a focused item scrolled into view.

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <functional>

#include "foundation/fresh_keys.h"

class QJSEngine;
class QKeyEvent;
class QQmlEngine;

namespace zz::ui {

// `from` is about to go (a message whose deletion was confirmed): the focus on it or inside it,
// and the focus an overlay or a menu that holds the keys or has just closed is to give back to
// it, go to `to()` instead, asked once if one of them does (null: the overlay's give-back
// finds nothing). Handed on before `from` goes, the focus never rests on it in passing: a
// reader is told only where it ends. True when the focus was there or was coming back there.
bool hand_focus_on(QQuickItem* from, const std::function<QQuickItem*()>& to);

// The item named `name` in the item tree under `item` (itself included), or nullptr. The item
// tree, not the object tree: a repeater's or a list's delegates are no object children.
QQuickItem* find_item(QQuickItem* item, const QString& name);

class FocusTrap : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool active READ active WRITE set_active NOTIFY active_changed)
  Q_PROPERTY(QQuickItem* initial READ initial WRITE set_initial NOTIFY initial_changed)
  // False leaves Tab to the overlay's own key handling (the call screen moves over buttons
  // that are no Tab stops of their own).
  Q_PROPERTY(bool tabCycles MEMBER tab_cycles_ NOTIFY tab_cycles_changed)
  // True keeps the trap over every other trap of its window while it is armed (the call
  // screen is drawn over every overlay, so it holds the keys over them too).
  Q_PROPERTY(bool topmost MEMBER topmost_ NOTIFY topmost_changed)
  // True lets the keys that press (Enter, Space) through to the overlay only when pressed for
  // it: no repeat of a key held from before, no press in the quiet time after a trap above it
  // went (a question that deletes or clears).
  Q_PROPERTY(bool freshKeysOnly MEMBER fresh_keys_only_ NOTIFY fresh_keys_only_changed)

 public:
  explicit FocusTrap(QQuickItem* parent = nullptr);
  ~FocusTrap() override;

  bool active() const { return active_; }
  void set_active(bool on);
  QQuickItem* initial() const { return initial_; }
  void set_initial(QQuickItem* item);

  // The window the armed trap holds, or nullptr.
  const QQuickWindow* window_of_trap() const { return armed_ ? window_.data() : nullptr; }
  // `item` (outside the overlay) is where the focus goes back when the overlay closes.
  void return_to(QQuickItem* item);
  bool holds(QQuickItem* item) const;

 signals:
  void active_changed();
  void initial_changed();
  void tab_cycles_changed();
  void topmost_changed();
  void fresh_keys_only_changed();

 protected:
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend bool hand_focus_on(QQuickItem* from, const std::function<QQuickItem*()>& to);
  friend class KeyboardNav;
  void update_armed();
  void arm();
  void disarm();
  QQuickItem* scope() const { return parentItem(); }
  void focus_first();
  void cycle(bool forward);
  void focus_moved();
  // Whether a key that presses, reaching the overlay with the focus in it, is let through.
  bool fresh_key(const QKeyEvent* key);

  bool active_ = true;
  bool complete_ = false;
  bool armed_ = false;
  bool tab_cycles_ = true;
  bool topmost_ = false;
  bool fresh_keys_only_ = false;
  FreshKeys fresh_keys_;
  QPointer<QQuickItem> initial_;
  QPointer<QQuickItem> before_;
  QPointer<QQuickItem> slot_;  // the item holding the overlay
  QPointer<QQuickWindow> window_;
  QMetaObject::Connection focus_watch_;
};

class KeyboardNav : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(KeyboardNav)
  QML_SINGLETON

 public:
  static KeyboardNav* create(QQmlEngine*, QJSEngine*);

  // Moves the focus from `from` (the window's focus item when null; or the member holding it) to the member `delta` places on
  // among the visible, enabled members (`roving: true`) under `group`, in tree order; stops at
  // the ends. True when the focus moved.
  Q_INVOKABLE bool step(QQuickItem* group, QQuickItem* from, int delta);
  // Gives the focus to the first member under `group`; false when it has none.
  Q_INVOKABLE bool first(QQuickItem* group);
  // The place of the member that is or holds `item` among the members under `group` (-1 when
  // none is), and the focus given to the member at such a place, or to the last one when fewer
  // are left; false when there is none. A message's controls, made anew when a press is
  // answered (a vote, a reaction), take the focus back at the place that was pressed.
  Q_INVOKABLE int placeOf(QQuickItem* group, QQuickItem* item) const;
  Q_INVOKABLE bool focusPlace(QQuickItem* group, int place);
  // The keys of a popup menu whose entries are the members under `group`: Up and Down (and
  // Tab, Shift+Tab) move over them, from the first one while the group itself has the focus
  // (a menu opened by the pointer); true when the key was one of those.
  Q_INVOKABLE bool menuKey(QQuickItem* group, int key, int modifiers);
  // An overlay of `item`'s window holds the keyboard: its trap is armed, or an overlay that
  // closed has yet to give the focus back (it does so a turn after it has gone).
  Q_INVOKABLE bool overlayHolds(QQuickItem* item) const;
  // An overlay or a menu of `item`'s window has closed and has yet to give the focus back.
  Q_INVOKABLE bool focusComingBack(QQuickItem* item) const;
  // A menu closed: the focus goes back to `item` once the events now waiting have run (what
  // was chosen in the menu is served then). If that opened an overlay, `item` is where the
  // overlay gives the focus back when it closes, and the focus goes straight into the
  // overlay; if something else took the focus meanwhile (the composer, for a reply), it
  // keeps it. Told at once, a reader would hear of `item` before either.
  Q_INVOKABLE void refocusLater(QQuickItem* item);
  // An overlay or a menu that closed gives the focus it is yet to give back to an item in
  // `outer` to `to` instead (a message found by the chat's search goes on from the message
  // list, not from the button or box the search was opened from): the focus goes there
  // straight, never by the item it was taken from.
  Q_INVOKABLE void giveBackTo(QQuickItem* outer, QQuickItem* to);
  // `item` is `outer` or lies inside it.
  Q_INVOKABLE bool holds(QQuickItem* outer, QQuickItem* item) const {
    return outer && item && (outer == item || outer->isAncestorOf(item));
  }
  // The user's latest press was a key, not a pointer button or a touch: a menu opened by it
  // puts the focus on its first entry, one opened by the pointer lights none.
  Q_INVOKABLE bool lastPressWasKey() const { return last_press_was_key_; }
  // Presses `item` as its accessible press action does (a button's `Accessible.onPressAction`):
  // Enter or Space on a control that the arrows reach. False when it offers no press.
  Q_INVOKABLE bool press(QQuickItem* item);
  // The platform's caret blink period in ms (0: the caret does not blink).
  Q_INVOKABLE int caretFlashTime() const;
  // Restacks the children of `content` in reading order (top to bottom, then left to right),
  // so that a list's rows are read in the order they are drawn after rows moved.
  Q_INVOKABLE void readingOrder(QQuickItem* content);
  // The same once the events now waiting have run, once however often it is asked meanwhile:
  // for a row that joins `content` or moves in it (a row made or placed while the list stands
  // still joins the children last, wherever it is drawn).
  Q_INVOKABLE void readingOrderLater(QQuickItem* content);
  // `list` hands the focus it is given to one of its rows at once (the list makes a row
  // current when it takes the focus): a reader is told of that row alone, not first of the
  // list. The list is told as focused only if it keeps the focus itself while it has rows
  // (one without rows is no place for the focus: the window moves it on). Nor is it told
  // while its `focus_awaits_row` is true: a row it does not show yet takes the focus from it
  // once it does (a message jumped to, its page still coming).
  Q_INVOKABLE void handsFocusToRows(QQuickItem* list);
  // The focus scopes around `from` inside `outer` (a message's slots around one of its
  // controls) pass on the focus that falls to them as `from` goes (made anew as its press is
  // answered, and then given the focus again): a reader is told of such a scope (through
  // `outer`) only if it keeps the focus.
  Q_INVOKABLE void passFocusOn(QQuickItem* from, QQuickItem* outer);
  // Scrolls `flickable` the least that brings `item` (inside its content) into view, with a
  // margin of `margin` px.
  Q_INVOKABLE void reveal(QQuickItem* flickable, QQuickItem* item, qreal margin);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KeyboardNav();
  bool last_press_was_key_ = false;
};

}  // namespace zz::ui
