// What assistive technology reads from the foundation's fields and buttons, through the real
// accessibility interfaces of live items: a masked field never hands out its text, an
// unmasked or revealed one does, and disabled items say so and take no requests.

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <functional>
#include <string>
#include <utility>

#include "fixture.h"
#include "foundation/accessibility.h"
#include "support/alert_log.h"

namespace zz::test {
namespace {

const QByteArray kForm = R"(
Item {
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        TextField {
            objectName: "field"
            placeholderText: "Пароль"
            // As the forms do: the label goes on the input node.
            Component.onCompleted: children[2].children[0].Accessible.name = "Пароль для входа"
        }
        TextButton { objectName: "textButton"; text: "Войти" }
        IconButton { objectName: "iconButton"; glyph: "\ue94b"; accessibleLabel: "Поиск" }
        Row {
            spacing: 8
            MenuRow { objectName: "menuRow"; width: 160; text: "Закрепить чат"; glyph: "\ue937" }
            PlayButton { objectName: "playButton" }
            // The owner stores what the switch asks for, as the settings rows do.
            ToggleSwitch { objectName: "toggleSwitch"; label: "Звук"; onToggled: (wanted) => checked = wanted }
        }
        Item { Layout.fillHeight: true }
    }
}
)";

const QString kSecret = QStringLiteral("secret-pass");
const QString kMask = QString(kSecret.size(), QChar(0x2022));

class AccessibilityTest : public FoundationUi {
 protected:
  void SetUp() override {
    load(kForm);
    field = item("field");
    input = part(field, "input");
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(accessible(input)->text(QAccessible::Name).toStdString(), "Пароль для входа");
  }

  // Every text the field's interface can hand out, whole or in pieces.
  static QStringList every_answer(QAccessibleInterface* a) {
    QStringList out;
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help,
                                QAccessible::Accelerator})
      out << a->text(t);
    QAccessibleTextInterface* t = a->textInterface();
    if (!t) return out;
    const int n = t->characterCount();
    out << t->text(0, n) << t->text(0, n + 5);
    for (QAccessible::TextBoundaryType b : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                            QAccessible::SentenceBoundary, QAccessible::LineBoundary,
                                            QAccessible::ParagraphBoundary, QAccessible::NoBoundary}) {
      for (int offset = 0; offset <= n; ++offset) {
        int s = 0, e = 0;
        out << t->textAtOffset(offset, b, &s, &e) << t->textBeforeOffset(offset, b, &s, &e)
            << t->textAfterOffset(offset, b, &s, &e);
      }
    }
    return out;
  }

  // One input of the text tables: how its text is put in by the program, and whether it is masked.
  struct Input {
    const char* what;
    QQuickItem* item;
    bool masked;
    std::function<void(const QString&)> put;
  };

  // Runs a table's check over the form's field plain and masked, then over a bare input.
  void each_input(const std::function<void(const Input&)>& check);

  QQuickItem* field = nullptr;
  QQuickItem* input = nullptr;
};

// (masked / unmasked / revealed) x (enabled / disabled) -> what assistive technology reads
// from the field and whether it may type into it.
TEST_F(AccessibilityTest, FieldAnswersByMaskingAndState) {
  struct Case {
    const char* what;
    int input_type;
    bool revealed;
    bool enabled;
    QString value;  // also the whole text of the text interface
    bool password_edit;
    bool disabled;
    bool takes_new_value;
  };
  const Case cases[] = {
      {"masked", 1, false, true, kMask, true, false, true},
      {"masked, disabled", 1, false, false, kMask, true, true, false},
      {"unmasked", 0, false, true, kSecret, false, false, true},
      {"unmasked, disabled", 0, false, false, kSecret, false, true, false},
      {"revealed", 1, true, true, kSecret, false, false, true},
      // Disabling takes the focus away, and losing the focus masks the field again.
      {"revealed, then disabled", 1, true, false, kMask, true, true, false},
  };
  for (const Case& c : cases) {
    field->setProperty("enabled", true);
    field->setProperty("passwordVisible", false);
    field->setProperty("inputType", c.input_type);
    field->setProperty("text", kSecret);
    field->forceActiveFocus();
    settle();
    field->setProperty("passwordVisible", c.revealed);
    field->setProperty("enabled", c.enabled);
    settle();

    QAccessibleInterface* a = accessible(input);
    ASSERT_NE(a, nullptr) << c.what;
    ASSERT_NE(a->textInterface(), nullptr) << c.what;
    EXPECT_EQ(a->role(), QAccessible::EditableText) << c.what;
    EXPECT_EQ(a->text(QAccessible::Name).toStdString(), "Пароль для входа") << c.what;
    EXPECT_EQ(a->text(QAccessible::Description).toStdString(), "Пароль") << c.what;
    // Fatal: with the text handed out, the sweep below would only repeat it.
    ASSERT_EQ(a->text(QAccessible::Value), c.value) << c.what;
    EXPECT_EQ(a->textInterface()->text(0, a->textInterface()->characterCount()), c.value) << c.what;
    EXPECT_EQ(a->textInterface()->characterCount(), c.value.size()) << c.what;
    EXPECT_EQ(a->state().passwordEdit, c.password_edit) << c.what;
    EXPECT_EQ(a->state().disabled, c.disabled) << c.what;
    EXPECT_EQ(a->actionInterface()->actionNames().isEmpty(), c.disabled) << c.what;
    if (c.password_edit) {
      for (const QString& answer : every_answer(a))
        EXPECT_FALSE(answer.contains(QLatin1String("secret")) || answer.contains(QLatin1String("pass")))
            << c.what << ": " << answer.toStdString();
    } else {
      int s = 0, e = 0;
      EXPECT_EQ(a->textInterface()->textAtOffset(0, QAccessible::WordBoundary, &s, &e).toStdString(), "secret")
          << c.what;
      // The word at the caret after typing (end of the text) is the last word.
      EXPECT_EQ(a->textInterface()->textAtOffset(kSecret.size(), QAccessible::WordBoundary, &s, &e).toStdString(),
                "pass")
          << c.what;
    }

    // Assistive typing: a new value reaches the field only while it takes typing.
    QSignalSpy edited(field, SIGNAL(edited(QString)));
    a->setText(QAccessible::Value, QStringLiteral("typed"));
    QCoreApplication::processEvents();
    EXPECT_EQ(field->property("text").toString(), c.takes_new_value ? QStringLiteral("typed") : kSecret) << c.what;
    EXPECT_EQ(edited.count(), c.takes_new_value ? 1 : 0) << c.what;
  }
}

