#include "keyboard.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QStyleHints>
#include <algorithm>
#include <memory>
#include <vector>

namespace zz::ui {
namespace {

// The armed traps, the last armed on top; only the top one acts.
std::vector<FocusTrap*>& trap_stack() {
  static std::vector<FocusTrap*> stack;
  return stack;
}

// The trap of `window` armed last, or nullptr: each window's overlays stack on their own.
FocusTrap* top_trap(const QQuickWindow* window) {
  const auto& stack = trap_stack();
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if ((*it)->window_of_trap() == window) return *it;
  return nullptr;
}

// The windows whose overlay or menu has closed and gives the focus back at a later turn (see
// FocusTrap::disarm, KeyboardNav::refocusLater), one entry for each such closing not yet done.
std::vector<QPointer<QQuickWindow>>& restores_pending() {
  static std::vector<QPointer<QQuickWindow>> pending;
  return pending;
}

// Where the focus goes back to when each of those closings is done (null for none): `from`
// goes away meanwhile, and the focus goes where it would go then (hand_focus_on).
std::vector<std::weak_ptr<QPointer<QQuickItem>>>& return_targets() {
  static std::vector<std::weak_ptr<QPointer<QQuickItem>>> targets;
  return targets;
}

std::shared_ptr<QPointer<QQuickItem>> new_return_target(QQuickItem* item) {
  auto& targets = return_targets();
  targets.erase(std::remove_if(targets.begin(), targets.end(), [](const auto& t) { return t.expired(); }),
                targets.end());
  auto target = std::make_shared<QPointer<QQuickItem>>(item);
  targets.emplace_back(target);
  return target;
}

bool is_or_inside(const QQuickItem* item, const QQuickItem* outer) {
  return item && outer && (item == outer || outer->isAncestorOf(item));
}

bool restore_pending(const QQuickWindow* window) {
  auto& pending = restores_pending();
  pending.erase(std::remove(pending.begin(), pending.end(), nullptr), pending.end());
  return std::find(pending.begin(), pending.end(), window) != pending.end();
}

void restore_done(const QQuickWindow* window) {
  auto& pending = restores_pending();
  auto it = std::find(pending.begin(), pending.end(), window);
  if (it != pending.end()) pending.erase(it);
}

bool usable(const QQuickItem* item) {
  if (!item || !item->window() || !item->isEnabled()) return false;
  for (const QQuickItem* i = item; i; i = i->parentItem())
    if (!i->isVisible()) return false;
  return true;
}

// A popup's items live in the window's overlay layer: a menu opened over an overlay keeps
// its keys.
bool in_popup(const QQuickItem* item) {
  for (const QQuickItem* i = item; i; i = i->parentItem())
    if (i->inherits("QQuickPopupItem")) return true;
  return false;
}

// Where the focus is in `window`, or is to come back to. A window without the keyboard now (a
// modal dialog of the program or another program has it) has no focus item; the one it gives
// the focus back to when it has the keyboard again ends the chain of its focus scopes.
QQuickItem* resting_focus(const QQuickWindow* window) {
  if (QQuickItem* at = window->activeFocusItem()) return at;
  QQuickItem* root = window->contentItem();
  QQuickItem* at = root;
  while (at && at->isFocusScope() && at->scopedFocusItem()) at = at->scopedFocusItem();
  return at == root ? nullptr : at;
}

bool is_tab(const QKeyEvent* e) {
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  return e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
}

void collect_members(QQuickItem* from, std::vector<QQuickItem*>& out) {
  for (QQuickItem* child : from->childItems()) {
    if (!child->isVisible() || !child->isEnabled()) continue;
    if (child->property("roving").toBool())
      out.push_back(child);
    else
      collect_members(child, out);
  }
}

// The window beneath a topmost overlay (the call screen) that went with no other overlay
// left: its keys that press are heard as by a question that got the keys back from it
// (FreshKeys), until the first press it lets through or the next overlay. A press meant for
// «Завершить» that lands after the other side hung up sends no draft from the composer the
// focus is back in, nor presses the call button it is back on. Space typed into a text field
// is text, not a press: it is let through there.
class UncoveredWindow : public QObject {
 public:
  static constexpr char kName[] = "zz_uncovered_window";

