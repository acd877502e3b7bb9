#pragma once

// What assistive technology is told of our inputs' text, caret and selection, and the offsets
// it counts them in.
//
// Offsets over the accessibility bus count characters (code points), and Qt's bridge hands them
// to a text interface and back as they are; a text input counts UTF-16 units, in which a
// character outside the basic plane ("😀", "𝄞") takes two. Our input's interface converts: it
// answers and takes offsets in characters, and works on the input in units.

#include <QObject>
#include <QString>
#include <optional>
#include <utility>

class QQuickItem;

namespace zz::ui {

// A character of two units (a surrogate pair) starts at `u`.
bool pair_at(const QString& s, qsizetype u);
// The UTF-16 position of character `chars` of `s`. Past the end it goes on one unit per
// character, so that a position out of range stays out of range; a negative one stays as it is.
int units_at(const QString& s, int chars);
// The characters of `s` before the UTF-16 position `units`; a position inside a character
// counts as the character's start (`up`: as its end). Past the end one per unit; a negative
// position stays as it is.
int chars_at(const QString& s, int units, bool up = false);
// `s` without a half of a character (a surrogate without its other half).
QString whole_characters(const QString& s);
// TextInput.echoMode: 0 Normal, 1 NoEcho, 2 Password, 3 PasswordEchoOnEdit.
int echo_mode(const QQuickItem* input);
// `text` (an input's text, or a piece of it) as assistive technology may see it. A mask has one
// mask character per character (the screen shows one per UTF-16 unit, but a reader counts
// characters: its offsets are the text's own).
QString shown_by(const QQuickItem* input, const QString& text);

// Tells assistive technology of every change of an input's text, however it came (typed,
// pasted, deleted, cleared, written by a reader, set by the program), and of each move of its
// caret. Qt Quick's text input tells of its caret alone (in UTF-16 units, while a reader
// listens), so a reader heard "backspace" and never the letter it took, and a braille display
// or a tool following the text was not told. A change is told as the characters removed and
// put in at an offset, counted in characters, found against the text as it stood before; where
// the caret stands after it tells alike characters apart (BackSpace after the first "a" of "aa"
// took the first). A masked input tells where and how many characters changed, one mask
// character each, never which. Each change of its selection (Ctrl+A, Shift+arrows, a drag, a
// reader's choice, a selection typed over or let go of) is told too, after the caret's move:
// Qt Quick tells none, and a reader never heard what was selected. One lives in each input
// that answers through our interface (made with the interface), and a caret move or a
// selection of such an input is told from here alone.
class InputTextEvents : public QObject {
  Q_OBJECT

 public:
  // Starts telling for `input` (once: a second call does nothing).
  static void watch(QQuickItem* input);
  // Whether the events of `object`'s text come from here.
  static bool tells_for(const QObject* object);
  // Whether an event of ours is being told now (Qt Quick's own of such an input are left out).
  static bool telling();

 private slots:
  void text_changed();
  void caret_moved();
  void selection_moved();

 private:
  explicit InputTextEvents(QQuickItem* input);
  void tell_caret();
  void tell_selection();
  // The selection's ends in characters, -1 and -1 for none; nothing while the input tells of
  // its ends' move one by one.
  std::optional<std::pair<int, int>> selection_now() const;

  QQuickItem* input_;
  QString before_;                         // the text as it stood after the last change told
  int caret_ = 0;                          // in characters, as last told
  std::pair<int, int> selection_{-1, -1};  // as last told
};

}  // namespace zz::ui
