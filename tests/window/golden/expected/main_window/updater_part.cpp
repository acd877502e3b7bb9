// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "main_window/updater_part.h"

#include <utility>

#include "foundation/image_store.h"

namespace zz::ui {

UpdaterPart::UpdaterPart(QString image_prefix, QObject* parent)
    : QObject(parent), image_prefix_(std::move(image_prefix)) {
}

}  // namespace zz::ui
