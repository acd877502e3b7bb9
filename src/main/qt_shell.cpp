/*
 * Connects the shell's toolkit-neutral interfaces to Qt in both directions. Outgoing work becomes
 * queued events or timers on the application object, and window values are converted to QVariant
 * and written once resolve_root_property has settled the property name. Incoming window signals
 * reach their handlers through one CallbackRelay per connected callback, created by
 * connect_ui_callbacks. Refused property names collect in one mutex-guarded list shared by the
 * whole process.
 */
#include "main/qt_shell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMetaMethod>
#include <QTimer>
#include <QVariant>

#include <mutex>

#include "main/shell/trace_log.h"
#include "main_window/app_window_base.h"
#include "main_window/row_list_model.h"
#include "platform/window_qt.h"

namespace zz {

// A queued call runs later on the application object's thread, even if the caller is already on
// that thread, so the task never runs inside this call. On false the task will not run.
bool QtUiLoop::hand_to_event_loop(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  return QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

// The application object is the timer's context, so the task runs on its thread and is discarded
// if that object is destroyed first. With no application object nothing is scheduled and the
// caller is not told.
void QtUiLoop::start_single_shot(std::chrono::milliseconds delay, std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QTimer::singleShot(delay, app, std::move(task));
}

void QtUiLoop::stop_event_loop() { QCoreApplication::quit(); }

namespace {

std::mutex& unknown_mutex() {
  static std::mutex m;
  return m;
}

std::vector<std::string>& unknown_names() {
  static std::vector<std::string> names;
  return names;
}

// A repeated name returns before the trace line, so each name is logged once however often it is
// used. The inner scope releases the mutex before trace_log runs, which keeps logging outside the
// lock.
void note_unknown(std::string_view name) {
  {
    std::lock_guard lock(unknown_mutex());
    auto& names = unknown_names();
    for (const std::string& n : names)
      if (n == name) return;
    names.emplace_back(name);
  }
  trace_log("window property \"" + std::string(name) + "\" is not in the window's registry; not set");
}

// The declared property for a name, or empty (noted) when there is none.
QByteArray declared_property(const QObject* window, std::string_view name) {
  QByteArray key = resolve_root_property(window, name);
  if (key.isEmpty()) note_unknown(name);
  return key;
}

}  // namespace

QByteArray resolve_root_property(const QObject* window, std::string_view name) {
  if (!window) return {};
  // A string_view need not end in a null character, but indexOfProperty reads a C string, hence
  // the copy.
  QByteArray key(name.data(), static_cast<qsizetype>(name.size()));
  if (qobject_cast<const ui::AppWindowBase*>(window)) {
    const QString canonical = ui::AppWindowBase::canonical_name(QString::fromUtf8(key));
    if (canonical.isEmpty()) return {};
    key = canonical.toUtf8();
  }
  if (window->metaObject()->indexOfProperty(key.constData()) < 0) return {};
  return key;
}

std::vector<std::string> unknown_root_property_names() {
  std::lock_guard lock(unknown_mutex());
  return unknown_names();
}

void QtMainWindow::set_property(std::string_view name, const PropertyValue& value) {
  // The QPointer turns null when the window is destroyed, so a late call does nothing instead of
  // touching a dead object. The other methods make the same test.
  if (!window_) return;
  const QByteArray key = declared_property(window_, name);
  if (key.isEmpty()) return;
  QVariant v;
  if (auto* b = std::get_if<bool>(&value)) v = *b;
  else if (auto* i = std::get_if<std::int64_t>(&value)) v = static_cast<qlonglong>(*i);
  else if (auto* d = std::get_if<double>(&value)) v = *d;
  else if (auto* s = std::get_if<std::string>(&value)) v = QString::fromStdString(*s);
  window_->setProperty(key.constData(), v);
}

namespace {

QVariant to_variant(const PropertyValue& value) {
  if (auto* b = std::get_if<bool>(&value)) return *b;
  if (auto* i = std::get_if<std::int64_t>(&value)) return static_cast<qlonglong>(*i);
  if (auto* d = std::get_if<double>(&value)) return *d;
  if (auto* s = std::get_if<std::string>(&value)) return QString::fromStdString(*s);
  return {};
}

}  // namespace

void QtMainWindow::set_rows(std::string_view name, const std::vector<WindowRow>& rows, std::string_view key_role) {
  if (!window_) return;
  const QByteArray key = declared_property(window_, name);
  if (key.isEmpty()) return;
  // Rows go into the model the property already holds; the property itself is not replaced, so
  // bindings keep the same object.
  auto* model = qvariant_cast<ui::RowListModel*>(window_->property(key.constData()));
  if (!model) {
    trace_log("window property \"" + std::string(name) + "\" holds no list model; rows not set");
    return;
  }
  QVector<QVariantMap> list;
  list.reserve(static_cast<qsizetype>(rows.size()));
  for (const WindowRow& row : rows) {
    QVariantMap map;
    for (const auto& [role, value] : row) map.insert(QString::fromStdString(role), to_variant(value));
    list.push_back(std::move(map));
  }
  model->set_rows(list, QString::fromUtf8(key_role.data(), static_cast<qsizetype>(key_role.size())));
}

PropertyValue QtMainWindow::property(std::string_view name) const {
  if (!window_) return {};
  const QByteArray key = declared_property(window_, name);
  if (key.isEmpty()) return {};
  const QVariant v = window_->property(key.constData());
  // Integer types widen to std::int64_t and floats to double, so an int property of 5 reads back
  // as a 64-bit 5. A type outside this list gives a default PropertyValue.
  switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return static_cast<std::int64_t>(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::QString: return v.toString().toStdString();
    default: return {};
  }
}

bool QtMainWindow::is_active() const { return window_ && platform::window_is_active(window_); }

bool QtMainWindow::show() {
  if (!window_) return false;
  platform::show_and_raise(window_);
  return window_->isVisible();
}

void QtMainWindow::hide() {
  if (window_) window_->hide();
}

void QtMainWindow::alert() {
  if (window_) platform::flash_window(window_);
}

void CallbackRelay::fire() { invoke_ui_callback(callback_, {}); }
void CallbackRelay::fire_b(bool a) { invoke_ui_callback(callback_, {a}); }
void CallbackRelay::fire_i(int a) { invoke_ui_callback(callback_, {static_cast<std::int32_t>(a)}); }
void CallbackRelay::fire_s(const QString& a) { invoke_ui_callback(callback_, {a.toStdString()}); }
void CallbackRelay::fire_ss(const QString& a, const QString& b) {
  invoke_ui_callback(callback_, {a.toStdString(), b.toStdString()});
}
void CallbackRelay::fire_si(const QString& a, int b) {
  invoke_ui_callback(callback_, {a.toStdString(), static_cast<std::int32_t>(b)});
}
void CallbackRelay::fire_sss(const QString& a, const QString& b, const QString& c) {
  invoke_ui_callback(callback_, {a.toStdString(), b.toStdString(), c.toStdString()});
}

namespace {

// The signal's parameter list and the relay slot that takes it.
struct Shape {
  const char* params;
  const char* slot;
};

// Types are spelled in Qt's normalized form, QString and not const QString&, because the
// meta-object lookup compares signature text. Text plus Integer gives "(QString,int)" and fire_si.
// A new combination needs both an entry here and a slot in CallbackRelay; without them the result
// is empty.
std::optional<Shape> shape_of(const std::vector<CallbackArg>& args) {
  using A = CallbackArg;
  if (args.empty()) return Shape{"()", "fire()"};
  if (args == std::vector<A>{A::Flag}) return Shape{"(bool)", "fire_b(bool)"};
  if (args == std::vector<A>{A::Integer}) return Shape{"(int)", "fire_i(int)"};
  if (args == std::vector<A>{A::Text}) return Shape{"(QString)", "fire_s(QString)"};
  if (args == std::vector<A>{A::Text, A::Text}) return Shape{"(QString,QString)", "fire_ss(QString,QString)"};
  if (args == std::vector<A>{A::Text, A::Integer}) return Shape{"(QString,int)", "fire_si(QString,int)"};
  if (args == std::vector<A>{A::Text, A::Text, A::Text})
    return Shape{"(QString,QString,QString)", "fire_sss(QString,QString,QString)"};
  return std::nullopt;
}

}  // namespace

QStringList connect_ui_callbacks(QObject* root) {
  QStringList missing;
  if (!root) return missing;
  const QMetaObject* meta = root->metaObject();
  // Callbacks registered after this loop has run stay unconnected, so registration must come
  // first.
  for (const UiCallback& cb : registered_ui_callbacks()) {
    auto shape = shape_of(cb.args);
    const QByteArray signature = QByteArray::fromStdString(cb.handler) + (shape ? shape->params : "");
    // An argument list without a shape is treated like an undeclared signal, and both end up in
    // the returned list.
    const int index = shape ? meta->indexOfSignal(signature.constData()) : -1;
    if (index < 0) {
      missing << QString::fromStdString(cb.handler);
      continue;
    }
    // The root is the relay's parent and deletes it; the relay keeps its own copy of the callback.
    auto* relay = new CallbackRelay(cb, root);
    const QMetaObject* relay_meta = relay->metaObject();
    const int slot = relay_meta->indexOfSlot(shape->slot);
    // With a direct connection the handler runs inside the signal's emission, before the emitting
    // code continues.
    QObject::connect(root, meta->method(index), relay, relay_meta->method(slot), Qt::DirectConnection);
  }
  return missing;
}

}  // namespace zz
