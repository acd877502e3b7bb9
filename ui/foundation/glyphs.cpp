/*
 * Turns the icon codes and names QML asks for into the font family and character that draw them.
 * The table is read from the resources on first use and then kept unchanged; an index keyed by set
 * and key answers the lookups. The QML calls go through one lookup that warns about a missing
 * icon, and a miss comes back as empty text.
 */
#include "glyphs.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtDebug>

#include "fonts.h"

namespace zz::ui {
namespace {

std::vector<GlyphEntry> load_table() {
  std::vector<GlyphEntry> out;
  QFile file(QStringLiteral(":/zazi/icons/glyphs.tsv"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    qWarning("icon table missing from the resources");
    return out;
  }
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  int line_no = 0;
  while (!file.atEnd()) {
    ++line_no;
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList parts = line.split(blanks);
    bool ok = false;
    // Columns are split at blanks, so a set, key or family cannot hold one. With fewer than five
    // columns ok stays false and the line is skipped.
    const uint code = parts.size() >= 5 ? parts[3].toUInt(&ok, 16) : 0;
    if (!ok || code == 0 || code > 0x10FFFF) {
      qWarning("icon table line %d cannot be read", line_no);
      continue;
    }
    GlyphEntry e;
    e.set = parts[0];
    // Hex codes are matched in upper case, as glyph_key writes them; names keep their case.
    e.key = e.set == QLatin1String("named") ? parts[1] : parts[1].toUpper();
    e.family = parts[2];
    e.code = static_cast<char32_t>(code);
    e.meaning = parts.mid(4).join(QLatin1Char(' '));
    out.push_back(e);
  }
  return out;
}

QString char_text(char32_t code) { return QString::fromUcs4(&code, 1); }

}  // namespace

const std::vector<GlyphEntry>& glyph_entries() {
  static const std::vector<GlyphEntry> table = load_table();
  return table;
}

const GlyphEntry* find_glyph(const QString& set, const QString& key) {
  // The pointers stay good because the static table never changes after loading. If a set and key
  // occur twice, the later line wins.
  static const QHash<QString, const GlyphEntry*> index = [] {
    QHash<QString, const GlyphEntry*> h;
    for (const GlyphEntry& e : glyph_entries()) h.insert(e.set + QLatin1Char('/') + e.key, &e);
    return h;
  }();
  return index.value(set + QLatin1Char('/') + key, nullptr);
}

QString glyph_key(const QString& glyph) {
  // Counts code points, so a surrogate pair is one character. No leading zeros are added: U+0041
  // gives 41, and the table's keys must be written likewise.
  const QList<uint> ucs4 = glyph.toUcs4();
  if (ucs4.size() != 1) return {};
  return QString::number(ucs4.front(), 16).toUpper();
}

Glyphs* Glyphs::create(QQmlEngine*, QJSEngine*) {
  register_fonts();
  return new Glyphs();
}

namespace {
const GlyphEntry* lookup_logged(const QString& set, const QString& key, const QString& shown) {
  // Text that is not exactly one character arrives here as an empty key, and gets no warning.
  if (key.isEmpty()) return nullptr;
  const GlyphEntry* e = find_glyph(set, key);
  if (!e) {
    // Once per missing icon: a missing table line shows as an empty space, which is easy to
    // overlook on screen.
    static QSet<QString> reported;
    const QString id = set + QLatin1Char('/') + key;
    if (!reported.contains(id)) {
      reported.insert(id);
      qWarning("icon %s (%s) is not in the icon table", qPrintable(id), qPrintable(shown));
    }
  }
  return e;
}
}  // namespace

QString Glyphs::family(const QString& set, const QString& glyph) const {
  const GlyphEntry* e = lookup_logged(set, glyph_key(glyph), glyph);
  return e ? e->family : QString();
}

QString Glyphs::character(const QString& set, const QString& glyph) const {
  const GlyphEntry* e = lookup_logged(set, glyph_key(glyph), glyph);
  return e ? char_text(e->code) : QString();
}

QString Glyphs::namedFamily(const QString& name) const {
  const GlyphEntry* e = lookup_logged(QStringLiteral("named"), name, name);
  return e ? e->family : QString();
}

QString Glyphs::namedCharacter(const QString& name) const {
  const GlyphEntry* e = lookup_logged(QStringLiteral("named"), name, name);
  return e ? char_text(e->code) : QString();
}

}  // namespace zz::ui
