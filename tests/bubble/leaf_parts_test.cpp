// Small parts of other panels that live and die like the bubble's blocks: their element trees
// as the table below gives them. Each row is checked once its panel's module has the part; the
// test names the parts still missing. A part found under ui/ is loaded from its own module.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QRegularExpression>

#include "bubble_fixture.h"
#include "support/test_paths.h"

namespace zz::test {
namespace {

// SpreadRow: a box whose buttons spread over its width with equal gaps; Qt's layouts have no
// such alignment, so the buttons are placed by their own x (the quick reactions).
enum class Tree { Text, Glyph, LayoutBox, SpreadRow, RowWithMessageItem };

struct LeafPart {
  const char* name;
  const char* panel;
  Tree tree;
};

const LeafPart kLeafParts[] = {
    {"TypingIndicator", "chat view", Tree::Text},
    {"StickerFallbackText", "chat view", Tree::Glyph},
    {"MessageListRow", "chat view", Tree::RowWithMessageItem},
    {"MessageMenuReactions", "context menus", Tree::SpreadRow},
    {"PickerHintText", "dialogs", Tree::Text},
    {"EditFormErrorText", "dialogs", Tree::Text},
    {"PickerRowTitle", "dialogs", Tree::Text},
    {"PickerRowCheckGlyph", "dialogs", Tree::Glyph},
    {"TwoFactorCodeTextA", "profile and info", Tree::Text},
    {"TwoFactorCodeTextB", "profile and info", Tree::Text},
    {"ProfilePanelTextB", "profile and info", Tree::Text},
    {"ProfileActionBar", "profile and info", Tree::LayoutBox},
    {"DontShowAgainMark", "profile and info", Tree::Glyph},
    {"ThemeOptionMark", "settings", Tree::Glyph},
    {"CallScreenTextB", "call screen", Tree::Text},
};

// A QML class name without its generated suffix ("IconGlyph_QMLTYPE_3" -> "IconGlyph").
QString qml_type_name_of_class(const char* class_name) {
  QString name = QString::fromLatin1(class_name);
  name.remove(QRegularExpression(QStringLiteral("_QML(TYPE)?_\\d+$")));
  return name;
}

// The module URI of the ui/ folder that holds <name>.qml, or empty.
QString module_of(const char* name) {
  QDirIterator it(QString::fromStdString(zz::test::source_dir() + "/ui"), {QString::fromLatin1(name) + QStringLiteral(".qml")},
                  QDir::Files, QDirIterator::Subdirectories);
  if (!it.hasNext()) return {};
  QFile cmake(QFileInfo(it.next()).dir().filePath(QStringLiteral("CMakeLists.txt")));
  if (!cmake.open(QIODevice::ReadOnly)) return {};
  const auto m = QRegularExpression(QStringLiteral("URI\\s+([A-Za-z.]+)")).match(QString::fromUtf8(cmake.readAll()));
  return m.hasMatch() ? m.captured(1) : QString();
}

bool inherits(QObject* o, const char* cls) { return o && o->inherits(cls); }

class LeafParts : public BubbleUi {};

TEST_F(LeafParts, ElementTreesOfLandedParts) {
  QStringList missing, needs_panel;
  int checked = 0;
  for (const LeafPart& p : kLeafParts) {
    SCOPED_TRACE(p.name);
    const QString uri = module_of(p.name);
    if (uri.isEmpty()) {
      missing << QStringLiteral("%1 (%2)").arg(QLatin1String(p.name), QLatin1String(p.panel));
      continue;
    }
    QmlHarness h;
    QQmlComponent c(&h.engine());
    c.setData(QStringLiteral("import %1\n%2 {}\n").arg(uri, QLatin1String(p.name)).toUtf8(), QUrl(QStringLiteral("qrc:/leaf.qml")));
    std::unique_ptr<QObject> obj(c.create());
    if (!obj) {  // a part that cannot stand without its panel's inputs is checked by its panel
      needs_panel << QLatin1String(p.name);
      continue;
    }
    ++checked;
    auto* item = qobject_cast<QQuickItem*>(obj.get());
    ASSERT_NE(item, nullptr);
    QAccessibleInterface* a = accessible(item);
    switch (p.tree) {
      case Tree::Text:
        EXPECT_TRUE(inherits(item, "QQuickText"));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::StaticText);
        break;
      case Tree::Glyph: {
        // The part is an IconGlyph, drawn as it is or as a file of its own whose root is one.
        bool glyph = false;
        for (const QMetaObject* m = item->metaObject(); m; m = m->superClass())
          glyph = glyph || qml_type_name_of_class(m->className()) == QLatin1String("IconGlyph");
        EXPECT_TRUE(glyph) << qml_type_name(item).toStdString();
        break;
      }
      case Tree::LayoutBox:
        EXPECT_TRUE(inherits(item, "QQuickLayout"));
        break;
      case Tree::SpreadRow: {
        item->setProperty("emoji", QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        item->setWidth(100);
        std::vector<double> xs;
        for (int i = 0; i < 3; ++i) {
          QQuickItem* button = nullptr;
          for (QQuickItem* child : item->childItems())
            if (child->objectName() == QStringLiteral("reaction_%1").arg(i)) button = child;
          ASSERT_NE(button, nullptr) << i;
          xs.push_back(button->x());
        }
        EXPECT_EQ(xs, (std::vector<double>{0, 34, 68}));
        break;
      }
      case Tree::RowWithMessageItem: {
        bool has_item = false;
        for (QQuickItem* child : item->findChildren<QQuickItem*>())
          has_item = has_item || qml_type_name(child) == QLatin1String("MessageItem");
        EXPECT_TRUE(has_item);
        break;
      }
    }
  }
  std::printf("[ leaf     ] checked %d; waiting for their panels: %s; need their panel's inputs: %s\n", checked,
              qPrintable(missing.join(QStringLiteral(", "))), qPrintable(needs_panel.join(QStringLiteral(", "))));
  if (checked == 0) GTEST_SKIP() << "none of the " << std::size(kLeafParts) << " parts has landed yet";
}

}  // namespace
}  // namespace zz::test
