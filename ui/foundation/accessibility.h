#pragma once

// The foundation widgets' own answers to assistive technology.
//
// Qt Quick 6.4 answers for every item through its generic interface, which (a) hands out the
// real text of a masked text input as its value and through its text interface, and (b) never
// reports a disabled item as disabled. Our text input, buttons, menu rows and switch therefore
// answer through interfaces of our own, built on Qt's public accessibility API only:
// - a masked input (a password) answers with one mask character per character,
//   never with its text; an unmasked or revealed input answers with its text;
// - every item of ours answers `disabled` while it is disabled, and a disabled item offers
//   no actions and refuses a new value;
// - an input's text is one attribute run over the whole text (a reader builds the line it
//   speaks from the runs, and runs of no length leave characters out);
// - an input's offsets, counts, pieces, selection and caret are in characters (code points), as
//   the accessibility bus counts them (Qt's bridge passes offsets on as they are, and the input
//   counts UTF-16 units, two for a character outside the basic plane); a mask has one mask
//   character per character, and nothing written into an input leaves half of a character;
// - an input that takes typing takes text from assistive technology too (its value set, a
//   range inserted, deleted or replaced) as typed text goes in: one edit, which its owner hears
//   as it hears typing; and a range of it can be selected;
// - a list answers by index from its rows as they stood when it was last counted, so a reader
//   reading it row by row while it makes rows and puts them in reading order meets each row
//   once; a row let go of since is no object at once.
// Name, description, role and the other states come from the item's `Accessible` settings,
// as with Qt Quick's interface.
//
// An item gets these interfaces when its QML type declares the property
// `ownAccessibleInterface` (TextEditBase, TextButton, IconButton, MenuRow, PlayButton and
// ToggleSwitch do, every type built on them, the composer's input and the message list). One
// that also declares `accessiblePointerOnly: true` offers no actions at all; one of another
// role that declares `accessiblePressable: true` (a list row that opens something) offers its
// press action first.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQuickItem>
#include <QString>

#include "text_events.h"

class QAccessibleEvent;
class QAccessibleInterface;
class QJSEngine;
class QQmlEngine;

namespace zz::ui {

// Puts our interface factory in front of Qt Quick's (Qt asks the last installed factory
// first). Safe to call any number of times. Qt Quick asks for an item's interface while the
// item is still being created and keeps the answer, so this runs by itself when the
// application object is created (and again when a QML engine first uses AccessibleItems).
void install_accessibility();

// Whether a reader is told of the event: not when its item is in no window or inside an item
// marked `Accessible.ignored` or declared `accessibleHidden` (out of the tree, with all inside
// it), nor a hidden item's name or making (a hide it is told of). Qt Quick tells of
// every item it shows or hides, also of one on its way in or out: a row's controls made before
// the row is placed, and the parts of a row being thrown away, which Qt Quick unparents one
// level at a time, each then counting as shown again until it goes. A reader asking such a
// button for its name finds nothing there and says "button" alone.
// Nor a text change or caret move of an input that Qt Quick tells itself: InputTextEvents
// tells those.
bool told_to_readers(QAccessibleEvent* event);

// What a reader is told after `event` (one told to readers) that Qt does not tell it: after a
// change of `selected`, a selection event of the object. Qt 6.4's AT-SPI bridge drops a change
// of `selected` and tells the state only on a selection event (reading the object's state
// then), so without it a tab chosen by keys is never heard as selected.
void follow_ups(QAccessibleEvent* event, void (*tell)(QAccessibleEvent*));

// The factory: our interface for a marked item, nullptr for everything else. An item inside
// one that declares `accessibleCovered: true` (an overlay's slot while the call screen is
// drawn over it) says it is invisible.
QAccessibleInterface* foundation_accessible_factory(const QString& class_name, QObject* object);

// What the widgets bind their `ownAccessibleInterface` marker to: creating it (once per QML
// engine, before the first widget is complete) installs the factory.
class AccessibleItems : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AccessibleItems)
  QML_SINGLETON
  Q_PROPERTY(bool installed READ installed CONSTANT)

 public:
  static AccessibleItems* create(QQmlEngine*, QJSEngine*);
  bool installed() const { return true; }

  // The list rows of `list` (a ListView) tell assistive technology when they scroll into or
  // out of its view: once a frame, each row whose "on screen" changed since the last frame
  // sends a state change (offscreen) and a show or a hide; the others send nothing. A row
  // shown for the first time (one the list has just added) is told as made.
  Q_INVOKABLE void tellRowsInView(QQuickItem* list);

 private:
  AccessibleItems() = default;
};

}  // namespace zz::ui