// Revealing and hiding again switches what is read while the field keeps its place in the
// tree; a read-only field refuses a new value; an empty masked field reads as empty.
TEST_F(AccessibilityTest, MaskFollowsTheRevealButtonAndTreeStaysWhole) {
  field->setProperty("inputType", 1);
  field->setProperty("text", kSecret);
  field->forceActiveFocus();
  settle();
  QAccessibleInterface* a = accessible(input);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Value), kMask);
  click(part(field, "revealButton"));
  EXPECT_EQ(a->text(QAccessible::Value), kSecret);
  click(part(field, "revealButton"));
  EXPECT_EQ(a->text(QAccessible::Value), kMask);
  EXPECT_TRUE(a->state().focused);

  QAccessibleInterface* up = a->parent();
  ASSERT_NE(up, nullptr);
  EXPECT_GE(up->indexOfChild(a), 0);
  EXPECT_EQ(a->childCount(), 0);

  field->setProperty("readOnly", true);
  a->setText(QAccessible::Value, QStringLiteral("typed"));
  EXPECT_EQ(field->property("text").toString(), kSecret);
  EXPECT_TRUE(a->state().readOnly);
  field->setProperty("readOnly", false);

  field->setProperty("text", QString());
  EXPECT_EQ(a->text(QAccessible::Value), QString());
  int s = 0, e = 0;
  EXPECT_EQ(a->textInterface()->textAtOffset(0, QAccessible::WordBoundary, &s, &e), QString());
}

// An input as the composer is one: no form field around it, its owner hearing typing by
// `textEdited` alone (a change of its text made by the program is no edit).
const QByteArray kBareInput = R"(
Item {
    TextInput {
        objectName: "bare"
        width: 200
        height: 24
        readonly property bool ownAccessibleInterface: AccessibleItems.installed
        property var edits: []
        onTextEdited: edits = edits.concat([text])
        Accessible.role: Accessible.EditableText
        Accessible.name: "Текст сообщения"
    }
}
)";

void AccessibilityTest::each_input(const std::function<void(const Input&)>& check) {
  for (const Input& in : {Input{"plain field", input, false,
                                [this](const QString& s) {
                                  field->setProperty("inputType", 0);
                                  field->setProperty("text", s);
                                }},
                          Input{"masked field", input, true, [this](const QString& s) {
                                  field->setProperty("inputType", 1);
                                  field->setProperty("text", s);
                                }}})
    ASSERT_NO_FATAL_FAILURE(check(in));
  load(kBareInput);
  QQuickItem* bare = item("bare");
  ASSERT_NE(bare, nullptr);
  ASSERT_NO_FATAL_FAILURE(
      check(Input{"bare input", bare, false, [bare](const QString& s) { bare->setProperty("text", s); }}));
}

