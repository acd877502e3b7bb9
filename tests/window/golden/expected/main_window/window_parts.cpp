// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "main_window/window_parts.h"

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

ShellPart::ShellPart(QString image_prefix, QObject* parent)
    : QObject(parent), image_prefix_(std::move(image_prefix)) {
}

UpdaterPart::UpdaterPart(QString image_prefix, QObject* parent)
    : QObject(parent), image_prefix_(std::move(image_prefix)) {
}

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

MessagesPart::MessagesPart(QString image_prefix, QObject* parent)
    : QObject(parent), image_prefix_(std::move(image_prefix)) {
  tabs_ = new RowListModel(this);
}

void MessagesPart::set_tabs(RowListModel* value) {
  if (tabs_ == value) return;
  tabs_ = value;
  emit tabsChanged();
}

CallPart::CallPart(QString image_prefix, QObject* parent)
    : QObject(parent), image_prefix_(std::move(image_prefix)) {
}

void CallPart::set_volume(float value) {
  if (volume_ == value) return;
  volume_ = value;
  emit volumeChanged();
}

}  // namespace zz::ui
