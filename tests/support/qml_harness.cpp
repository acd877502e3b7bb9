/*
 * Builds a QML object tree from a URL or from text, gives it a window, and reads it back as a flat
 * list of items, a text dump or an image. The loaders differ in how they make the root object and
 * meet in finish_load, which takes ownership and picks the window the later calls work on. Load
 * failures go to errors_, while engine warnings gather in warnings_ from construction on. settle
 * needs a real window, whereas walk, show_and_wait and screenshot return an empty result or false
 * when none is loaded.
 */
#include "support/qml_harness.h"

#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <cstdlib>

#include "app/window_setup.h"
#include "support/test_paths.h"

namespace zz::test {

QString qml_type_name(const QObject* obj) {
  if (!obj) return {};
  QString name = QString::fromLatin1(obj->metaObject()->className());
  // Matches only at the end of the name, with or without TYPE: "Button_QML_12" becomes "Button".
  static const QRegularExpression suffix(QStringLiteral("_QML(TYPE)?_\\d+$"));
  name.remove(suffix);
  // Drops the six letters of the prefix, so "QQuickRectangle" becomes "Rectangle".
  if (name.startsWith(QStringLiteral("QQuick"))) name = name.mid(6);
  return name;
}

QmlHarness::QmlHarness() : engine_(std::make_unique<QQmlApplicationEngine>()) {
  zz::app::add_program_import_paths(*engine_);
  // The engine is sender and context at once, so this connection, which captures `this`, ends when
  // the destructor resets the engine; warnings_ is still alive then.
  QObject::connect(engine_.get(), &QQmlEngine::warnings, engine_.get(), [this](const QList<QQmlError>& list) {
    for (const QQmlError& e : list) warnings_ << e.toString();
  });
}

QmlHarness::~QmlHarness() {
  // The root is ours (a component's create() hands it to the caller): a Window root left
  // behind would go on running its bindings, animations and timers in the next test, with
  // whatever that test's locals its connections point at. An Item root lives in our window,
  // so delete the window's content first and the engine last.
  delete root_.data();
  root_ = nullptr;
  own_window_.reset();
  engine_.reset();
}

std::string QmlHarness::warning_report() const {
  if (warnings_.isEmpty()) return {};
  // The count covers repeats but the list does not: three equal warnings and a different one give
  // "4 warning(s):" and two lines.
  QStringList distinct = warnings_;
  distinct.removeDuplicates();
  return QStringLiteral("%1 warning(s):\n").arg(warnings_.size()).toStdString() + distinct.join(QLatin1Char('\n')).toStdString();
}

bool QmlHarness::load(const QUrl& url, const QVariantMap& initial, QSize size) {
  QQmlComponent component(engine_.get(), url);
  if (component.isError()) {
    errors_ = component.errorString();
    return false;
  }
  QObject* obj = component.createWithInitialProperties(initial);
  if (!obj) {
    errors_ = component.errorString();
    return false;
  }
  return finish_load(obj, size);
}

QObject* QmlHarness::create_offering(QQmlComponent& component, const QVariantMap& offered) {
  // Creation is split in two so that the root's properties can be looked up while values can still
  // be set ahead of completion.
  QObject* obj = component.beginCreate(component.engine()->rootContext());
  if (!obj) return nullptr;
  QVariantMap declared;
  // An unknown name gives -1 and is dropped. Inherited properties count as declared, so `width`
  // passes for an Item root.
  for (auto it = offered.begin(); it != offered.end(); ++it)
    if (obj->metaObject()->indexOfProperty(it.key().toUtf8().constData()) >= 0) declared.insert(it.key(), it.value());
  component.setInitialProperties(obj, declared);
  component.completeCreate();
  // Errors can turn up as late as completion. The object is deleted here because the caller gets
  // only nullptr and could not free it.
  if (component.isError()) {
    delete obj;
    return nullptr;
  }
  return obj;
}

bool QmlHarness::load_offering(const QUrl& url, const QVariantMap& offered, QSize size) {
  QQmlComponent component(engine_.get(), url);
  if (component.isError()) {
    errors_ = component.errorString();
    return false;
  }
  QObject* obj = create_offering(component, offered);
  if (!obj) {
    errors_ = component.errorString();
    return false;
  }
  return finish_load(obj, size);
}

bool QmlHarness::load_text(const QByteArray& qml, const QVariantMap& initial, QSize size) {
  QQmlComponent component(engine_.get());
  // The URL names no real file; it is the base for relative references and the name shown in error
  // messages.
  component.setData(qml, QUrl(QStringLiteral("qrc:/zz_test_fixture.qml")));
  if (component.isError()) {
    errors_ = component.errorString();
    return false;
  }
  QObject* obj = component.createWithInitialProperties(initial);
  if (!obj) {
    errors_ = component.errorString();
    return false;
  }
  return finish_load(obj, size);
}

bool QmlHarness::finish_load(QObject* obj, QSize size) {
  // Ownership is taken before the type checks, so a root that is neither a Window nor an Item is
  // still deleted by the destructor.
  root_ = obj;
  if (auto* w = qobject_cast<QQuickWindow*>(obj)) {
    window_ = w;
    // As the program does: rows out of view are made in the idle time of the frames after.
    engine_->setIncubationController(w->incubationController());
    return true;
  }
  auto* item = qobject_cast<QQuickItem*>(obj);
  if (!item) {
    errors_ = QStringLiteral("root is neither a Window nor an Item");
    return false;
  }
  own_window_ = std::make_unique<QQuickWindow>();
  own_window_->resize(size);
  item->setParentItem(own_window_->contentItem());
  // A size the item already has is kept, each dimension by itself: with 800x600, an item 300 wide
  // and without a height becomes 300x600.
  if (item->width() <= 0) item->setWidth(size.width());
  if (item->height() <= 0) item->setHeight(size.height());
  window_ = own_window_.get();
  engine_->setIncubationController(window_->incubationController());
  return true;
}

QQuickItem* QmlHarness::content_item() const { return window_ ? window_->contentItem() : nullptr; }

bool QmlHarness::wait_until(const std::function<bool()>& pred, int timeout_ms) {
  QElapsedTimer t;
  t.start();
  // The condition is tested before the clock, so one that already holds succeeds even with a
  // timeout of 0. The limit is looked at only between rounds, so a slow round can overrun it.
  while (!pred()) {
    if (t.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

void QmlHarness::settle(QQuickWindow* window) {
  QCoreApplication::processEvents();
  // A grab polishes, syncs and draws the scene there and then, so sizes are current however
  // busy the machine is. The window's own next frame (which the views' lazy parts, such as a
  // list's rows beyond the screen, wait for) gets a short while: nothing may ask for one.
  (void)window->grabWindow();
  QCoreApplication::processEvents();
  bool swapped = false;
  QMetaObject::Connection c =
      QObject::connect(window, &QQuickWindow::frameSwapped, window, [&swapped] { swapped = true; });
  window->requestUpdate();
  // The result is ignored on purpose: no frame within 120 ms is not a failure.
  wait_until([&swapped] { return swapped; }, 120);
  // The lambda refers to a local variable, so the connection must be gone before this returns.
  QObject::disconnect(c);
  QCoreApplication::processEvents();
}

bool QmlHarness::show_and_wait(int timeout_ms) {
  if (!window_) return false;
  bool swapped = false;
  // Connected before show(), so that the first frame cannot be missed.
  auto conn = QObject::connect(window_, &QQuickWindow::frameSwapped, window_,
                               [&swapped] { swapped = true; });
  window_->show();
  bool ok = wait_until([&] { return window_->isExposed() && swapped; }, timeout_ms);
  QObject::disconnect(conn);
  return ok;
}

static void collect(QQuickItem* item, int depth, bool parent_visible, std::vector<ItemInfo>& out) {
  ItemInfo info;
  info.item = item;
  info.type = qml_type_name(item);
  info.object_name = item->objectName();
  // For a rotated item this is the bounding rectangle in the window, not its own width and height.
  info.scene_rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  info.visible = parent_visible && item->isVisible();
  info.depth = depth;
  // The Accessible attached object is a child QObject of the item it describes.
  for (QObject* child : item->children()) {
    // The class is private to Qt, so it is recognised by name and read through its properties.
    if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) {
      info.role = child->property("role").toInt();
      info.accessible_name = child->property("name").toString();
      break;
    }
  }
  // Added ahead of its children, which makes the list parent first; find() thus meets an ancestor
  // before a descendant of the same name.
  out.push_back(info);
  for (QQuickItem* child : item->childItems()) collect(child, depth + 1, info.visible, out);
}

std::vector<ItemInfo> QmlHarness::walk(QQuickItem* from) {
  std::vector<ItemInfo> out;
  if (from) collect(from, 0, true, out);
  return out;
}

std::vector<ItemInfo> QmlHarness::walk() const { return walk(content_item()); }

QQuickItem* QmlHarness::find(const QString& object_name) const {
  // Hidden items match too, so a caller who needs a visible one must check that itself.
  for (const ItemInfo& info : walk())
    if (info.object_name == object_name) return info.item;
  return nullptr;
}

QString QmlHarness::dump() const {
  QString out;
  for (const ItemInfo& i : walk()) {
    // Two spaces per level: an item at depth 3 starts after six.
    out += QString(i.depth * 2, QLatin1Char(' '));
    out += QStringLiteral("%1 %2 [%3,%4 %5x%6] %7")
               .arg(i.type, i.object_name.isEmpty() ? QStringLiteral("-") : i.object_name)
               .arg(i.scene_rect.x())
               .arg(i.scene_rect.y())
               .arg(i.scene_rect.width())
               .arg(i.scene_rect.height())
               .arg(i.visible ? QStringLiteral("visible") : QStringLiteral("hidden"));
    if (i.role != 0) out += QStringLiteral(" role:%1:%2").arg(i.role).arg(i.accessible_name);
    out += QLatin1Char('\n');
  }
  return out;
}

QImage QmlHarness::screenshot(const QString& name) {
  if (!window_) return {};
  QImage image = window_->grabWindow();
  // The environment variable wins over the build's own output folder.
  const char* dir = std::getenv("ZZ_TEST_OUTPUT");
  QString folder = dir ? QString::fromLocal8Bit(dir) : QString::fromStdString(zz::test::test_output_dir());
  QDir().mkpath(folder);
  image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
  return image;
}

void send_desktop_key(QWindow* window, QEvent::Type type, Qt::Key key, quint64 stamp, bool repeat) {
  // The text that goes with the key press; Return and Enter both give a carriage return, and keys
  // not listed here carry none.
  const QString text = key == Qt::Key_Space                            ? QStringLiteral(" ")
                       : key == Qt::Key_Tab                            ? QStringLiteral("\t")
                       : key == Qt::Key_Return || key == Qt::Key_Enter ? QStringLiteral("\r")
                                                                       : QString();
  // Synchronous delivery means the window has handled the event by the time this returns, so a
  // test can check the effect at once.
  QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(window, stamp, type, key,
                                                                                      Qt::NoModifier, text, repeat);
}

int distinct_colours(const QImage& image, int cap) {
  QSet<QRgb> seen;
  // One known 32-bit format lets each row be read as an array of QRgb, whatever format the image
  // came in.
  const QImage img = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      seen.insert(line[x]);
      // Stops at the cap, so a result equal to it means "at least that many": with a cap of 8 the
      // scan ends at the eighth colour. A null image has no rows and gives 0.
      if (seen.size() >= cap) return cap;
    }
  }
  return static_cast<int>(seen.size());
}

}  // namespace zz::test
