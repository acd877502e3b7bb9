/*
 * Records what Qt's accessibility sends by standing in for its update handler. Each event passes
 * through record, which stores a snapshot of it in one list and, for an alert, a name in another;
 * the query methods then scan those lists. Both lists are static and outlast the log that filled
 * them, until the next constructor empties them.
 */
#include "support/alert_log.h"

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include "foundation/accessibility.h"

namespace zz::test {
namespace {

std::vector<QString>& log() {
  static std::vector<QString> names;
  return names;
}

std::vector<AlertLog::Event>& event_log() {
  static std::vector<AlertLog::Event> events;
  return events;
}

// Null when there is no platform integration or it offers no accessibility; both callers then
// leave out the switch.
QPlatformAccessibility* platform_accessibility() {
  QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
  return integration ? integration->accessibility() : nullptr;
}

}  // namespace

AlertLog::AlertLog() {
  log().clear();
  event_log().clear();
  // Installed after the lists are emptied and before accessibility goes active, so whatever is
  // told during activation is kept.
  previous_ = QAccessible::installUpdateHandler(&AlertLog::record);
  if (QPlatformAccessibility* a = platform_accessibility()) a->setActive(true);
}

AlertLog::~AlertLog() {
  if (QPlatformAccessibility* a = platform_accessibility()) a->setActive(false);
  // Puts back the handler this log displaced, so nested logs must end in the reverse order of
  // their start.
  QAccessible::installUpdateHandler(previous_);
}

const std::vector<QString>& AlertLog::names() { return log(); }

const std::vector<AlertLog::Event>& AlertLog::events() { return event_log(); }

int AlertLog::times_told(const QString& words, size_t from) {
  int told = 0;
  const std::vector<Event>& all = event_log();
  for (size_t i = from; i < all.size(); ++i) {
    const Event& e = all[i];
    if (!e.exposed || !e.name.contains(words)) continue;
    if (e.type == QAccessible::ObjectShow && e.role == QAccessible::Notification) {
      // The guarded pointer is asked, since the raw `object` may dangle by now.
      QAccessibleInterface* now = e.live ? QAccessible::queryAccessibleInterface(e.live.data()) : nullptr;
      if (now && now->isValid() && now->text(QAccessible::Name) == e.name) ++told;
      continue;
    }
    const bool dropped = e.role == QAccessible::ListItem || e.role == QAccessible::List ||
                         e.role == QAccessible::MenuItem || e.role == QAccessible::Row || e.role == QAccessible::Cell ||
                         e.role == QAccessible::ComboBox || e.role == QAccessible::StaticText;
    if (e.type == QAccessible::NameChanged && e.focused && !dropped) ++told;
  }
  return told;
}

int AlertLog::selected_as_told(const QObject* object, size_t from) {
  int told = -1;
  const std::vector<Event>& all = event_log();
  for (size_t i = from; i < all.size(); ++i) {
    const Event& e = all[i];
    const bool selection = e.type == QAccessible::Selection || e.type == QAccessible::SelectionAdd ||
                           e.type == QAccessible::SelectionRemove;
    // The last match wins: an add read as selected, then a remove read as unselected, gives 0.
    // Comparing `live` keeps a new object at a reused address from matching events of a destroyed
    // one.
    if (selection && e.exposed && e.live == object) told = e.state.selected ? 1 : 0;
  }
  return told;
}

void AlertLog::record(QAccessibleEvent* e) {
  // A dying object is not watched: it may be past the point where a watch could tell its end.
  const bool dying = e->type() == QAccessible::ObjectDestroyed;
  QAccessibleInterface* a = dying ? nullptr : e->accessibleInterface();
  const bool valid = a && a->isValid();
  QAccessible::State changed;
  if (e->type() == QAccessible::StateChanged) changed = static_cast<QAccessibleStateChangeEvent*>(e)->changedStates();
  // Name, role and state are copied now because the object may change or go later. The event is
  // stored before the follow-ups, which are handed this same function, so theirs land after it.
  event_log().push_back(Event{e->type(), valid ? a->role() : QAccessible::NoRole,
                              valid ? a->text(QAccessible::Name) : QString(), e->object(), valid && a->state().focused,
                              valid && ui::told_to_readers(e), changed, valid ? a->state() : QAccessible::State(),
                              dying ? QPointer<QObject>() : QPointer<QObject>(e->object())});
  // What the program tells a reader after this event, as its own handler does.
  if (event_log().back().exposed) ui::follow_ups(e, &AlertLog::record);
  if (e->type() != QAccessible::Alert) return;
  // The placeholder keeps one entry per alert even when there is no interface to name it.
  log().push_back(a ? a->text(QAccessible::Name) : QStringLiteral("<no interface>"));
}

}  // namespace zz::test