// Assistive technology writes into an input as typing does: (plain field / masked field / bare
// input) x (set the value, replace, insert, delete a range) -> the new text, heard by the owner
// as exactly one edit with that text; a selection made before takes no part; undo takes the
// write back. It also selects a range, its ends given in either order.
TEST_F(AccessibilityTest, WritingIntoAnInputIsOneTypedEdit) {
  const QString start = QStringLiteral("Привет, мир");
  struct Write {
    const char* what;
    std::function<void(QAccessibleInterface*)> write;
    const char* result;
    bool selection_before = false;  // "При" selected before the write
  };
  const Write writes[] = {
      {"set the value", [](QAccessibleInterface* a) { a->setText(QAccessible::Value, QStringLiteral("abc")); }, "abc"},
      {"replace all", [](QAccessibleInterface* a) { a->editableTextInterface()->replaceText(0, 11, "abc"); }, "abc"},
      {"replace a word",
       [](QAccessibleInterface* a) { a->editableTextInterface()->replaceText(0, 6, QStringLiteral("Пока")); },
       "Пока, мир"},
      {"insert at the end", [](QAccessibleInterface* a) { a->editableTextInterface()->insertText(11, "!"); },
       "Привет, мир!"},
      {"insert at the start",
       [](QAccessibleInterface* a) { a->editableTextInterface()->insertText(0, QStringLiteral("— ")); },
       "— Привет, мир"},
      {"delete", [](QAccessibleInterface* a) { a->editableTextInterface()->deleteText(6, 11); }, "Привет"},
      {"delete past the end", [](QAccessibleInterface* a) { a->editableTextInterface()->deleteText(8, 99); },
       "Привет, "},
      {"insert beside a selection",
       [](QAccessibleInterface* a) { a->editableTextInterface()->insertText(8, QStringLiteral("весь ")); },
       "Привет, весь мир", true},
  };
  // An input written into: its text as its owner holds it, how the owner's text is put there
  // (no edit), and the edits the owner heard since.
  struct Input {
    const char* what;
    QQuickItem* item = nullptr;
    std::function<void(const QString&)> put;
    std::function<QString()> text;
    std::function<QStringList()> edits;
  };
  QSignalSpy field_edited(field, SIGNAL(edited(QString)));
  const auto field_input = [&](const char* what, int input_type) {
    return Input{what, input,
                 [this, &field_edited, input_type](const QString& t) {
                   field->setProperty("inputType", input_type);
                   field->setProperty("text", t);
                   field_edited.clear();
                 },
                 [this] { return field->property("text").toString(); },
                 [&field_edited] {
                   QStringList out;
                   for (const QList<QVariant>& args : field_edited) out << args.at(0).toString();
                   return out;
                 }};
  };
  const auto check = [&](const Input& in) {
    in.item->forceActiveFocus();
    settle();
    QAccessibleInterface* a = accessible(in.item);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->editableTextInterface(), nullptr);
    for (const Write& w : writes) {
      SCOPED_TRACE(std::string(in.what) + ": " + w.what);
      in.put(start);
      if (w.selection_before) QMetaObject::invokeMethod(in.item, "select", Q_ARG(int, 0), Q_ARG(int, 3));
      w.write(a);
      QCoreApplication::processEvents();
      EXPECT_EQ(in.text().toStdString(), w.result);
      EXPECT_EQ(in.edits().join('|').toStdString(), w.result) << "the edits heard, one each";
    }
    SCOPED_TRACE(in.what);
    in.put(start);
    a->setText(QAccessible::Value, QStringLiteral("abc"));
    QMetaObject::invokeMethod(in.item, "undo");
    EXPECT_EQ(in.text().toStdString(), start.toStdString());
    // Selecting: the input's own selection, whichever end comes first, within the text.
    a->textInterface()->setSelection(0, 8, 1);
    EXPECT_EQ(in.item->property("selectedText").toString().toStdString(), "ривет, ");
    a->textInterface()->setSelection(0, 2, 99);
    EXPECT_EQ(in.item->property("selectedText").toString().toStdString(), "ивет, мир");
    int s = -1, e = -1;
    a->textInterface()->selection(0, &s, &e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(2, 11));
  };
  for (const Input& in : {field_input("plain field", 0), field_input("masked field", 1)})
    ASSERT_NO_FATAL_FAILURE(check(in));

  load(kBareInput);
  QQuickItem* bare = item("bare");
  ASSERT_NE(bare, nullptr);
  ASSERT_NO_FATAL_FAILURE(check(Input{"bare input", bare,
                                      [bare](const QString& t) {
                                        bare->setProperty("text", t);
                                        bare->setProperty("edits", QVariantList());
                                      },
                                      [bare] { return bare->property("text").toString(); },
                                      [bare] { return bare->property("edits").toStringList(); }}));
}

