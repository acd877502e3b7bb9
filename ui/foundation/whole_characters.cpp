/*
 * Makes the caret keys and deletions of a text input act on whole grapheme clusters. A helper
 * object attached to the input filters its key presses, finds the cluster boundary in the input's
 * text, then moves the caret, extends the selection or sends an edit; keys it declines pass on to
 * the input. Apart from the keys, it hears caret changes and pulls a caret out of a surrogate
 * pair. The text, caret and selection are read from the input at each event, so no copy can go
 * stale.
 */
#include "whole_characters.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QQuickItem>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace zz::ui {

int next_character_end(const QString& text, int at) {
  if (at >= text.size()) return int(text.size());
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  // A negative position counts as 0; an `at` inside a cluster yields that cluster's end.
  finder.setPosition(std::max(0, at));
  const qsizetype next = finder.toNextBoundary();
  return next < 0 ? int(text.size()) : int(next);
}

int previous_character_start(const QString& text, int at) {
  if (at <= 0) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(std::min<qsizetype>(at, text.size()));
  const qsizetype previous = finder.toPreviousBoundary();
  return previous < 0 ? 0 : int(previous);
}

namespace {
constexpr char kKeysName[] = "whole_character_keys";

// The UTF-16 position `at` of `text` stands between the two halves of a character.
bool between_halves(const QString& text, int at) {
  return at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate();
}
}  // namespace

void WholeCharacterKeys::watch(QQuickItem* input) {
  // The helper's object name marks an input as watched, so a second filter never handles the same
  // key twice.
  if (input && !input->findChild<WholeCharacterKeys*>(QLatin1String(kKeysName), Qt::FindDirectChildrenOnly))
    new WholeCharacterKeys(input);
}

WholeCharacterKeys::WholeCharacterKeys(QQuickItem* input) : QObject(input), input_(input) {
  setObjectName(QLatin1String(kKeysName));
  input->installEventFilter(this);
  connect(input, SIGNAL(cursorPositionChanged()), this, SLOT(caret_moved()));
}

bool WholeCharacterKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched != input_ || event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  // Keypad arrows carry this flag, and key_pressed compares the modifiers exactly, so leaving it
  // in would make them miss.
  return key_pressed(key->key(), key->modifiers() & ~Qt::KeypadModifier);
}

bool WholeCharacterKeys::key_pressed(int key, Qt::KeyboardModifiers modifiers) {
  const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right;
  const bool deletes = key == Qt::Key_Backspace || key == Qt::Key_Delete;
  if (!arrow && !deletes) return false;
  // While an input method composes, the keys are its own.
  if (!input_->property("preeditText").toString().isEmpty()) return false;
  const QString text = input_->property("text").toString();
  const int cursor = input_->property("cursorPosition").toInt();
  const bool selected = input_->property("selectionStart").toInt() != input_->property("selectionEnd").toInt();
  if (arrow) {
    const bool shift = modifiers == Qt::ShiftModifier;
    // With a selection a bare arrow goes to the selection's edge, as the input does it.
    if ((modifiers != Qt::NoModifier && !shift) || (selected && !shift)) return false;
    // In right-to-left text Right steps towards the start: true != true gives false.
    const bool forward = (key == Qt::Key_Right) != text.isRightToLeft();
    const int to = forward ? next_character_end(text, cursor) : previous_character_start(text, cursor);
    if (to == cursor) return false;
    if (shift)
      QMetaObject::invokeMethod(input_, "moveCursorSelection", Q_ARG(int, to));
    else
      input_->setProperty("cursorPosition", to);
    return true;
  }
  // A selection goes whole, as the input deletes it.
  if (modifiers != Qt::NoModifier || selected || input_->property("readOnly").toBool()) return false;
  const int from = key == Qt::Key_Delete ? cursor : previous_character_start(text, cursor);
  const int to = key == Qt::Key_Delete ? next_character_end(text, cursor) : cursor;
  if (from == to) return false;
  // As an input method takes text out: one edit, told to the owner as typing is.
  QInputMethodEvent taken_out;
  // The start is relative to the caret: BackSpace at 5 after a cluster starting at 3 gives -2 and
  // length 2, Delete gives 0 and the cluster's length.
  taken_out.setCommitString(QString(), from - cursor, to - from);
  QCoreApplication::sendEvent(input_, &taken_out);
  return true;
}

void WholeCharacterKeys::caret_moved() {
  const QString text = input_->property("text").toString();
  const int cursor = input_->property("cursorPosition").toInt();
  // Moving the caret raises this slot again, which then stops: the unit after the caret is now the
  // high half. A selection is left as it is.
  if (between_halves(text, cursor) && input_->property("selectionStart") == input_->property("selectionEnd"))
    input_->setProperty("cursorPosition", cursor - 1);
}

// Holds no state, so unlike the theme colours a new object for each call does no harm.
WholeCharacters* WholeCharacters::create(QQmlEngine*, QJSEngine*) { return new WholeCharacters(); }

void WholeCharacters::watch(QQuickItem* input) { WholeCharacterKeys::watch(input); }

}  // namespace zz::ui
