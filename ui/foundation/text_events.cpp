#include "text_events.h"

#include <QAccessible>
#include <QQuickItem>
#include <algorithm>
#include <utility>

namespace zz::ui {
namespace {

// Set while an input's text, caret or selection event of ours is told: Qt Quick's own are left
// out.
bool telling_own_text_event = false;

// The UTF-16 position `at` of `s` falls inside a character (between the halves of a pair).
bool splits(const QString& s, qsizetype at) { return at > 0 && pair_at(s, at - 1); }

// What an edit changed: the UTF-16 units from `at` on, `removed` of them before and `inserted`
// of them after.
struct Change {
  qsizetype at = 0;
  qsizetype removed = 0;
  qsizetype inserted = 0;
};

// The least change that turned `before` into `after`, the caret then at unit `caret` of
// `after`. Alike characters make more than one answer ("aa" to "aaa": an "a" put in at any
// place); a typed or deleted text ends where the caret went, so the one ending there is taken.
// Never half of a character.
Change change_between(const QString& before, const QString& after, qsizetype caret) {
  const qsizetype shorter = std::min(before.size(), after.size());
  qsizetype same_head = 0;
  while (same_head < shorter && before.at(same_head) == after.at(same_head)) ++same_head;
  qsizetype same_tail = 0;
  while (same_tail < shorter && before.at(before.size() - 1 - same_tail) == after.at(after.size() - 1 - same_tail))
    ++same_tail;
  // Where the change may start: from where the common end leaves room to where the common
  // start ends (the same place unless the two overlap).
  const qsizetype put_in = after.size() - shorter;
  const qsizetype earliest = std::min(std::max<qsizetype>(0, shorter - same_tail), same_head);
  qsizetype head = std::clamp(caret - put_in, earliest, same_head);
  while (head > 0 && (splits(before, head) || splits(after, head))) --head;
  qsizetype tail = std::min(same_tail, shorter - head);
  while (tail > 0 && (splits(before, before.size() - tail) || splits(after, after.size() - tail))) --tail;
  return {head, before.size() - head - tail, after.size() - head - tail};
}

}  // namespace

bool pair_at(const QString& s, qsizetype u) {
  return u + 1 < s.size() && s.at(u).isHighSurrogate() && s.at(u + 1).isLowSurrogate();
}

int units_at(const QString& s, int chars) {
  if (chars < 0) return chars;
  qsizetype u = 0;
  int c = 0;
  for (; c < chars && u < s.size(); ++c) u += pair_at(s, u) ? 2 : 1;
  return int(u) + (chars - c);
}

int chars_at(const QString& s, int units, bool up) {
  if (units < 0) return units;
  qsizetype u = 0;
  int c = 0;
  while (u < s.size()) {
    const int step = pair_at(s, u) ? 2 : 1;
    if (u + step > units) {
      if (up && u < units) ++c;
      break;
    }
    u += step;
    ++c;
  }
  return c + int(std::max<qsizetype>(0, units - s.size()));
}

QString whole_characters(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype u = 0; u < s.size(); ++u) {
    if (pair_at(s, u)) {
      out += s.at(u);
      out += s.at(++u);
    } else if (!s.at(u).isSurrogate()) {
      out += s.at(u);
    }
  }
  return out;
}

int echo_mode(const QQuickItem* input) { return input ? input->property("echoMode").toInt() : 0; }

QString shown_by(const QQuickItem* input, const QString& text) {
  const int mode = echo_mode(input);
  if (mode == 0) return text;
  if (mode == 1) return {};
  const QString mask = input->property("passwordCharacter").toString();
  return QString(chars_at(text, int(text.size())), mask.isEmpty() ? QChar(0x2022) : mask.at(0));
}

void InputTextEvents::watch(QQuickItem* input) {
  if (input && !tells_for(input)) new InputTextEvents(input);
}

bool InputTextEvents::telling() { return telling_own_text_event; }

bool InputTextEvents::tells_for(const QObject* object) {
  return object && object->findChild<InputTextEvents*>(QString(), Qt::FindDirectChildrenOnly);
}