  // The topmost overlay of `window` went at `now`, leaving none beneath it.
  static void start(QQuickWindow* window, FreshKeys::Clock::time_point now) {
    end(window);
    new UncoveredWindow(window, now);
  }
  // An overlay arms over the window: it hears the keys itself.
  static void end(QQuickWindow* window) {
    if (!window) return;
    if (auto* guard = window->findChild<UncoveredWindow*>(QLatin1String(kName), Qt::FindDirectChildrenOnly))
      guard->finish();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (!FreshKeys::presses(key->key())) return false;
    const QQuickItem* focus = window_->activeFocusItem();
    if (key->key() == Qt::Key_Space && focus &&
        (focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit")))
      return false;
    if (event->type() == QEvent::KeyRelease) return !keys_.release(key->key(), key->isAutoRepeat(), key->timestamp());
    const bool fresh = keys_.press(key->key(), key->isAutoRepeat(), key->timestamp(), FreshKeys::now());
    if (fresh) finish();
    return !fresh;
  }

 private:
  UncoveredWindow(QQuickWindow* window, FreshKeys::Clock::time_point now) : QObject(window), window_(window) {
    setObjectName(QLatin1String(kName));
    keys_.covered();
    keys_.uncovered(now);
    window->installEventFilter(this);
    // The quiet time runs from the focus coming back (the overlay gives it back a turn after it
    // went), not from the root it rests on meanwhile.
    connect(window, &QQuickWindow::activeFocusItemChanged, this, [this] {
      const QQuickItem* at = window_ ? window_->activeFocusItem() : nullptr;
      if (at && at != window_->contentItem()) keys_.focus_in(FreshKeys::now());
    });
  }
  void finish() {
    setObjectName(QString());
    if (window_) window_->removeEventFilter(this);
    deleteLater();
  }

  QPointer<QQuickWindow> window_;
  FreshKeys keys_;
};

}  // namespace

FocusTrap::FocusTrap(QQuickItem* parent) : QQuickItem(parent) {}

FocusTrap::~FocusTrap() { disarm(); }

void FocusTrap::set_active(bool on) {
  if (active_ == on) return;
  active_ = on;
  emit active_changed();
  update_armed();
}

void FocusTrap::set_initial(QQuickItem* item) {
  if (initial_ == item) return;
  initial_ = item;
  emit initial_changed();
}

void FocusTrap::componentComplete() {
  QQuickItem::componentComplete();
  complete_ = true;
  update_armed();
}

void FocusTrap::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  if (change == ItemSceneChange || change == ItemParentHasChanged || change == ItemVisibleHasChanged)
    update_armed();
}

void FocusTrap::update_armed() {
  const bool want = complete_ && active_ && window() && scope() && isVisible();
  if (want && !armed_)
    arm();
  else if (!want && armed_)
    disarm();
}

void FocusTrap::arm() {
  armed_ = true;
  window_ = window();
  slot_ = scope()->parentItem();
  before_ = resting_focus(window_);
  if (before_ && holds(before_)) before_ = nullptr;
  auto& stack = trap_stack();
  // A topmost overlay of the window shows (the call screen): this one opens beneath it and
  // leaves the focus there. It gives the focus back where the topmost one would have, and the
  // topmost one gives it to this one when it closes.
  const auto over = topmost_ ? stack.end() : std::find_if(stack.begin(), stack.end(), [this](const FocusTrap* t) {
    return t->topmost_ && t->window_of_trap() == window_.data();
  });
  if (over != stack.end()) {
    before_ = (*over)->before_;
    (*over)->before_ = nullptr;
    stack.insert(over, this);
    fresh_keys_.covered();
  } else {
    if (FocusTrap* below = top_trap(window_))
      below->fresh_keys_.covered();
    else
      UncoveredWindow::end(window_);
    stack.push_back(this);
  }
  window_->installEventFilter(this);
  focus_watch_ = connect(window_, &QQuickWindow::activeFocusItemChanged, this, &FocusTrap::focus_moved);
  if (top_trap(window_) != this) return;
  focus_first();
  // The trap arms as the overlay enters the window, before the items declared after it have
  // entered: an `initial` item among those is not yet usable and the first stop took the
  // focus meanwhile. It is handed on once the overlay is all in, unless the focus left the
  // overlay's first stop by then.
  if (initial_ && !initial_->hasActiveFocus()) {
    QPointer<QQuickItem> want = initial_;
    QPointer<QQuickItem> meanwhile = window_->activeFocusItem();
    QMetaObject::invokeMethod(this, [this, want, meanwhile] {
      if (!armed_ || !window_ || top_trap(window_) != this || !usable(want) || !holds(want)) return;
      if (window_->activeFocusItem() == meanwhile.data()) want->forceActiveFocus(Qt::TabFocusReason);
    }, Qt::QueuedConnection);
  }
}

// Something behind the overlay took the focus after it opened (a menu that closed as it
// opened the overlay gives the focus back to its button): that item is where the focus goes
// when the overlay closes, and the overlay takes the focus back now.
void FocusTrap::focus_moved() {
  if (!armed_ || !window_ || top_trap(window_) != this) return;
  QQuickItem* now = window_->activeFocusItem();
  if (holds(now)) fresh_keys_.focus_in(FreshKeys::now());
  // Focus falling back to the window's root is the overlay itself going (or an item inside
  // it); the next key brings the focus back in if the overlay stays.
  // The overlay's own slot (a focus scope, which takes the focus as the overlay leaves it) is
  // no move either.
  if (!now || now == window_->contentItem() || holds(now) || in_popup(now)) return;
  if (slot_ && (now == slot_ || now->isAncestorOf(slot_))) return;
  before_ = now;
  // Taken back after the toolkit has finished this focus change, never in the middle of it.
  QPointer<QQuickItem> moved = now;
  QMetaObject::invokeMethod(this, [this, moved] {
    if (armed_ && window_ && top_trap(window_) == this && moved && window_->activeFocusItem() == moved.data())
      focus_first();
  }, Qt::QueuedConnection);
}

void FocusTrap::disarm() {
  if (!armed_) return;
  // Asked while this trap still counts as armed: once disarmed it is no trap of any window.
  const bool was_top = top_trap(window_) == this;
  // A window being destroyed has let go of its root: nothing in it takes the focus any more,
  // and the items it held may be gone already.
  const bool window_stays = window_ && window_->contentItem();
  auto& stack = trap_stack();
  // An overlay closes beneath another (under the call screen): the focus that one is to give
  // back into this overlay, or to it, goes where this one would have given it.
  if (!was_top && window_stays) {
    for (auto it = std::find(stack.begin(), stack.end(), this); it != stack.end(); ++it) {
      FocusTrap* above = *it;
      if (above == this || above->window_of_trap() != window_.data()) continue;
      if (!above->before_ || holds(above->before_)) above->before_ = before_;
    }
  }
  armed_ = false;
  stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
  if (was_top) {
    if (FocusTrap* below = top_trap(window_))
      below->fresh_keys_.uncovered(FreshKeys::now());
    else if (topmost_ && window_stays)
      UncoveredWindow::start(window_, FreshKeys::now());
  }
  disconnect(focus_watch_);
  if (window_) window_->removeEventFilter(this);
  if (!window_stays) return;
  // The window's focus never stays on the overlay that goes: it rests on the window's root
  // until it is put back below.
  if (scope()) {
    QQuickItem* f = window_->activeFocusItem();
    if (f && (f == scope() || scope()->isAncestorOf(f)) && window_->contentItem())
      window_->contentItem()->forceActiveFocus(Qt::OtherFocusReason);
  }
  if (!was_top) return;
  // Back where the focus was; an item that has gone meanwhile leaves it to the overlay below.
  // Moved once the overlay has left the scene: while it is being taken out the toolkit is
  // still clearing the focus it held, and a move made meanwhile can leave the window's focus
  // on the item being removed.
  std::shared_ptr<QPointer<QQuickItem>> target = new_return_target(before_);
  QPointer<FocusTrap> below = top_trap(window_);
  QQuickWindow* window = window_;
  restores_pending().emplace_back(window);
  auto restore = [window, target, below] {
    restore_done(window);
    QPointer<QQuickItem> back = *target;
    // An overlay opened as this one closed (a picker's choice that asks a question) holds the
    // focus: it gives it back where this one would have, when it closes in turn. Put there
    // now, the focus would be told behind the question and taken back into it at once.
    FocusTrap* top = top_trap(window);
    if (top && top != below.data()) {
      if (usable(back) && !top->holds(back)) top->return_to(back);
      return;
    }
    if (below && below->armed_ && top_trap(below->window_) == below.data()) {
      if (usable(back) && below->holds(back)) {
        if (!back->hasActiveFocus()) back->forceActiveFocus(Qt::PopupFocusReason);
      } else {
        below->focus_first();
      }
    } else if (usable(back) && !back->hasActiveFocus()) {
      back->forceActiveFocus(Qt::PopupFocusReason);
    }
  };
  QMetaObject::invokeMethod(window_, restore, Qt::QueuedConnection);
}

void FocusTrap::return_to(QQuickItem* item) {
  if (armed_ && item && !holds(item)) before_ = item;
}

QQuickItem* find_item(QQuickItem* item, const QString& name) {
  if (!item || item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = find_item(child, name)) return found;
  return nullptr;
}

bool hand_focus_on(QQuickItem* from, const std::function<QQuickItem*()>& to) {
  if (!from) return false;
  QPointer<QQuickItem> next;
  bool asked = false;
  const auto place = [&]() -> QQuickItem* {
    if (!asked) {
      asked = true;
      next = to();
    }
    return next;
  };
  bool handed = false;
  for (const std::weak_ptr<QPointer<QQuickItem>>& weak : return_targets()) {
    const std::shared_ptr<QPointer<QQuickItem>> target = weak.lock();
    if (!target || !is_or_inside(*target, from)) continue;
    *target = place();
    handed = true;
  }
  for (FocusTrap* trap : trap_stack()) {
    if (!is_or_inside(trap->before_, from)) continue;
    trap->before_ = nullptr;
    trap->return_to(place());
    handed = true;
  }
  QQuickWindow* window = from->window();
  if (window && is_or_inside(window->activeFocusItem(), from)) {
    if (QQuickItem* item = place()) item->forceActiveFocus(Qt::OtherFocusReason);
    handed = true;
  }
  return handed;
}

bool FocusTrap::holds(QQuickItem* item) const {
  return item && scope() && (item == scope() || scope()->isAncestorOf(item));
}

void FocusTrap::focus_first() {
  QQuickItem* s = scope();
  if (!s) return;
  if (usable(initial_) && holds(initial_)) {
    initial_->forceActiveFocus(Qt::TabFocusReason);
    return;
  }
  // The first Tab stop inside, found by walking the chain from the scope itself.
  QQuickItem* at = s;
  for (int guard = 0; guard < 2000; ++guard) {
    at = at->nextItemInFocusChain(true);
    if (!at || at == s) break;
    if (holds(at) && at->activeFocusOnTab()) {
      at->forceActiveFocus(Qt::TabFocusReason);
      return;
    }
  }
  s->forceActiveFocus(Qt::OtherFocusReason);
}

void FocusTrap::cycle(bool forward) {
  QQuickItem* s = scope();
  if (!s || !window_) return;
  QQuickItem* from = window_->activeFocusItem();
  if (!holds(from)) from = s;
  QQuickItem* at = from;
  for (int guard = 0; guard < 2000; ++guard) {
    at = at->nextItemInFocusChain(forward);
    if (!at || at == from) break;
    if (holds(at) && at != s && at->activeFocusOnTab()) {
      at->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
  // No Tab stop inside: the overlay itself keeps the keys.
  if (!holds(window_->activeFocusItem())) s->forceActiveFocus(Qt::OtherFocusReason);
}

bool FocusTrap::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_ || !armed_) return false;
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease &&
      event->type() != QEvent::ShortcutOverride)
    return false;
  if (top_trap(window_) != this) return false;
  QQuickItem* focus = window_->activeFocusItem();
  if (focus && in_popup(focus)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (!holds(focus)) {
    // Its release still counts: a repeat's press may follow it once the focus is back.
    if (fresh_keys_only_ && event->type() == QEvent::KeyRelease && FreshKeys::presses(key->key())) fresh_key(key);
    // A key that would act behind the overlay brings the focus in and goes nowhere.
    if (event->type() == QEvent::KeyPress) focus_first();
    return event->type() != QEvent::ShortcutOverride;
  }
  if (tab_cycles_ && event->type() == QEvent::KeyPress && is_tab(key)) {
    const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
    cycle(!back);
    return true;
  }
  if (fresh_keys_only_ && event->type() != QEvent::ShortcutOverride && FreshKeys::presses(key->key()))
    return !fresh_key(key);
  return false;
}

bool FocusTrap::fresh_key(const QKeyEvent* key) {
  if (key->type() == QEvent::KeyPress)
    return fresh_keys_.press(key->key(), key->isAutoRepeat(), key->timestamp(), FreshKeys::now());
  return fresh_keys_.release(key->key(), key->isAutoRepeat(), key->timestamp());
}

KeyboardNav* KeyboardNav::create(QQmlEngine*, QJSEngine*) { return new KeyboardNav(); }

KeyboardNav::KeyboardNav() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool KeyboardNav::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      last_press_was_key_ = true;
      const auto* key = static_cast<const QKeyEvent*>(event);
      FreshKeys::key_seen(key->timestamp(), FreshKeys::now());
      FreshKeys::pressed_anywhere(key->key(), key->timestamp());
      break;
    }
    case QEvent::KeyRelease:
      FreshKeys::key_seen(static_cast<const QKeyEvent*>(event)->timestamp(), FreshKeys::now());
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
      last_press_was_key_ = false;
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

bool KeyboardNav::step(QQuickItem* group, QQuickItem* from, int delta) {
  if (!group) return false;
  if (!from && group->window()) from = group->window()->activeFocusItem();
  std::vector<QQuickItem*> members;
  collect_members(group, members);
  int at = -1;
  for (int i = 0; i < int(members.size()); ++i)
    if (members[i] == from || (from && members[i]->isAncestorOf(from))) at = i;
  if (at < 0) return false;
  const int to = std::clamp(at + delta, 0, int(members.size()) - 1);
  if (to == at) return false;
  members[to]->forceActiveFocus(delta > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool KeyboardNav::overlayHolds(QQuickItem* item) const {
  return item && item->window() && (top_trap(item->window()) != nullptr || restore_pending(item->window()));
}

bool KeyboardNav::focusComingBack(QQuickItem* item) const {
  return item && item->window() && restore_pending(item->window());
}

void KeyboardNav::refocusLater(QQuickItem* item) {
  QQuickWindow* window = item ? item->window() : nullptr;
  if (!window) return;
  restores_pending().emplace_back(window);
  std::shared_ptr<QPointer<QQuickItem>> target = new_return_target(item);
  QMetaObject::invokeMethod(
      window,
      [window, target] {
        restore_done(window);
        QPointer<QQuickItem> back = *target;
        if (!usable(back)) return;
        FocusTrap* trap = top_trap(window);
        if (trap && !trap->holds(back)) {
          trap->return_to(back);
          return;
        }
        QQuickItem* now = window->activeFocusItem();
        if (!now || now == window->contentItem()) back->forceActiveFocus(Qt::PopupFocusReason);
      },
      Qt::QueuedConnection);
}

void KeyboardNav::giveBackTo(QQuickItem* outer, QQuickItem* to) {
  if (!outer || !to) return;
  for (const std::weak_ptr<QPointer<QQuickItem>>& weak : return_targets())
    if (const std::shared_ptr<QPointer<QQuickItem>> target = weak.lock(); target && is_or_inside(*target, outer))
      *target = to;
  for (FocusTrap* trap : trap_stack())
    if (is_or_inside(trap->before_, outer)) trap->return_to(to);
}

bool KeyboardNav::first(QQuickItem* group) {
  if (!group) return false;
  std::vector<QQuickItem*> members;
  collect_members(group, members);
  if (members.empty()) return false;
  members.front()->forceActiveFocus(Qt::PopupFocusReason);
  return true;
}

int KeyboardNav::placeOf(QQuickItem* group, QQuickItem* item) const {
  if (!group || !item) return -1;
  std::vector<QQuickItem*> members;
  collect_members(group, members);
  for (int i = 0; i < int(members.size()); ++i)
    if (members[i] == item || members[i]->isAncestorOf(item)) return i;
  return -1;
}

bool KeyboardNav::focusPlace(QQuickItem* group, int place) {
  if (!group || place < 0) return false;
  std::vector<QQuickItem*> members;
  collect_members(group, members);
  if (members.empty()) return false;
  members[std::min<size_t>(size_t(place), members.size() - 1)]->forceActiveFocus(Qt::OtherFocusReason);
  return true;
}

bool KeyboardNav::menuKey(QQuickItem* group, int key, int modifiers) {
  const bool shift = modifiers & Qt::ShiftModifier;
  int delta = 0;
  if (key == Qt::Key_Down || (key == Qt::Key_Tab && !shift)) delta = 1;
  if (key == Qt::Key_Up || key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift)) delta = -1;
  if (delta == 0) return false;
  if (!step(group, nullptr, delta) && group && group->window() && group->window()->activeFocusItem() == group)
    first(group);
  return true;
}

bool KeyboardNav::press(QQuickItem* item) {
  QAccessibleInterface* a = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  QAccessibleActionInterface* actions = a ? a->actionInterface() : nullptr;
  if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) return false;
  actions->doAction(QAccessibleActionInterface::pressAction());
  return true;
}

int KeyboardNav::caretFlashTime() const { return QGuiApplication::styleHints()->cursorFlashTime(); }

namespace {

// Qt Quick tells assistive technology of an item's focus when the item gets its FocusIn event,
// which comes before the item's own handlers run, and tells it through the nearest item that
// answers assistive technology. An item that hands the focus on at once (a list that makes a
// row current there, a message's slot whose pressed control is made anew) would be told
// first, the item it hands to after it. This holds the item's FocusIn back and tells it once
// the handlers are over, only if nothing took the focus from it. A list that has no rows left
// is told nothing either: the window moves the focus on from an empty list.
class FocusHandOff : public QObject {
 public:
  static constexpr char kName[] = "focus_hand_off";
  explicit FocusHandOff(QQuickItem* item) : QObject(item), item_(item) {
    setObjectName(QLatin1String(kName));
    item->installEventFilter(this);
  }
  static void install(QQuickItem* item) {
    if (item && !item->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly)) new FocusHandOff(item);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != item_ || event->type() != QEvent::FocusIn) return false;
    // The window announces its new focus item after this event, and its handlers may hand
    // the focus on a turn later (a control made anew): looked at the turn after that.
    QMetaObject::invokeMethod(
        this,
        [this] {
          QMetaObject::invokeMethod(
              this, [this] { tell_if_kept(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
  }

 private:
  void tell_if_kept() {
    QQuickWindow* w = item_ ? item_->window() : nullptr;
    if (!w || w->activeFocusItem() != item_ || !QAccessible::isActive()) return;
    if (item_->inherits("QQuickItemView") && item_->property("count").toInt() == 0) return;
    if (item_->property("focus_awaits_row").toBool()) return;
    for (QQuickItem* told = item_; told; told = told->parentItem()) {
      if (!QAccessible::queryAccessibleInterface(told)) continue;
      QAccessibleEvent focus(told, QAccessible::Focus);
      QAccessible::updateAccessibility(&focus);
      return;
    }
  }
  QPointer<QQuickItem> item_;
};

}  // namespace

void KeyboardNav::handsFocusToRows(QQuickItem* list) { FocusHandOff::install(list); }

void KeyboardNav::passFocusOn(QQuickItem* from, QQuickItem* outer) {
  if (!from || !outer || !outer->isAncestorOf(from)) return;
  for (QQuickItem* scope = from->parentItem(); scope && scope != outer; scope = scope->parentItem())
    if (scope->flags() & QQuickItem::ItemIsFocusScope) FocusHandOff::install(scope);
}

void KeyboardNav::readingOrder(QQuickItem* content) {
  if (!content) return;
  QList<QQuickItem*> rows = content->childItems();
  std::stable_sort(rows.begin(), rows.end(), [](const QQuickItem* a, const QQuickItem* b) {
    return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
  });
  for (int i = 1; i < rows.size(); ++i) rows[i]->stackAfter(rows[i - 1]);
}

void KeyboardNav::readingOrderLater(QQuickItem* content) {
  static constexpr const char* kPending = "_zz_reading_order_pending";
  if (!content || content->property(kPending).toBool()) return;
  content->setProperty(kPending, true);
  // Run with `content` as the context: a list gone meanwhile drops the call.
  QMetaObject::invokeMethod(
      content,
      [this, content] {
        content->setProperty(kPending, QVariant());
        readingOrder(content);
      },
      Qt::QueuedConnection);
}

void KeyboardNav::reveal(QQuickItem* flickable, QQuickItem* item, qreal margin) {
  if (!flickable || !item) return;
  auto* content = flickable->property("contentItem").value<QQuickItem*>();
  if (!content || !content->isAncestorOf(item)) return;
  const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
  const qreal view = flickable->height();
  const qreal y = flickable->property("contentY").toReal();
  const qreal room = std::max<qreal>(0, flickable->property("contentHeight").toReal() - view);
  qreal to = y;
  if (r.top() - margin < y)
    to = r.top() - margin;
  else if (r.bottom() + margin > y + view)
    to = std::min(r.top() - margin, r.bottom() + margin - view);
  to = std::clamp<qreal>(to, 0, room);
  if (to != y) flickable->setProperty("contentY", to);
}

}  // namespace zz::ui