// The accessibility bus counts a text's characters (code points), and Qt's bridge passes its
// offsets to the input's interface as they are: a character outside the basic plane ("😀",
// "𝄞", two UTF-16 units) is one. (plain field / masked field / bare input) x ("😀ab", "a𝄞b") x
// (read, insert, delete, replace, select, place the caret at each offset) -> counts, offsets,
// pieces and writes in characters; no write leaves half a character in the input.
TEST_F(AccessibilityTest, OffsetsCountCharactersOutsideTheBasicPlaneAsOne) {
  const QStringList texts[] = {{QStringLiteral("😀"), "a", "b"}, {"a", QStringLiteral("𝄞"), "b"}};
  const QString bullet(QChar(0x2022));
  // The text with character `at` taken out and `in` put in its place.
  const auto with = [](QStringList chars, int at, int out, const QString& in) {
    chars.remove(at, out);
    chars.insert(at, in);
    return chars.join(QString());
  };
  const auto check = [&](const Input& in) {
    in.item->forceActiveFocus();
    settle();
    QAccessibleInterface* a = accessible(in.item);
    ASSERT_NE(a, nullptr);
    QAccessibleTextInterface* t = a->textInterface();
    QAccessibleEditableTextInterface* e = a->editableTextInterface();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(e, nullptr);
    const auto text = [&] { return in.item->property("text").toString().toStdString(); };
    for (const QStringList& chars : texts) {
      const QString whole = chars.join(QString());
      SCOPED_TRACE(std::string(in.what) + ", " + whole.toStdString());
      in.put(whole);
      settle();
      EXPECT_EQ(t->characterCount(), 3);
      EXPECT_EQ(a->text(QAccessible::Value).toStdString(), (in.masked ? bullet.repeated(3) : whole).toStdString());
      EXPECT_EQ(t->text(0, 3).toStdString(), (in.masked ? bullet.repeated(3) : whole).toStdString());
      // Each character is drawn after the one before it.
      for (int k = 0; k < 3; ++k) EXPECT_LT(t->characterRect(k).x(), t->characterRect(k + 1).x()) << "character " << k;
      for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("at " + std::to_string(k));
        const QString one = in.masked ? bullet : chars.at(k);
        int s = -1, f = -1;
        EXPECT_EQ(t->text(k, k + 1).toStdString(), one.toStdString());
        EXPECT_EQ(t->textAtOffset(k, QAccessible::CharBoundary, &s, &f).toStdString(), one.toStdString());
        EXPECT_EQ(std::make_pair(s, f), std::make_pair(k, k + 1));
        EXPECT_EQ(t->textBeforeOffset(k + 1, QAccessible::CharBoundary, &s, &f).toStdString(), one.toStdString());
        EXPECT_EQ(std::make_pair(s, f), std::make_pair(k, k + 1));
        if (k > 0) {
          EXPECT_EQ(t->textAfterOffset(k - 1, QAccessible::CharBoundary, &s, &f).toStdString(), one.toStdString());
          EXPECT_EQ(std::make_pair(s, f), std::make_pair(k, k + 1));
        }

        // The caret, at the end, stays there.
        in.put(whole);
        t->setCursorPosition(3);
        e->deleteText(k, k + 1);
        EXPECT_EQ(text(), with(chars, k, 1, {}).toStdString()) << "deleted";
        EXPECT_EQ(t->cursorPosition(), 2) << "deleted";
        in.put(whole);
        e->replaceText(k, k + 1, QStringLiteral("Y"));
        EXPECT_EQ(text(), with(chars, k, 1, QStringLiteral("Y")).toStdString()) << "replaced";
        in.put(whole);
        t->setSelection(0, k + 1, k);
        EXPECT_EQ(in.item->property("selectedText").toString().toStdString(), chars.at(k).toStdString());
        t->selection(0, &s, &f);
        EXPECT_EQ(std::make_pair(s, f), std::make_pair(k, k + 1)) << "selected";
      }
      for (int k = 0; k <= 3; ++k) {
        SCOPED_TRACE("at " + std::to_string(k));
        in.put(whole);
        e->insertText(k, QStringLiteral("X"));
        EXPECT_EQ(text(), with(chars, k, 0, QStringLiteral("X")).toStdString()) << "inserted";
        EXPECT_EQ(t->characterCount(), 4) << "inserted";
        EXPECT_EQ(t->cursorPosition(), k + 1) << "inserted";
        in.put(whole);
        t->setCursorPosition(k);
        EXPECT_EQ(t->cursorPosition(), k) << "caret placed";
        EXPECT_EQ(in.item->property("cursorPosition").toInt(), chars.mid(0, k).join(QString()).size())
            << "caret placed";
      }
      // A text cut inside a character on its way (the bridge cuts an inserted text at a length
      // it counts in UTF-16 units) goes in without the half.
      in.put(whole);
      e->insertText(0, QStringLiteral("Z") + QStringLiteral("😀").at(0));
      EXPECT_EQ(text(), (QStringLiteral("Z") + whole).toStdString()) << "a half character inserted";
    }
  };
  ASSERT_NO_FATAL_FAILURE(each_input(check));
}

// What a reader listening is told of one input's text, caret and selection, as Qt's bridge
// passes it on to the bus: a text event as its offset and the pieces removed and inserted
// there, a caret move as the caret the input's interface answers at that moment (the bridge
// reads it there), a selection's change as the selection the interface answers then.
// Only what the program tells readers counts.
class TextEventsHeard {
 public:
  explicit TextEventsHeard(QObject* of) {
    of_ = of;
    heard_.clear();
    previous_ = QAccessible::installUpdateHandler(&TextEventsHeard::on);
  }
  ~TextEventsHeard() {
    QAccessible::installUpdateHandler(previous_);
    of_ = nullptr;
  }
  TextEventsHeard(const TextEventsHeard&) = delete;
  TextEventsHeard& operator=(const TextEventsHeard&) = delete;

