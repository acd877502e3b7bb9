#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QCoreApplication>
#include <QHash>
#include <QInputMethodEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QVariant>
#include <algorithm>
#include <limits>
#include <utility>

namespace zz::ui {
namespace {

// Set while an event is handed on to the platform's bridge.
bool telling_readers = false;

// The QML property that marks an item type as answering through our interfaces.
constexpr char kMarker[] = "ownAccessibleInterface";

// Qt Quick keeps an item's `Accessible` settings in an attached object that is a child of the
// item; its settings are ordinary properties.
QObject* accessible_settings(const QQuickItem* item) {
  if (!item) return nullptr;
  for (QObject* child : item->children())
    if (child->inherits("QQuickAccessibleAttached")) return child;
  return nullptr;
}

bool effectively_visible(const QQuickItem* item) {
  for (const QQuickItem* i = item; i; i = i->parentItem())
    if (!i->isVisible() || qFuzzyIsNull(i->opacity())) return false;
  return true;
}

// Inside an overlay's slot another overlay covers whole (`accessibleCovered`: the call screen
// over a dialog open when the call came): drawn, but nothing of it shows.
bool covered(const QQuickItem* item) {
  for (const QQuickItem* i = item; i; i = i->parentItem())
    if (i->property("accessibleCovered").toBool()) return true;
  return false;
}

// An item marked `Accessible.ignored` (the rows made out of sight after the start), or one that
// declares `accessibleHidden: true` (an icon font's glyph), is out of readers' sight together
// with everything inside it.
bool left_out(const QQuickItem* item) {
  if (item->property("accessibleHidden").toBool()) return true;
  const QObject* s = accessible_settings(item);
  return s && s->property("ignored").toBool();
}

// The accessible items directly below `from`: the nearest descendants that answer assistive
// technology. Items without `Accessible` settings answer nothing and are looked through; an
// item marked `Accessible.ignored` or declared hidden is left out together with everything
// inside it.
void accessible_children(QQuickItem* from, QList<QQuickItem*>& out) {
  for (QQuickItem* child : from->childItems()) {
    if (left_out(child)) continue;
    if (QAccessible::queryAccessibleInterface(child))
      out << child;
    else
      accessible_children(child, out);
  }
}

// Nothing of the item is drawn: it lies wholly outside an ancestor that clips (a list's row
// made ahead of scrolling, beyond the list's view).
bool clipped_away(const QQuickItem* item) {
  const QRectF own(0, 0, item->width(), item->height());
  for (const QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
    if (!p->clip()) continue;
    const QRectF shown = item->mapRectToItem(p, own).intersected(QRectF(0, 0, p->width(), p->height()));
    if (shown.isEmpty()) return true;
  }
  return false;
}

QRect global_rect(const QQuickItem* item, const QRectF& local) {
  if (!item || !item->window()) return {};
  const QRectF scene = item->mapRectToScene(local);
  return QRect(item->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

// An item of ours: what Qt Quick's interface answers for it, plus the disabled state.
class ItemAccessible : public QAccessibleObject, public QAccessibleActionInterface {
 public:
  explicit ItemAccessible(QQuickItem* item) : QAccessibleObject(item) {}

  QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }
  QObject* settings() const { return accessible_settings(item()); }
  bool usable() const { return item() && item()->isEnabled(); }

  QWindow* window() const override { return item() ? item()->window() : nullptr; }

  // An item out of the window is no object to a reader: a list's row the list let go of (it
  // goes a turn or more later) still answered "list item" with its words, or with none once
  // its data went. A reader that got the row by its index just before, and asks for its name
  // after, meets nothing there, as it does once the row is gone.
  bool isValid() const override { return QAccessibleObject::isValid() && item()->window(); }

  QAccessibleInterface* parent() const override {
    QQuickItem* it = item();
    if (!it) return nullptr;
    QQuickWindow* w = it->window();
    QQuickItem* root = w ? w->contentItem() : nullptr;
    for (QQuickItem* p = it->parentItem(); p; p = p->parentItem()) {
      // The window's own root item is not part of the tree: the window answers above it.
      if (p == root) return QAccessible::queryAccessibleInterface(w);
      if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(p)) return a;
    }
    return nullptr;
  }
  int childCount() const override { return int(children_items().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QQuickItem*> all = children_items();
    return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all.at(index)) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    return int(children_items().indexOf(qobject_cast<QQuickItem*>(child->object())));
  }

  QRect rect() const override {
    QQuickItem* it = item();
    return it ? global_rect(it, QRectF(0, 0, it->width(), it->height())) : QRect();
  }

  QAccessible::Role role() const override {
    QObject* s = settings();
    return s ? QAccessible::Role(s->property("role").toInt()) : QAccessible::NoRole;
  }

  QAccessible::State state() const override {
    QAccessible::State st;
    QQuickItem* it = item();
    if (!it) return st;
    if (QObject* s = settings()) {
      st.checkable = s->property("checkable").toBool();
      st.checked = s->property("checked").toBool();
      st.selectable = s->property("selectable").toBool();
      st.selected = s->property("selected").toBool();
      st.pressed = s->property("pressed").toBool();
      st.readOnly = s->property("readOnly").toBool();
      st.editable = s->property("editable").toBool();
      st.selectableText = s->property("selectableText").toBool();
      st.defaultButton = s->property("defaultButton").toBool();
      st.passwordEdit = s->property("passwordEdit").toBool();
    }
    if (!it->window() || !it->window()->isVisible() || !effectively_visible(it) || covered(it)) st.invisible = true;
    // A row a list keeps made beyond its view is not on screen, and says so.
    else if (clipped_away(it))
      st.offscreen = true;
    // Focusable means Tab can reach the item. Qt Quick's settings call every button
    // focusable, but the play button takes no focus, and the members of an arrow-key group
    // (a menu's entries, the tab rail's other tabs) are reached through their group's stop:
    // offering "set focus" there would promise what the keyboard does not keep. A list's row
    // is the list's current item wherever the arrows take it, and takes the list's focus
    // when given it: it is focusable. And whatever holds the focus (a group member the
    // arrows moved to) says it can: focused without focusable reads as a contradiction.
    st.focusable = it->activeFocusOnTab() || role() == QAccessible::ListItem || it->hasActiveFocus();
    if (it->hasActiveFocus()) st.focused = true;
    // What Qt Quick 6.4 leaves out: a disabled item takes no input and says so; an overlay
    // that holds the keyboard (`accessibleModal`) says it is modal.
    if (!it->isEnabled()) st.disabled = true;
    if (it->property("accessibleModal").toBool()) st.modal = true;
    return st;
  }

  QString text(QAccessible::Text t) const override {
    QObject* s = settings();
    if (!s) return {};
    switch (t) {
      case QAccessible::Name: return s->property("name").toString();
      case QAccessible::Description: return s->property("description").toString();
      default: return {};
    }
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return QAccessibleObject::interface_cast(t);
  }

  // Actions: a button or menu entry can be pressed (its `Accessible.onPressAction` runs); a
  // check box or switch can be toggled or pressed (`onToggleAction` / `onPressAction`), as
  // with Qt Quick's interface; an item that takes the focus can be given it. A disabled item
  // offers nothing and ignores every request.
  QStringList actionNames() const override {
    QStringList names;
    if (!usable()) return names;
    // Items picked with the pointer only (the emoji panel's tabs and cells) are announced
    // with their role and label but offer no action.
    if (item()->property("accessiblePointerOnly").toBool()) return names;
    switch (role()) {
      case QAccessible::Button:
      case QAccessible::MenuItem:
      case QAccessible::Link:
      case QAccessible::PageTab:
        names << pressAction();
        break;
      case QAccessible::CheckBox:
      case QAccessible::RadioButton:
        names << toggleAction() << pressAction();
        break;
      default:
        // A row that does something when pressed (a chat-list row opens its chat) says so
        // first: a reader's default action is the first one.
        if (item()->property("accessiblePressable").toBool()) names << pressAction();
        break;
    }
    if (state().focusable) names << setFocusAction();
    return names;
  }
  void doAction(const QString& name) override {
    if (!actionNames().contains(name)) return;
    if (name == pressAction()) {
      if (QObject* s = settings()) QMetaObject::invokeMethod(s, "pressAction");
    } else if (name == toggleAction()) {
      if (QObject* s = settings()) QMetaObject::invokeMethod(s, "toggleAction");
    } else if (name == setFocusAction()) {
      item()->forceActiveFocus(Qt::OtherFocusReason);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QList<QQuickItem*> children_items() const {
    QList<QQuickItem*> out;
    if (item()) accessible_children(item(), out);
    return out;
  }
};

// A list of ours (a ListView that declares the marker). A reader reads a list one call at a
// time, the count first and then each row by its index, and the program's event loop turns
// between its calls. A list settling after a scroll step makes rows meanwhile (above the
// others, as the rows beyond the view are made ahead) and puts them in reading order, which
// moves every row below them one place on: a reader met the row at the place it was reading
// twice. The list answers by index from the rows as they stood when it was last counted: a row
// made since waits for the next count (it is told as made, which has a reader count again),
// and a row the list let go of since is answered as no object at all, at once.
class ListAccessible : public ItemAccessible {
 public:
  using ItemAccessible::ItemAccessible;

  // Counting is a reader's: Qt 6.4's bridge also asks a list for its count when it tells of a
  // row made (the place it says the row went to), and that must not change the rows a reader
  // is reading meanwhile.
  int childCount() const override {
    if (!telling_readers || !counted_once_) count_rows();
    return int(counted_.size());
  }
  QAccessibleInterface* child(int index) const override {
    if (!counted_once_) count_rows();
    if (index < 0 || index >= counted_.size()) return nullptr;
    QQuickItem* row = counted_.at(index);
    return row && still_shown(row) ? QAccessible::queryAccessibleInterface(row) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* row = child ? qobject_cast<QQuickItem*>(child->object()) : nullptr;
    if (!row) return -1;
    if (!counted_once_) count_rows();
    for (int i = 0; i < counted_.size(); ++i)
      if (counted_.at(i) == row) return still_shown(row) ? i : -1;
    // A row made since the count: where it stands now (a reader told of it counts again).
    QList<QQuickItem*> now;
    if (item()) accessible_children(item(), now);
    return int(now.indexOf(row));
  }

 private:
  void count_rows() const {
    QList<QQuickItem*> now;
    if (item()) accessible_children(item(), now);
    counted_.clear();
    counted_.reserve(now.size());
    for (QQuickItem* row : now) counted_ << row;
    counted_once_ = true;
  }
  // Still one of the list's accessible items: not let go of (a row the view no longer
  // needs is taken out of its content at once), not left out since.
  bool still_shown(QQuickItem* row) const {
    QList<QQuickItem*> now;
    if (item()) accessible_children(item(), now);
    return now.contains(row);
  }

  mutable QList<QPointer<QQuickItem>> counted_;
  mutable bool counted_once_ = false;
};

// A text in UTF-16 units as a text interface: Qt's generic search for the piece of a text at,
// before or after an offset (a character, a line) runs on it.
class UnitsOf : public QAccessibleTextInterface {
 public:
  UnitsOf(QString text, int cursor) : text_(std::move(text)), cursor_(cursor) {}
  QString text(int start, int end) const override {
    return start < 0 || end < start ? QString() : text_.mid(start, end - start);
  }
  int characterCount() const override { return int(text_.size()); }
  int cursorPosition() const override { return cursor_; }
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  void setCursorPosition(int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = *end = -1;
    return {};
  }

 private:
  QString text_;
  int cursor_;
};

// Our single-line text input. A masked input answers with one mask character per character
// of its text, never with the text; unmasked, it answers its text. Assistive technology may
// also write into it (set its value, insert, delete, replace a range) and select a range of it.
// Every offset it answers or takes counts characters, as the bus does.
class FieldAccessible : public ItemAccessible,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
 public:
  explicit FieldAccessible(QQuickItem* item) : ItemAccessible(item) { InputTextEvents::watch(item); }

  bool masked() const { return echo_mode(item()) != 0; }

  // The input's own text.
  QString own_text() const { return item() ? item()->property("text").toString() : QString(); }

  QString shown() const { return shown_by(item(), own_text()); }

  QAccessible::State state() const override {
    QAccessible::State st = ItemAccessible::state();
    st.focusable = true;
    st.editable = !st.readOnly;
    st.passwordEdit = masked();
    return st;
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return shown();
    return ItemAccessible::text(t);
  }
  // Setting the value is typing the new text over the whole of the old.
  void setText(QAccessible::Text t, const QString& value) override {
    if (t == QAccessible::Value) type_over(0, std::numeric_limits<int>::max(), value);
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
    return ItemAccessible::interface_cast(t);
  }

  // Editable text interface.
  void deleteText(int start, int end) override { type_over(start, end, {}); }
  void insertText(int offset, const QString& text) override { type_over(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override { type_over(start, end, text); }

  // Text interface, on the shown text.
  // Whether a selection is made is read from the selected text, which the input keeps with it;
  // its ends are told one after the other, and the first may show a selection that has gone.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || selectionCount() == 0) return;
    const int s = item()->property("selectionStart").toInt();
    const int e = item()->property("selectionEnd").toInt();
    if (s != e) {
      const QString text = own_text();
      *start = chars_at(text, s);
      *end = chars_at(text, e, true);
    }
  }
  int selectionCount() const override {
    return item() && !item()->property("selectedText").toString().isEmpty() ? 1 : 0;
  }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0 && item()) QMetaObject::invokeMethod(item(), "deselect");
  }
  void setSelection(int index, int start, int end) override {
    if (index != 0 || !item()) return;
    const QString text = own_text();
    const int n = chars_at(text, int(text.size()));
    const auto [from, to] = std::minmax(std::clamp(start, 0, n), std::clamp(end, 0, n));
    QMetaObject::invokeMethod(item(), "select", Q_ARG(int, units_at(text, from)), Q_ARG(int, units_at(text, to)));
  }
  int cursorPosition() const override {
    return item() ? chars_at(own_text(), item()->property("cursorPosition").toInt()) : 0;
  }
  void setCursorPosition(int position) override {
    if (item()) item()->setProperty("cursorPosition", units_at(own_text(), position));
  }
  QString text(int start, int end) const override {
    const QString s = shown();
    if (start < 0 || end < start) return {};
    const int from = units_at(s, start);
    return s.mid(from, units_at(s, end) - from);
  }
  int characterCount() const override {
    const QString s = shown();
    return chars_at(s, int(s.size()));
  }
  QRect characterRect(int offset) const override { return rect_at_unit(units_at(own_text(), offset)); }
  int offsetAtPoint(const QPoint& point) const override {
    if (shown().isEmpty()) return -1;
    const QString text = own_text();
    qsizetype u = 0;
    for (int i = 0; u < text.size(); ++i) {
      const qsizetype next = u + (pair_at(text, u) ? 2 : 1);
      const QRect from = rect_at_unit(int(u)), to = rect_at_unit(int(next));
      if (point.x() >= std::min(from.left(), to.left()) && point.x() < std::max(from.left(), to.left()) &&
          point.y() >= from.top() && point.y() <= from.bottom())
        return i;
      u = next;
    }
    return -1;
  }
  // The pieces of the text are found on its UTF-16 units, and their ends given in characters.
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
    const QString s = shown();
    QString piece = text_at_unit(s, units_at(s, offset), type, start, end);
    in_characters(s, start, end);
    return piece;
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
    if (masked()) {
      *start = *end = -1;
      if (type != QAccessible::CharBoundary || offset <= 0 || offset > characterCount()) return {};
      return textAtOffset(offset - 1, type, start, end);
    }
    const QString s = shown();
    QString piece = UnitsOf(s, units_at(s, cursorPosition())).textBeforeOffset(units_at(s, offset), type, start, end);
    in_characters(s, start, end);
    return piece;
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
    if (masked()) {
      *start = *end = -1;
      if (type != QAccessible::CharBoundary || offset < 0 || offset + 1 >= characterCount()) return {};
      return textAtOffset(offset + 1, type, start, end);
    }
    const QString s = shown();
    QString piece = UnitsOf(s, units_at(s, cursorPosition())).textAfterOffset(units_at(s, offset), type, start, end);
    in_characters(s, start, end);
    return piece;
  }
  void scrollToSubstring(int, int) override {}
  // The text has no attributes of its own: one run, with none, over the whole of it. A reader
  // asks for the run at an offset to learn where the next one begins; Orca 43 speaks a field's
  // line as the pieces of its runs, each up to the run's end, so a run of no length at each
  // offset lost the last character ("dem" for "demo").
  QString attributes(int offset, int* start, int* end) const override {
    const int count = characterCount();
    if (offset < 0 || offset > count) {
      *start = *end = -1;
      return {};
    }
    *start = 0;
    *end = count;
    return {};
  }

