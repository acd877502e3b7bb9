#include "main_window/child_components.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace zz::ui {

ChildComponents::ChildComponents(QObject* parent) : QObject(parent) {}

QUrl ChildComponents::url(const QString& name) const { return find(name); }

QUrl ChildComponents::find(const QString& name) {
  // Only plain component names: the name ends up in a resource path.
  static const QRegularExpression valid(QStringLiteral("^[A-Z][A-Za-z0-9]*$"));
  if (!valid.match(name).hasMatch()) return {};
  // The program's resources never change while it runs, so each answer is kept.
  static QHash<QString, QUrl> cache;
  auto it = cache.constFind(name);
  if (it != cache.constEnd()) return it.value();
  QUrl found;
  const QDir modules(QStringLiteral(":/qt/qml/Zazi"));
  QStringList names = modules.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& module : names) {
    if (module == QLatin1String("MainWindow")) continue;
    const QString path = QStringLiteral(":/qt/qml/Zazi/%1/%2.qml").arg(module, name);
    if (QFile::exists(path)) {
      found = QUrl(QLatin1String("qrc") + path);
      break;
    }
  }
  cache.insert(name, found);
  return found;
}

}  // namespace zz::ui