InputTextEvents::InputTextEvents(QQuickItem* input)
    : QObject(input), input_(input), before_(input->property("text").toString()) {
  caret_ = chars_at(before_, input->property("cursorPosition").toInt());
  selection_ = selection_now().value_or(std::pair{-1, -1});
  connect(input, SIGNAL(textChanged()), this, SLOT(text_changed()));
  connect(input, SIGNAL(cursorPositionChanged()), this, SLOT(caret_moved()));
  connect(input, SIGNAL(selectionStartChanged()), this, SLOT(selection_moved()));
  connect(input, SIGNAL(selectionEndChanged()), this, SLOT(selection_moved()));
}

void InputTextEvents::text_changed() {
  const QString after = input_->property("text").toString();
  const QString before = std::exchange(before_, after);
  if (!QAccessible::isActive()) {
    caret_ = chars_at(after, input_->property("cursorPosition").toInt());
    selection_ = selection_now().value_or(selection_);
    return;
  }
  const Change c = change_between(before, after, input_->property("cursorPosition").toInt());
  const int at = chars_at(before, int(c.at));
  const QString removed = shown_by(input_, before.mid(c.at, c.removed));
  const QString inserted = shown_by(input_, after.mid(c.at, c.inserted));
  telling_own_text_event = true;
  if (!removed.isEmpty() && !inserted.isEmpty()) {
    QAccessibleTextUpdateEvent event(input_, at, removed, inserted);
    QAccessible::updateAccessibility(&event);
  } else if (!inserted.isEmpty()) {
    QAccessibleTextInsertEvent event(input_, at, inserted);
    QAccessible::updateAccessibility(&event);
  } else if (!removed.isEmpty()) {
    QAccessibleTextRemoveEvent event(input_, at, removed);
    QAccessible::updateAccessibility(&event);
  }
  telling_own_text_event = false;
  // The caret may stand at another character with its unit unchanged ("😀" written over the
  // "ab" before it): Qt Quick tells no move then. A selection typed over has gone.
  tell_caret();
  tell_selection();
}

void InputTextEvents::caret_moved() {
  // Text written as the input method writes (a reader's write) moves the caret before the
  // input tells of its new text: a reader hears the change first, then the move.
  if (input_->property("text").toString() != before_) {
    text_changed();
    return;
  }
  tell_caret();
  tell_selection();
}

void InputTextEvents::selection_moved() {
  // The input tells of a new selection before or after its caret's move, as the change came:
  // a reader hears the move first, then what is selected.
  caret_moved();
}

std::optional<std::pair<int, int>> InputTextEvents::selection_now() const {
  // The input's selected text is always its selection's own; its two ends are told one after
  // the other, and between the two they stand apart from it: the selection is read once they
  // meet it again.
  const QString selected = input_->property("selectedText").toString();
  if (selected.isEmpty()) return std::pair{-1, -1};
  const int start = input_->property("selectionStart").toInt();
  const int end = input_->property("selectionEnd").toInt();
  const QString text = input_->property("text").toString();
  if (start >= end || text.mid(start, end - start) != selected) return std::nullopt;
  return std::pair{chars_at(text, start), chars_at(text, end, true)};
}

void InputTextEvents::tell_selection() {
  const std::optional<std::pair<int, int>> now = selection_now();
  if (!now || *now == selection_) return;
  selection_ = *now;
  if (!QAccessible::isActive()) return;
  QAccessibleTextSelectionEvent event(input_, now->first, now->second);
  telling_own_text_event = true;
  QAccessible::updateAccessibility(&event);
  telling_own_text_event = false;
}

void InputTextEvents::tell_caret() {
  const int now = chars_at(input_->property("text").toString(), input_->property("cursorPosition").toInt());
  if (now == caret_) return;
  caret_ = now;
  if (!QAccessible::isActive()) return;
  QAccessibleTextCursorEvent event(input_, now);
  telling_own_text_event = true;
  QAccessible::updateAccessibility(&event);
  telling_own_text_event = false;
}

}  // namespace zz::ui