 private:
  // Puts `text` in place of the characters from `start` to `end` as typed text goes in: the
  // input method's way, one edit of the input (it raises `textEdited` once, with the whole new
  // text, and undo takes it back), with the input's own limits applied. Only into an input that
  // takes typing. Only whole characters go in: a text cut inside a character on its way (Qt's
  // bridge cuts an inserted text at a length it counts in UTF-16 units) loses the half, and of a
  // text longer than the input's limit (in units too) what fits goes in, without the half of a
  // character the limit would cut. Nothing of the text is logged here: a masked input holds a
  // secret.
  void type_over(int start, int end, const QString& text) {
    QQuickItem* it = item();
    if (!usable() || it->property("readOnly").toBool()) return;
    const QString now = own_text();
    const int n = chars_at(now, int(now.size()));
    const auto [from, to] = std::minmax(std::clamp(start, 0, n), std::clamp(end, 0, n));
    const int from_unit = units_at(now, from), to_unit = units_at(now, to);
    QString typed = whole_characters(text);
    const int room = it->property("maximumLength").toInt() - int(now.size()) + (to_unit - from_unit);
    if (typed.size() > room) typed = whole_characters(typed.left(std::max(0, room)));
    // A selection would go first, as typing replaces it: the range is the caller's alone.
    QMetaObject::invokeMethod(it, "deselect");
    const int cursor = it->property("cursorPosition").toInt();
    QInputMethodEvent typed_in;
    typed_in.setCommitString(typed, from_unit - cursor, to_unit - from_unit);
    QCoreApplication::sendEvent(it, &typed_in);
  }

