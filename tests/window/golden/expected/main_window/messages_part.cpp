// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "main_window/messages_part.h"

#include <utility>

#include "foundation/image_store.h"

namespace zz::ui {

MessagesPart::MessagesPart(QString image_prefix, QObject* parent)
    : QObject(parent), image_prefix_(std::move(image_prefix)) {
  tabs_ = new RowListModel(this);
}

void MessagesPart::set_tabs(RowListModel* value) {
  if (tabs_ == value) return;
  tabs_ = value;
  emit tabsChanged();
}

}  // namespace zz::ui
