/*
 * Turns a message row into the set of menu entries it allows, and keeps that set current for one
 * captured message. Capturing stores the message's id and listens to the model. Each model signal
 * then looks the id up again, so the message is found wherever it has moved. Signals go out only
 * after the row, its presence and its entries have all been replaced, so handlers read matching
 * values.
 */
#include "main_window/message_menu_target.h"

namespace zz::ui {

// Works from the row's fields alone. A row with kind "image" and is_pending true, and no other
// field set, yields only the save entry.
std::array<bool, kMessageMenuEntryCount> message_menu_entries(const QVariantMap& row) {
  const QString kind = row.value(QStringLiteral("kind")).toString();
  // The row records name the local-echo flag and the delete flag in two ways; either counts.
  const bool pending = row.value(QStringLiteral("sending")).toBool() ||
                       row.value(QStringLiteral("is_pending")).toBool();
  const bool may_delete_for_all = row.value(QStringLiteral("can_delete")).toBool() ||
                                  row.value(QStringLiteral("can_delete_for_all")).toBool();
  const bool system = kind == QLatin1String("system");
  const bool media = kind == QLatin1String("image") || kind == QLatin1String("file") ||
                     kind == QLatin1String("video") || kind == QLatin1String("video_note") ||
                     kind == QLatin1String("voice");
  std::array<bool, kMessageMenuEntryCount> e{};
  e[static_cast<int>(MessageMenuEntry::kReactions)] = !system && !pending;
  // A message still being sent has only its local echo's id, which the service does not know:
  // nothing that sends that id is offered until the message is confirmed.
  e[static_cast<int>(MessageMenuEntry::kReply)] = !system && !pending;
  e[static_cast<int>(MessageMenuEntry::kOpenLink)] =
      !row.value(QStringLiteral("link")).toString().isEmpty();
  e[static_cast<int>(MessageMenuEntry::kCopy)] = row.value(QStringLiteral("has_text")).toBool();
  e[static_cast<int>(MessageMenuEntry::kEdit)] = row.value(QStringLiteral("can_edit")).toBool();
  e[static_cast<int>(MessageMenuEntry::kForward)] = !system && !pending;
  e[static_cast<int>(MessageMenuEntry::kPin)] = !system && !pending;
  e[static_cast<int>(MessageMenuEntry::kSaveFile)] = media;
  e[static_cast<int>(MessageMenuEntry::kDeleteForMe)] = !system && !pending;
  e[static_cast<int>(MessageMenuEntry::kDeleteForAll)] = may_delete_for_all;
  return e;
}

MessageMenuTarget::MessageMenuTarget(QObject* parent) : QObject(parent) {
  // An empty row is neither system nor pending, so reactions, reply, forward, pin and
  // delete-for-me start as true. This must be set here, because a refresh that finds the row still
  // empty returns before computing entries.
  entries_ = message_menu_entries({});
}

void MessageMenuTarget::attach(RowListModel* model) {
  // Dropping the old connections first also keeps a second capture on the same model from running
  // each refresh twice.
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  if (!model_) return;
  // Any change of the model may move, change or drop the captured message.
  connect(model_, &QAbstractItemModel::dataChanged, this, &MessageMenuTarget::refresh);
  connect(model_, &QAbstractItemModel::rowsInserted, this, &MessageMenuTarget::refresh);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, &MessageMenuTarget::refresh);
  connect(model_, &QAbstractItemModel::rowsMoved, this, &MessageMenuTarget::refresh);
  connect(model_, &QAbstractItemModel::modelReset, this, &MessageMenuTarget::refresh);
  // The guarded pointer is already null when this signal arrives, so the refresh falls back to the
  // empty row.
  connect(model_, &QObject::destroyed, this, &MessageMenuTarget::refresh);
}

void MessageMenuTarget::capture(RowListModel* model, int row) {
  attach(model);
  const QVariantMap data = model ? model->row(row) : QVariantMap();
  id_ = data.value(QStringLiteral("id")).toString();
  emit targetChanged();
  // Whether the message is pinned depends on the id as well as on the pinned list.
  emit pinnedChanged();
  refresh();
}

void MessageMenuTarget::release() {
  attach(nullptr);
  // Cleared before the refresh, so that letting go of a present message does not emit gone.
  id_.clear();
  emit targetChanged();
  emit pinnedChanged();
  refresh();
}

void MessageMenuTarget::set_pinned_ids(const QStringList& ids) {
  if (ids == pinned_ids_) return;
  pinned_ids_ = ids;
  emit pinnedChanged();
}

void MessageMenuTarget::refresh() {
  const int i = (model_ && !id_.isEmpty()) ? model_->index_of(QStringLiteral("id"), id_) : -1;
  const QVariantMap data = i >= 0 ? model_->row(i) : QVariantMap();
  // Changes to other rows end here without signalling.
  if (data == row_ && present_ == (i >= 0)) return;
  const bool was_present = present_;
  row_ = data;
  present_ = i >= 0;
  entries_ = message_menu_entries(row_);
  emit rowChanged();
  if (was_present && !present_ && !id_.isEmpty()) emit gone();
}

}  // namespace zz::ui