  QRect rect_at_unit(int unit) const {
    QQuickItem* it = item();
    if (!it) return {};
    QRectF r;
    QMetaObject::invokeMethod(it, "positionToRectangle", Q_RETURN_ARG(QRectF, r), Q_ARG(int, unit));
    return global_rect(it, r);
  }

  // Ends of a piece of `s` found on its units, in characters.
  static void in_characters(const QString& s, int* start, int* end) {
    *start = chars_at(s, *start);
    *end = chars_at(s, *end, true);
  }

  // The piece of `s` (the shown text) at the UTF-16 position `offset`, its ends in units.
  // Qt 6.4's generic search for the word or sentence at an offset never returns at the end of
  // the text or on a text without letters (a mask, "..."): the word or sentence at the caret
  // after typing would freeze the program. Those two are found here from the complete list of
  // boundaries; a masked text is one piece (its words would tell the secret's shape).
  QString text_at_unit(const QString& s, int offset, QAccessible::TextBoundaryType type, int* start, int* end) const {
    const bool pieces = type == QAccessible::WordBoundary || type == QAccessible::SentenceBoundary;
    if (!pieces && !(masked() && type != QAccessible::CharBoundary))
      return UnitsOf(s, units_at(s, cursorPosition())).textAtOffset(offset, type, start, end);
    const int n = int(s.size());
    *start = *end = -1;
    if (offset < 0 || offset > n) return {};
    if (n == 0) {
      *start = *end = 0;
      return {};
    }
    if (masked()) {
      *start = 0;
      *end = n;
      return s;
    }
    QList<int> bounds{0};
    QTextBoundaryFinder finder(type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                 : QTextBoundaryFinder::Sentence, s);
    for (int p = finder.toNextBoundary(); p > 0 && p <= n; p = finder.toNextBoundary())
      if (p > bounds.last()) bounds << p;
    if (bounds.last() != n) bounds << n;
    // At the end of the text, the last piece.
    const int at = std::min(offset, n - 1);
    for (int i = 0; i + 1 < bounds.size(); ++i) {
      if (at >= bounds[i] && at < bounds[i + 1]) {
        *start = bounds[i];
        *end = bounds[i + 1];
        return s.mid(*start, *end - *start);
      }
    }
    return {};
  }
};

// A popup's own item, which a reader meets as the popup. A popup is no item, so it takes no
// `Accessible` settings (the engine warns of them there); it declares its role and name as
// `accessibleRole` and `accessibleName` (a menu: a popup menu named for what it offers), read
// here when asked. Qt Quick 6.4 calls every popup a dialog, and while a reader listens gives
// the item settings of its own as the popup is made (role Dialog, never updated): the popup's
// declared ones come first, and a popup that declares none is that dialog.
class PopupAccessible : public ItemAccessible {
 public:
  using ItemAccessible::ItemAccessible;
  QAccessible::Role role() const override {
    const int declared = declared_value("accessibleRole").toInt();
    if (declared != QAccessible::NoRole) return QAccessible::Role(declared);
    const QAccessible::Role set = ItemAccessible::role();
    return set == QAccessible::NoRole ? QAccessible::Dialog : set;
  }
  QString text(QAccessible::Text t) const override {
    const QVariant declared = t == QAccessible::Name ? declared_value("accessibleName") : QVariant();
    return declared.isValid() ? declared.toString() : ItemAccessible::text(t);
  }