  // What was told since the last call.
  static std::string take() { return std::exchange(heard_, {}).join(QStringLiteral(" | ")).toStdString(); }

 private:
  static void on(QAccessibleEvent* event) {
    if (event->object() != of_ || !ui::told_to_readers(event)) return;
    switch (event->type()) {
      case QAccessible::TextInserted: {
        const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        heard_ << QStringLiteral("insert %1 %2").arg(e->changePosition()).arg(e->textInserted());
        break;
      }
      case QAccessible::TextRemoved: {
        const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        heard_ << QStringLiteral("delete %1 %2").arg(e->changePosition()).arg(e->textRemoved());
        break;
      }
      case QAccessible::TextUpdated: {
        const auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        heard_ << QStringLiteral("replace %1 %2>%3").arg(e->changePosition()).arg(e->textRemoved(), e->textInserted());
        break;
      }
      case QAccessible::TextCaretMoved: {
        QAccessibleInterface* a = event->accessibleInterface();
        heard_ << QStringLiteral("caret %1").arg(a && a->textInterface() ? a->textInterface()->cursorPosition() : -1);
        break;
      }
      case QAccessible::TextSelectionChanged: {
        // The bridge passes on no range: a reader asks the input for its selection then.
        QAccessibleInterface* a = event->accessibleInterface();
        QAccessibleTextInterface* t = a ? a->textInterface() : nullptr;
        int start = -1, end = -1;
        if (t && t->selectionCount() > 0) t->selection(0, &start, &end);
        heard_ << (start < 0 ? QStringLiteral("selection none")
                             : QStringLiteral("selection %1-%2").arg(start).arg(end));
        break;
      }
      default:
        break;
    }
  }
  // A reader listens: Qt Quick tells of an input's caret only then.
  AlertLog listening_;
  static inline QObject* of_ = nullptr;
  static inline QStringList heard_;
  static inline QAccessible::UpdateHandler previous_ = nullptr;
};

// Every change of an input's text is told to a reader, however it came, with its offset in
// characters, and then the caret's move: (plain field / masked field / bare input, as the
// composer) x (typed, BackSpace, Delete, pasted, typed over a selection, cleared, written by a
// reader, set by the program) -> the events a reader gets. A masked field tells where and how
// many characters changed, one mask character each, never which.
TEST_F(AccessibilityTest, EveryChangeOfAnInputsTextIsToldWithItsOffsets) {
  struct Input {
    const char* what;
    QQuickItem* item;
    bool masked;
    std::function<void(const QString&)> put;  // the program's own write
    std::function<void()> clear;              // the field's «×», the composer's owner emptying it
  };
  struct Edit {
    const char* what;
    const char* start;
    int caret;  // in characters
    std::function<void(QAccessibleInterface*)> edit;
    const char* plain;
    const char* masked;
  };
  const auto keys = [this](std::function<void()> press) {
    return [this, press](QAccessibleInterface*) {
      press();
      settle();
    };
  };
  const auto key = [this, keys](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return keys([this, k, m] { QTest::keyClick(ui().window(), k, m); });
  };
  const Input* current = nullptr;
  const Edit edits[] = {
      {"typed into an empty input", "", 0, keys([this] { type("ab"); }), "insert 0 a | caret 1 | insert 1 b | caret 2",
       "insert 0 • | caret 1 | insert 1 • | caret 2"},
      {"typed between two alike", "aa", 1, keys([this] { type("a"); }), "insert 1 a | caret 2", "insert 1 • | caret 2"},
      {"BackSpace after the first of two alike", "aa", 1, key(Qt::Key_Backspace), "delete 0 a | caret 0",
       "delete 0 • | caret 0"},
      {"BackSpace over a character outside the basic plane", "😀b", 1, key(Qt::Key_Backspace), "delete 0 😀 | caret 0",
       "delete 0 • | caret 0"},
      {"BackSpace after it", "😀bc", 2, key(Qt::Key_Backspace), "delete 1 b | caret 1", "delete 1 • | caret 1"},
      {"Delete inside", "abc", 1, key(Qt::Key_Delete), "delete 1 b", "delete 1 •"},
      {"pasted", "ab", 1, keys([this] {
         QGuiApplication::clipboard()->setText(QStringLiteral("xy"));
         QTest::keyClick(ui().window(), Qt::Key_V, Qt::ControlModifier);
       }),
       "insert 1 xy | caret 3", "insert 1 •• | caret 3"},
      {"typed over a selection", "abc", 3,
       [this](QAccessibleInterface* a) {
         a->textInterface()->setSelection(0, 1, 3);
         TextEventsHeard::take();
         type("Z");
       },
       "replace 1 bc>Z | caret 2 | selection none", "replace 1 ••>• | caret 2 | selection none"},
      {"cleared", "a😀", 2, [&](QAccessibleInterface*) { current->clear(); }, "delete 0 a😀 | caret 0",
       "delete 0 •• | caret 0"},
      {"a reader sets the value", "ab", 2, [](QAccessibleInterface* a) { a->setText(QAccessible::Value, "Z"); },
       "replace 0 ab>Z | caret 1", "replace 0 ••>• | caret 1"},
      {"a reader inserts", "ab", 0,
       [](QAccessibleInterface* a) { a->editableTextInterface()->insertText(1, QStringLiteral("😀")); },
       "insert 1 😀 | caret 2", "insert 1 • | caret 2"},
      {"a reader deletes", "😀ab", 3, [](QAccessibleInterface* a) { a->editableTextInterface()->deleteText(0, 1); },
       "delete 0 😀 | caret 2", "delete 0 • | caret 2"},
      {"the program adds", "ab", 2, [&](QAccessibleInterface*) { current->put(QStringLiteral("abc")); },
       "insert 2 c | caret 3", "insert 2 • | caret 3"},
      {"the program writes anew", "ab", 0, [&](QAccessibleInterface*) { current->put(QStringLiteral("xyz")); },
       "replace 0 ab>xyz | caret 3", "replace 0 ••>••• | caret 3"},
  };
  const auto check = [&](const Input& in) {
    current = &in;
    in.item->forceActiveFocus();
    settle();
    QAccessibleInterface* a = accessible(in.item);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->textInterface(), nullptr);
    TextEventsHeard heard(in.item);
    for (const Edit& e : edits) {
      SCOPED_TRACE(std::string(in.what) + ": " + e.what);
      in.put(QString::fromUtf8(e.start));
      a->textInterface()->setCursorPosition(e.caret);
      QMetaObject::invokeMethod(in.item, "deselect");
      settle();
      ASSERT_EQ(a->textInterface()->cursorPosition(), e.caret);
      TextEventsHeard::take();
      e.edit(a);
      QCoreApplication::processEvents();
      EXPECT_EQ(TextEventsHeard::take(), in.masked ? e.masked : e.plain);
    }
  };
  for (const Input& in : {Input{"plain field", input, false,
                                [this](const QString& s) {
                                  field->setProperty("inputType", 0);
                                  field->setProperty("text", s);
                                },
                                [this] { press_action(part(field, "clearButton")); }},
                          Input{"masked field", input, true,
                                [this](const QString& s) {
                                  field->setProperty("inputType", 1);
                                  field->setProperty("text", s);
                                },
                                [this] { QMetaObject::invokeMethod(field, "clearText"); }}})
    ASSERT_NO_FATAL_FAILURE(check(in));

  load(kBareInput);
  QQuickItem* bare = item("bare");
  ASSERT_NE(bare, nullptr);
  const auto put = [bare](const QString& s) { bare->setProperty("text", s); };
  ASSERT_NO_FATAL_FAILURE(check(Input{"bare input", bare, false, put, [put] { put(QString()); }}));
}

