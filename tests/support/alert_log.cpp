#include "support/alert_log.h"

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

namespace zz::test {
namespace {

std::vector<QString>& log() {
  static std::vector<QString> names;
  return names;
}

QPlatformAccessibility* platform_accessibility() {
  QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
  return integration ? integration->accessibility() : nullptr;
}

}  // namespace

AlertLog::AlertLog() {
  log().clear();
  previous_ = QAccessible::installUpdateHandler(&AlertLog::record);
  if (QPlatformAccessibility* a = platform_accessibility()) a->setActive(true);
}

AlertLog::~AlertLog() {
  if (QPlatformAccessibility* a = platform_accessibility()) a->setActive(false);
  QAccessible::installUpdateHandler(previous_);
}

const std::vector<QString>& AlertLog::names() { return log(); }

void AlertLog::record(QAccessibleEvent* e) {
  if (e->type() != QAccessible::Alert) return;
  QAccessibleInterface* a = e->accessibleInterface();
  log().push_back(a ? a->text(QAccessible::Name) : QStringLiteral("<no interface>"));
}

}  // namespace zz::test
