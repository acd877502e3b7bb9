// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "main_window/app_window_base.h"

#include <atomic>

#include "foundation/image_store.h"
#include "main_window/window_parts.h"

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
      {"layout", "list_at_end", "bool"},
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
  const QString images = image_key("");
  account_ = new AccountPart(images, this);
  shell_ = new ShellPart(images, this);
  updater_ = new UpdaterPart(images, this);
  chats_ = new ChatsPart(images, this);
  messages_ = new MessagesPart(images, this);
  call_ = new CallPart(images, this);
  untyped_ = new RowListModel(this);
  chat_view_part_ = new ChatViewPart(this);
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

void AppWindowBase::set_list_at_end(bool value) {
  if (list_at_end_ == value) return;
  list_at_end_ = value;
  emit list_at_endChanged();
}

}  // namespace zz::ui