 private:
  QVariant declared_value(const char* name) const {
    const QObject* popup = item() ? item()->parent() : nullptr;
    return popup ? popup->property(name) : QVariant();
  }
};

// A text shown on screen (a label, a title, a time). Qt Quick's interface calls every such
// text focusable, which sends a screen reader's user hunting for a focus the label never
// takes; ours answers like Qt Quick's otherwise: its name (the shown text when it has none
// of its own) and the shown text as its value.
class LabelAccessible : public ItemAccessible {
 public:
  explicit LabelAccessible(QQuickItem* item) : ItemAccessible(item) {}

  QString text(QAccessible::Text t) const override {
    QString shown = item() ? item()->property("text").toString() : QString();
    if (t == QAccessible::Name) {
      const QString name = ItemAccessible::text(t);
      return name.isEmpty() ? shown : name;
    }
    if (t == QAccessible::Value) return shown;
    return ItemAccessible::text(t);
  }
  QStringList actionNames() const override { return {}; }
};

}  // namespace

QAccessibleInterface* foundation_accessible_factory(const QString&, QObject* object) {
  auto* item = qobject_cast<QQuickItem*>(object);
  if (!item) return nullptr;
  // An item marked `Accessible.ignored`, or one that declares `accessibleHidden: true` (an icon
  // font's glyph), has no interface, as Qt Quick's own factory gives an ignored item none: the
  // events Qt Quick still raises for it (made, moved, renamed) then reach no reader, which
  // would meet an object of no role named by a private-use character. Neither is in the tree.
  if (left_out(item)) return nullptr;
  if (item->inherits("QQuickPopupItem")) return new PopupAccessible(item);
  if (item->metaObject()->indexOfProperty(kMarker) < 0) {
    if (item->inherits("QQuickText")) return new LabelAccessible(item);
    return nullptr;
  }
  if (item->inherits("QQuickTextInput")) return new FieldAccessible(item);
  if (item->inherits("QQuickListView")) return new ListAccessible(item);
  return new ItemAccessible(item);
}

