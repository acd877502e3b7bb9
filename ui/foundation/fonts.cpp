#include "fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QJSEngine>

namespace zz::ui {
namespace {

struct BundledFont {
  const char* path;
  const char* family;
};

// Icon fonts first, then text fonts, then the display font.
constexpr BundledFont kFonts[] = {
    {":/zazi/fonts/Phosphor.ttf", "Phosphor"},
    {":/zazi/fonts/Phosphor-Fill.ttf", "Phosphor-Fill"},
    {":/zazi/fonts/Phosphor-Light.ttf", "Phosphor-Light"},
    {":/zazi/fonts/Manrope-Bold.ttf", "Manrope"},
    {":/zazi/fonts/Manrope-Regular.ttf", "Manrope"},
    {":/zazi/fonts/Unbounded-Bold.ttf", "Unbounded"},
};

FontRegistration register_all() {
  FontRegistration result;
  for (const BundledFont& f : kFonts) {
    const QString path = QString::fromLatin1(f.path);
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) {
      result.failures << path + QStringLiteral(": not a font Qt accepts, or missing");
      continue;
    }
    // A file that loads under another family name would leave every text that names the
    // family on a fallback font, which is as bad as a missing file.
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.contains(QString::fromLatin1(f.family)))
      result.failures << path + QStringLiteral(": family is ") + families.join(QLatin1Char(','));
  }
  result.ok = result.failures.isEmpty();
  QFont body(QStringLiteral("Manrope"));
  body.setPixelSize(14);
  QGuiApplication::setFont(body);
  // Emoji in any text: the text fonts have none, and the system's first font that does may
  // draw some of them as black outlines (DejaVu Sans holds ❤ and 😂); the colour emoji font
  // is asked first.
  QFont::insertSubstitution(QStringLiteral("Manrope"), QStringLiteral("Noto Color Emoji"));
  return result;
}

}  // namespace

const FontRegistration& register_fonts() {
  static const FontRegistration result = register_all();
  return result;
}

void set_window_icon() {
  QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/zazi/icons/app-icon-64.png")));
}

Fonts* Fonts::create(QQmlEngine*, QJSEngine*) {
  register_fonts();
  // Stateless: each engine may own its own copy.
  return new Fonts();
}

}  // namespace zz::ui
