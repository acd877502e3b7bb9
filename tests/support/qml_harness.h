#pragma once

// Test support for QML: loads a component offscreen, walks its live item tree and saves
// screenshots next to the test output, so UI tests check real items, not source text.

#include <QImage>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zz::test {

struct ItemInfo {
  QQuickItem* item = nullptr;
  QString type;         // QML type name, e.g. "Text", "Rectangle", "AppWindow"
  QString object_name;  // objectName
  QRectF scene_rect;    // geometry in window coordinates
  bool visible = false;  // effective visibility (item and all ancestors)
  int depth = 0;
  int role = 0;          // QAccessible::Role, 0 when the item has no Accessible attachment
  QString accessible_name;
};

class QmlHarness {
 public:
  QmlHarness();
  ~QmlHarness();

  // Loads a component from a URL. A root that is an Item is put into an offscreen window of
  // the given size; a root that is a Window is used as it is. Initial properties are set
  // before the component completes. Returns false and fills errors() on failure.
  bool load(const QUrl& url, const QVariantMap& initial = {}, QSize size = {800, 600});
  // The same, where of `offered` only the properties the component declares are set (the
  // window's parts, of which each component takes the few it shows).
  bool load_offering(const QUrl& url, const QVariantMap& offered, QSize size = {800, 600});
  // Makes `component` with those of `offered` its root declares, or nullptr.
  static QObject* create_offering(QQmlComponent& component, const QVariantMap& offered);
  // Loads inline QML text (for small fixtures that wrap a component).
  bool load_text(const QByteArray& qml, const QVariantMap& initial = {}, QSize size = {800, 600});

  QQmlApplicationEngine& engine() { return *engine_; }
  QQuickWindow* window() const { return window_; }
  QObject* root() const { return root_; }
  QQuickItem* content_item() const;
  QString errors() const { return errors_; }
  // The warnings the engine reported so far (binding loops, failed bindings, ...), one line
  // each; UI fixtures that mean to stay clean check it is empty.
  QStringList warnings() const { return warnings_; }
  // "" without warnings, else their count and the distinct ones (for a test's failure text).
  std::string warning_report() const;

  // Shows the window and waits until it has been exposed and rendered once.
  bool show_and_wait(int timeout_ms = 20000);
  // Spins the event loop until pred() holds or the time is up.
  static bool wait_until(const std::function<bool()>& pred, int timeout_ms = 20000);
  // Lets bindings, layouts and one frame of `window` run, so sizes and positions are current.
  static void settle(QQuickWindow* window);

  // Every item under the window's content item, depth first, in child-stacking order.
  std::vector<ItemInfo> walk() const;
  static std::vector<ItemInfo> walk(QQuickItem* from);
  // The first item with this objectName, or nullptr.
  QQuickItem* find(const QString& object_name) const;
  // A text dump of the tree ("type name [x,y wxh] visible role:name"), one line per item.
  QString dump() const;

  // Grabs the window and saves it as <build>/test-output/<name>.png (or $ZZ_TEST_OUTPUT); returns the image.
  QImage screenshot(const QString& name);

 private:
  bool finish_load(QObject* obj, QSize size);
  std::unique_ptr<QQmlApplicationEngine> engine_;
  std::unique_ptr<QQuickWindow> own_window_;
  QQuickWindow* window_ = nullptr;
  QPointer<QObject> root_;  // ours to delete; a test may have deleted it already
  QString errors_;
  QStringList warnings_;
};

// A key event as the desktop hands it to `window` (through the toolkit's input path, shortcuts
// first), stamped `stamp` ms on the desktop's clock.
void send_desktop_key(QWindow* window, QEvent::Type type, Qt::Key key, quint64 stamp, bool repeat = false);

// Number of distinct colours in an image (capped), for "is this screenshot blank" checks.
int distinct_colours(const QImage& image, int cap = 64);

// Type name of a QML object without the generated suffixes ("Text_QMLTYPE_3" -> "Text").
QString qml_type_name(const QObject* obj);

}  // namespace zz::test
