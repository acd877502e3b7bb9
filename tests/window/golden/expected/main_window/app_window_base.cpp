// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "main_window/app_window_base.h"

#include <atomic>

#include "foundation/image_store.h"

namespace zz::ui {

const std::vector<RootEntry>& AppWindowBase::registry() {
  static const std::vector<RootEntry> entries = {
      {"prop", "title", "string"},
      {"prop", "online", "bool"},
      {"prop", "unread", "int"},
      {"prop", "volume", "float"},
      {"prop", "choices", "strings"},
      {"prop", "photo", "image"},
      {"prop", "items", "model:ItemRow"},
      {"prop", "tabs", "model:TabRow"},
      {"prop", "untyped", "model"},
      {"layout", "side_width", "length"},
      {"layout", "list_height", "length"},
      {"cb", "on_send", "void(string text,int index)"},
      {"cb", "on_sign_in", "bool(string login,secret string password)"},
      {"cb", "on_menu", "void(bool wide)"},
      {"cb", "on_later", "void()"},
      {"internal", "on_resize", "void()"},
      {"part", "list_view", "item"},
  };
  return entries;
}

namespace {
quint64 next_window_serial() {
  static std::atomic<quint64> serial{0};
  return ++serial;
}
}  // namespace

AppWindowBase::AppWindowBase(QWindow* parent) : QQuickWindow(parent), serial_(next_window_serial()) {
  items_ = new RowListModel(this);
  tabs_ = new RowListModel(this);
  untyped_ = new RowListModel(this);
}

AppWindowBase::~AppWindowBase() {
  if (!photo_.isNull()) ImageStore::instance().remove(image_key("photo"));
}

void AppWindowBase::set_list_view(QQuickItem* value) {
  if (list_view_ == value) return;
  list_view_ = value;
  emit list_viewChanged();
}

QString AppWindowBase::image_key(const char* property) const {
  return QStringLiteral("window/") + QString::number(serial_) + QLatin1Char('/') +
         QLatin1String(property);
}

void AppWindowBase::set_title(const QString& value) {
  if (title_ == value) return;
  title_ = value;
  emit titleChanged();
}

void AppWindowBase::set_online(bool value) {
  if (online_ == value) return;
  online_ = value;
  emit onlineChanged();
}

void AppWindowBase::set_unread(int value) {
  if (unread_ == value) return;
  unread_ = value;
  emit unreadChanged();
}

void AppWindowBase::set_volume(float value) {
  if (volume_ == value) return;
  volume_ = value;
  emit volumeChanged();
}

void AppWindowBase::set_choices(const QStringList& value) {
  if (choices_ == value) return;
  choices_ = value;
  emit choicesChanged();
}

QString AppWindowBase::photo_key() const {
  return photo_.isNull() ? QString() : image_key("photo");
}
void AppWindowBase::set_photo(const QImage& value) {
  if (value.isNull() && photo_.isNull()) return;
  photo_ = value;
  ImageStore::instance().put(image_key("photo"), value);
  // The key stays the same while a picture is replaced; Picture repaints on the
  // store's own notice.
  emit photoChanged();
}

void AppWindowBase::set_items(RowListModel* value) {
  if (items_ == value) return;
  items_ = value;
  emit itemsChanged();
}

void AppWindowBase::set_tabs(RowListModel* value) {
  if (tabs_ == value) return;
  tabs_ = value;
  emit tabsChanged();
}

void AppWindowBase::set_untyped(RowListModel* value) {
  if (untyped_ == value) return;
  untyped_ = value;
  emit untypedChanged();
}

void AppWindowBase::set_side_width(qreal value) {
  if (side_width_ == value) return;
  side_width_ = value;
  emit side_widthChanged();
}

void AppWindowBase::set_list_height(qreal value) {
  if (list_height_ == value) return;
  list_height_ = value;
  emit list_heightChanged();
}

bool AppWindowBase::on_sign_in(const QString& login, const QString& password) {
  if (!on_sign_in_answer_) return false;
  auto answer = on_sign_in_answer_;  // the call may reconnect it
  return answer(login, password);
}

}  // namespace zz::ui