bool told_to_readers(QAccessibleEvent* event) {
  const auto* item = qobject_cast<const QQuickItem*>(event->object());
  if (!item) return true;
  if (!item->window()) return false;
  // An item left out of the tree (`Accessible.ignored`, or declared `accessibleHidden`: a
  // reader never reaches it or what is in it), or inside one, as the sample rows made out of
  // sight are: no event of it means anything to a reader, neither its making nor the hide and
  // moves Qt Quick tells as it is placed there.
  for (const QQuickItem* up = item; up; up = up->parentItem())
    if (left_out(up)) return false;
  const QAccessible::Event type = event->type();
  // An input of ours tells of its text and caret in characters (InputTextEvents). Qt Quick's
  // own events count UTF-16 units, tell each caret move twice and a text the program sets as
  // the whole old text replaced by the whole new one, a password's own characters included.
  const bool text_event = type == QAccessible::TextCaretMoved || type == QAccessible::TextInserted ||
                          type == QAccessible::TextRemoved || type == QAccessible::TextUpdated ||
                          type == QAccessible::TextSelectionChanged;
  if (text_event && !InputTextEvents::telling() && InputTextEvents::tells_for(item)) return false;
  // A hidden item's words (made out of sight, as the rows made ahead of a chat's first
  // opening): nothing a reader shows yet, and maybe thrown away before it shows.
  return item->isVisible() || (type != QAccessible::NameChanged && type != QAccessible::DescriptionChanged &&
                               type != QAccessible::ObjectCreated);
}

