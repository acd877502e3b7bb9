// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "main_window/account_part.h"

#include <utility>

#include "foundation/image_store.h"

namespace zz::ui {

AccountPart::AccountPart(QString image_prefix, QObject* parent)
    : QObject(parent), image_prefix_(std::move(image_prefix)) {
}

void AccountPart::set_online(bool value) {
  if (online_ == value) return;
  online_ = value;
  emit onlineChanged();
}

void AccountPart::set_choices(const QStringList& value) {
  if (choices_ == value) return;
  choices_ = value;
  emit choicesChanged();
}

bool AccountPart::on_sign_in(const QString& login, const QString& password) {
  if (!on_sign_in_answer_) return false;
  auto answer = on_sign_in_answer_;  // the call may reconnect it
  return answer(login, password);
}

}  // namespace zz::ui
