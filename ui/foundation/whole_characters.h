#pragma once

// The keys that move the caret or delete in a single-line input step over whole characters as
// a person sees them: an emoji, a flag, a family joined by zero-width joiners, a skin tone, a
// letter with its combining marks.
//
// Qt Quick 6.4's text input steps by the shown layout for Left, Right and Delete, and by one
// code point for BackSpace. A masked input shows one mask character per UTF-16 unit, so there
// Delete, Left, Right and a selection by Shift+arrows could stand between the two halves of a
// character outside the basic plane: Delete before an emoji in a password left a lone
// surrogate in its text, and the sign-in sent it. And BackSpace after a joined sequence left
// the sequence's start (a family lost its last member, a flag became a letter).
//
// Here, for each input watched: Left and Right (alone or with Shift, which selects), BackSpace
// and Delete (with nothing selected) go to the next boundary of a grapheme cluster in the
// input's own text, whether it is shown or masked; a deletion goes in as typed text does (one
// edit that its owner hears and undo takes back). Left and Right go by the text's direction,
// as the input's own keys do; at the start or end of the text the key goes on to the input
// and its owner (a field steps on to its buttons). A caret put between the halves of a
// character (a click on a mask) goes to the character's start. Nothing of the text is logged:
// a masked input holds a secret.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

class QEvent;
class QJSEngine;
class QQmlEngine;
class QQuickItem;

namespace zz::ui {

// The boundaries of `text`'s grapheme clusters next to the UTF-16 position `at`: the first one
// after it (the end of the text at most) and the last one before it (0 at least).
int next_character_end(const QString& text, int at);
int previous_character_start(const QString& text, int at);

// The keys of one input, as above: lives in the input it watches.
class WholeCharacterKeys : public QObject {
  Q_OBJECT

 public:
  // Starts watching `input` (once: a second call does nothing).
  static void watch(QQuickItem* input);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void caret_moved();

 private:
  explicit WholeCharacterKeys(QQuickItem* input);
  bool key_pressed(int key, Qt::KeyboardModifiers modifiers);

  QQuickItem* input_;
};

// What the inputs bind to: `WholeCharacters.watch(input)` once, when the input is complete.
class WholeCharacters : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(WholeCharacters)
  QML_SINGLETON

 public:
  static WholeCharacters* create(QQmlEngine*, QJSEngine*);

  // Makes `input` (a TextInput) step over whole characters; a second call does nothing.
  Q_INVOKABLE void watch(QQuickItem* input);

 private:
  WholeCharacters() = default;
};

}  // namespace zz::ui
