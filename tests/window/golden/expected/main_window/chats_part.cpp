// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "main_window/chats_part.h"

#include <utility>

#include "foundation/image_store.h"

namespace zz::ui {

ChatsPart::ChatsPart(QString image_prefix, QObject* parent)
    : QObject(parent), image_prefix_(std::move(image_prefix)) {
  items_ = new RowListModel(this);
}

void ChatsPart::set_title(const QString& value) {
  if (title_ == value) return;
  title_ = value;
  emit titleChanged();
}

void ChatsPart::set_unread(int value) {
  if (unread_ == value) return;
  unread_ = value;
  emit unreadChanged();
}

void ChatsPart::set_items(RowListModel* value) {
  if (items_ == value) return;
  items_ = value;
  emit itemsChanged();
}

}  // namespace zz::ui
