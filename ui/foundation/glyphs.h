#pragma once

// The icon table (assets/icons/glyphs.tsv): maps the icon codes the UI names to a character
// of one of the bundled icon fonts.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace zz::ui {

struct GlyphEntry {
  QString set;     // "light", "rounded" or "named"
  QString key;     // upper-case hex code for light/rounded, a name for named
  QString family;  // font family that draws it
  char32_t code = 0;  // character of that font
  QString meaning;
};

// Every entry of the table, in file order. Lines that cannot be read are skipped with a
// warning (a test checks that the table reads whole).
const std::vector<GlyphEntry>& glyph_entries();
// The entry for a set and key, or nullptr.
const GlyphEntry* find_glyph(const QString& set, const QString& key);
// The key of a one-character icon code: its code point as upper-case hex ("" when the text
// is not exactly one character).
QString glyph_key(const QString& glyph);

class Glyphs : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Glyphs)
  QML_SINGLETON

 public:
  static Glyphs* create(QQmlEngine*, QJSEngine*);

  // Font family and text that draw an icon code of a set ("light"/"rounded"); "" when the
  // table has no such icon.
  Q_INVOKABLE QString family(const QString& set, const QString& glyph) const;
  Q_INVOKABLE QString character(const QString& set, const QString& glyph) const;
  // The same for the foundation's own named icons.
  Q_INVOKABLE QString namedFamily(const QString& name) const;
  Q_INVOKABLE QString namedCharacter(const QString& name) const;

 private:
  Glyphs() = default;
};

}  // namespace zz::ui