// A reader is told of every change of an input's selection, after the caret's move, with the
// selection's ends in characters: (plain field / masked field / bare input, as the composer)
// x (Ctrl+A, Shift+Right and Shift+Left over an emoji, Shift+Home, a reader's choice, an arrow
// letting it go, a click elsewhere, typed over) -> the events a reader gets. Qt Quick told
// none, and a reader never heard what Ctrl+A or Shift+arrows had selected.
TEST_F(AccessibilityTest, EveryChangeOfAnInputsSelectionIsTold) {
  struct Step {
    const char* what;
    int caret;     // where the caret stands first, in characters
    int from, to;  // the selection first, in characters (from == to: none; else the caret is at `to`)
    std::function<void(QAccessibleInterface*)> act;
    const char* plain;
    const char* masked;
  };
  const auto key = [this](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return [this, k, m](QAccessibleInterface*) {
      QTest::keyClick(ui().window(), k, m);
      settle();
    };
  };
  // On "a😀bc": the emoji is one character, two UTF-16 units.
  const Step steps[] = {
      {"Ctrl+A", 0, 0, 0, key(Qt::Key_A, Qt::ControlModifier), "caret 4 | selection 0-4", "caret 4 | selection 0-4"},
      {"Shift+Right over the emoji", 1, 1, 1, key(Qt::Key_Right, Qt::ShiftModifier), "caret 2 | selection 1-2",
       "caret 2 | selection 1-2"},
      {"Shift+Right once more", 2, 1, 2, key(Qt::Key_Right, Qt::ShiftModifier), "caret 3 | selection 1-3",
       "caret 3 | selection 1-3"},
      {"Shift+Left over the emoji", 2, 2, 2, key(Qt::Key_Left, Qt::ShiftModifier), "caret 1 | selection 1-2",
       "caret 1 | selection 1-2"},
      {"Shift+Home", 3, 3, 3, key(Qt::Key_Home, Qt::ShiftModifier), "caret 0 | selection 0-3",
       "caret 0 | selection 0-3"},
      {"a reader's choice", 0, 0, 0, [](QAccessibleInterface* a) { a->textInterface()->setSelection(0, 1, 3); },
       "caret 3 | selection 1-3", "caret 3 | selection 1-3"},
      {"Left lets it go", 3, 1, 3, key(Qt::Key_Left), "caret 1 | selection none", "caret 1 | selection none"},
      {"a reader lets it go", 3, 1, 3, [](QAccessibleInterface* a) { a->textInterface()->removeSelection(0); },
       "selection none", "selection none"},
      {"typed over", 3, 0, 3, [this](QAccessibleInterface*) { type("Z"); },
       "replace 0 a😀b>Z | caret 1 | selection none", "replace 0 •••>• | caret 1 | selection none"},
  };
  const auto check = [&](const Input& in) {
    in.item->forceActiveFocus();
    settle();
    QAccessibleInterface* a = accessible(in.item);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->textInterface(), nullptr);
    TextEventsHeard heard(in.item);
    for (const Step& s : steps) {
      SCOPED_TRACE(std::string(in.what) + ": " + s.what);
      in.put(QString::fromUtf8("a😀bc"));
      // A reader's choice leaves the caret at the selection's end.
      QMetaObject::invokeMethod(in.item, "deselect");
      a->textInterface()->setCursorPosition(s.caret);
      if (s.from != s.to) a->textInterface()->setSelection(0, s.from, s.to);
      settle();
      ASSERT_EQ(a->textInterface()->cursorPosition(), s.caret);
      ASSERT_EQ(a->textInterface()->selectionCount(), s.from != s.to ? 1 : 0);
      TextEventsHeard::take();
      s.act(a);
      QCoreApplication::processEvents();
      EXPECT_EQ(TextEventsHeard::take(), in.masked ? s.masked : s.plain);
    }
  };
  ASSERT_NO_FATAL_FAILURE(each_input(check));
}