void follow_ups(QAccessibleEvent* event, void (*tell)(QAccessibleEvent*)) {
  if (event->type() != QAccessible::StateChanged || !event->object()) return;
  if (!static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().selected) return;
  QAccessibleInterface* a = event->accessibleInterface();
  if (!a || !a->isValid()) return;
  QAccessibleEvent selection(event->object(),
                             a->state().selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
  tell(&selection);
}

namespace {
// Hands on to the platform what reaches readers: with no handler installed Qt hands an event
// to the platform's bridge itself.
void tell_readers(QAccessibleEvent* event) {
  if (!told_to_readers(event)) return;
  QAccessible::installUpdateHandler(nullptr);
  telling_readers = true;
  QAccessible::updateAccessibility(event);
  follow_ups(event, &QAccessible::updateAccessibility);
  telling_readers = false;
  QAccessible::installUpdateHandler(tell_readers);
}
}  // namespace

void install_accessibility() {
  QAccessible::removeFactory(foundation_accessible_factory);
  QAccessible::installFactory(foundation_accessible_factory);
}

namespace {
// Qt Quick asks for an item's interface as soon as the item's `Accessible` settings exist
// (while the item is still being created) and keeps the answer, so the factory has to be in
// place before the first widget is created: at application start-up.
void install_at_start_up() {
  install_accessibility();
  QAccessible::installUpdateHandler(tell_readers);
}
}  // namespace
Q_COREAPP_STARTUP_FUNCTION(install_at_start_up)

namespace {

// Watches a list's rows once a frame while a reader listens. Qt Quick tells a reader of an
// item that shows or hides, but not of a row that scrolls out of a clipping list's view
// (ItemAccessible says `offscreen` then): without a word, a reader keeps the row as shown.
// Nor does a reader hear of a row the list adds: Qt Quick tells of its making while the row is
// in no window yet, which reaches no reader (told_to_readers), so a message just sent would
// stay out of the reader's list until something else made it look again. A row seen for the
// first time is told as made, now that it is in its place.
class RowsInView : public QObject {
 public:
  static constexpr char kName[] = "rows_in_view";
  explicit RowsInView(QQuickItem* list) : QObject(list), list_(list) {
    setObjectName(QLatin1String(kName));
    connect(list, &QQuickItem::windowChanged, this, &RowsInView::watch);
    watch(list->window());
  }

 private:
  void watch(QQuickWindow* window) {
    disconnect(frame_);
    shown_.clear();
    made_.clear();
    if (window) frame_ = connect(window, &QQuickWindow::afterAnimating, this, &RowsInView::look);
  }
  void look() {
    auto* content = list_ ? list_->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!content || !QAccessible::isActive()) {
      shown_.clear();
      made_.clear();
      return;
    }
    QList<QQuickItem*> rows;
    accessible_children(content, rows);
    QHash<QQuickItem*, bool> now;
    now.reserve(rows.size());
    QSet<QQuickItem*> made;
    made.reserve(rows.size());
    for (QQuickItem* row : rows) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(row);
      if (!a || a->role() != QAccessible::ListItem) continue;
      const QAccessible::State st = a->state();
      // A hidden row is told by Qt Quick itself when it hides and shows again; its making is
      // told once it shows.
      if (st.invisible) continue;
      made.insert(row);
      if (!made_.contains(row)) {
        QAccessibleEvent created(row, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&created);
      }
      const bool on_screen = !st.offscreen;
      now.insert(row, on_screen);
      const auto was = shown_.constFind(row);
      if (was == shown_.cend() || *was == on_screen) continue;
      QAccessible::State changed;
      changed.offscreen = true;
      QAccessibleStateChangeEvent state_changed(row, changed);
      QAccessible::updateAccessibility(&state_changed);
      // Qt's AT-SPI bridge passes on no `offscreen` change; it tells "showing" by these.
      QAccessibleEvent showing(row, on_screen ? QAccessible::ObjectShow : QAccessible::ObjectHide);
      QAccessible::updateAccessibility(&showing);
    }
    shown_ = std::move(now);
    made_ = std::move(made);
  }

  QPointer<QQuickItem> list_;
  QMetaObject::Connection frame_;
  QHash<QQuickItem*, bool> shown_;
  // The rows told as made (every row shown at the last look).
  QSet<QQuickItem*> made_;
};

}  // namespace

void AccessibleItems::tellRowsInView(QQuickItem* list) {
  if (!list || list->findChild<QObject*>(QLatin1String(RowsInView::kName), Qt::FindDirectChildrenOnly)) return;
  new RowsInView(list);
}

AccessibleItems* AccessibleItems::create(QQmlEngine*, QJSEngine*) {
  install_accessibility();
  return new AccessibleItems();
}

}  // namespace zz::ui
