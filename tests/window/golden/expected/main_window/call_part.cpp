// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "main_window/call_part.h"

#include <utility>

#include "foundation/image_store.h"

namespace zz::ui {

CallPart::CallPart(QString image_prefix, QObject* parent)
    : QObject(parent), image_prefix_(std::move(image_prefix)) {
}

void CallPart::set_volume(float value) {
  if (volume_ == value) return;
  volume_ = value;
  emit volumeChanged();
}

}  // namespace zz::ui