// Reading by words and sentences answers for every offset of an unmasked text, the end
// included, and for texts without letters (Qt's generic search does not return there).
TEST_F(AccessibilityTest, WordsAndSentencesAnswerAtEveryOffset) {
  const char* const texts[] = {"a", "hello world", "Привет, мир. Ещё", "...", "   ", "a@zazi.test"};
  QAccessibleInterface* a = accessible(input);
  ASSERT_NE(a, nullptr);
  for (const char* text : texts) {
    const QString t = QString::fromUtf8(text);
    field->setProperty("text", t);
    for (QAccessible::TextBoundaryType b : {QAccessible::WordBoundary, QAccessible::SentenceBoundary}) {
      for (int offset = 0; offset <= t.size(); ++offset) {
        int s = -1, e = -1;
        const QString piece = a->textInterface()->textAtOffset(offset, b, &s, &e);
        EXPECT_FALSE(piece.isEmpty()) << text << " at " << offset;
        EXPECT_EQ(piece, t.mid(s, e - s)) << text << " at " << offset;
        EXPECT_TRUE(s <= std::min<int>(offset, t.size() - 1) && std::min<int>(offset, t.size() - 1) < e)
            << text << " at " << offset << ": " << s << ".." << e;
      }
    }
  }
}

// Buttons, menu rows, the play button and the switch: (widget) x (enabled / disabled) -> role,
// name, the disabled state, the actions offered and whether each of the widget's actions
// through assistive technology reaches it; for the switch also its checked state, before and
// after each action (its owner stores what it asks for).
TEST_F(AccessibilityTest, ButtonsReportDisabledAndRefuseThePress) {
  const QString press = QAccessibleActionInterface::pressAction();
  const QString toggle = QAccessibleActionInterface::toggleAction();
  struct Case {
    const char* name;
    bool enabled;
    const char* label;
    int children;  // the text button's label answers as text, the icon is hidden
    QAccessible::Role role = QAccessible::Button;
    bool checkable = false;
    bool checked = false;  // the switch's state at the start of the row
  };
  const Case cases[] = {
      {"textButton", true, "Войти", 1},
      {"textButton", false, "Войти", 1},
      {"iconButton", true, "Поиск", 0},
      {"iconButton", false, "Поиск", 0},
      // The menu row's label answers as text, its icon is hidden.
      {"menuRow", true, "Закрепить чат", 1},
      {"menuRow", false, "Закрепить чат", 1},
      // The play button's busy mark is a child even while hidden (it answers invisible).
      {"playButton", true, "Воспроизвести", 1},
      {"playButton", false, "Воспроизвести", 1},
      {"toggleSwitch", true, "Звук", 0, QAccessible::CheckBox, true, false},
      {"toggleSwitch", true, "Звук", 0, QAccessible::CheckBox, true, true},
      {"toggleSwitch", false, "Звук", 0, QAccessible::CheckBox, true, false},
      {"toggleSwitch", false, "Звук", 0, QAccessible::CheckBox, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.enabled ? " enabled" : " disabled") +
                 (c.checkable ? (c.checked ? " checked" : " unchecked") : ""));
    QQuickItem* b = item(c.name);
    if (c.checkable) b->setProperty("checked", c.checked);
    b->setProperty("enabled", c.enabled);
    settle();
    QAccessibleInterface* a = accessible(b);
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_EQ(a->role(), c.role) << c.name;
    EXPECT_EQ(a->text(QAccessible::Name).toStdString(), c.label) << c.name;
    EXPECT_EQ(a->state().disabled, !c.enabled) << c.name << " enabled=" << c.enabled;
    EXPECT_EQ(a->state().checkable, c.checkable);
    EXPECT_EQ(a->state().checked, c.checkable && c.checked);
    EXPECT_EQ(a->childCount(), c.children) << c.name;
    ASSERT_NE(a->actionInterface(), nullptr) << c.name;
    const QStringList offered = a->actionInterface()->actionNames();
    EXPECT_EQ(offered.contains(press), c.enabled) << c.name << " enabled=" << c.enabled;
    // A switch is toggled; a disabled widget offers nothing at all.
    EXPECT_EQ(offered.contains(toggle), c.enabled && c.checkable) << offered.join(',').toStdString();
    EXPECT_EQ(offered.isEmpty(), !c.enabled) << offered.join(',').toStdString();
    EXPECT_EQ(QStringList(offered).removeDuplicates(), 0) << offered.join(',').toStdString();

    // Every action the widget answers, as an assistive tool would trigger it.
    const QStringList actions = c.checkable ? QStringList{toggle, press} : QStringList{press};
    for (const QString& action : actions) {
      SCOPED_TRACE(action.toStdString());
      const bool before = b->property("checked").toBool();
      QSignalSpy clicked(b, c.checkable ? SIGNAL(toggled(bool)) : SIGNAL(clicked()));
      a->actionInterface()->doAction(action);
      QCoreApplication::processEvents();
      EXPECT_EQ(clicked.count(), c.enabled ? 1 : 0) << c.name << " enabled=" << c.enabled;
      if (c.checkable) {
        if (!clicked.isEmpty()) {
          EXPECT_EQ(clicked.at(0).at(0).toBool(), !before);  // asks for the other state
        }
        EXPECT_EQ(a->state().checked, c.enabled ? !before : before);
      }
    }
    b->setProperty("enabled", true);
  }
}

// Focus as assistive technology reads it. The text button and the icon button are keyboard
// stops (focusable, focused while they hold the focus, "set focus" gives them the focus, Tab
// and Shift+Tab go from one to the other); an icon button of an arrow-key group (the tab
// rail) is a stop only while it is the chosen one, and Tab passes over it otherwise; a
// disabled button offers nothing.
TEST_F(AccessibilityTest, ButtonsAreFocusStopsAndAGroupMemberOnlyWhenChosen) {
  const QString set_focus = QAccessibleActionInterface::setFocusAction();
  QQuickItem* text_button = item("textButton");
  QQuickItem* icon_button = item("iconButton");
  QAccessibleInterface* t = accessible(text_button);
  QAccessibleInterface* i = accessible(icon_button);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(i, nullptr);
  for (QAccessibleInterface* a : {t, i}) {
    EXPECT_TRUE(a->state().focusable);
    EXPECT_FALSE(a->state().focused);
    EXPECT_TRUE(a->actionInterface()->actionNames().contains(set_focus));
  }
  t->actionInterface()->doAction(set_focus);
  settle();
  EXPECT_TRUE(text_button->hasActiveFocus());
  EXPECT_TRUE(t->state().focused);
  QTest::keyClick(ui().window(), Qt::Key_Tab);
  settle();
  EXPECT_TRUE(icon_button->hasActiveFocus());
  EXPECT_TRUE(i->state().focused);
  EXPECT_FALSE(t->state().focused);
  QTest::keyClick(ui().window(), Qt::Key_Backtab, Qt::ShiftModifier);
  settle();
  EXPECT_TRUE(text_button->hasActiveFocus());

  // (group member) x (chosen or not) -> a Tab stop or passed over.
  icon_button->setProperty("roving", true);
  for (bool chosen : {false, true}) {
    SCOPED_TRACE(chosen ? "chosen" : "not chosen");
    icon_button->setProperty("active", chosen);
    settle();
    text_button->forceActiveFocus();
    EXPECT_EQ(i->state().focusable, chosen);
    EXPECT_EQ(i->actionInterface()->actionNames().contains(set_focus), chosen);
    QTest::keyClick(ui().window(), Qt::Key_Tab);
    settle();
    EXPECT_EQ(icon_button->hasActiveFocus(), chosen);
    // The arrows may move the focus onto a member that is not the chosen one: while it holds
    // the focus it says it is focusable, never focused alone.
    icon_button->forceActiveFocus();
    settle();
    EXPECT_TRUE(i->state().focused);
    EXPECT_TRUE(i->state().focusable);
  }
  icon_button->setProperty("roving", false);
  icon_button->setProperty("active", false);

  text_button->forceActiveFocus();
  text_button->setProperty("enabled", false);
  settle();
  EXPECT_FALSE(t->state().focused);
  EXPECT_TRUE(t->actionInterface()->actionNames().isEmpty());
  t->actionInterface()->doAction(set_focus);
  EXPECT_FALSE(text_button->hasActiveFocus());
  text_button->setProperty("enabled", true);
}

}  // namespace
}  // namespace zz::test
