#pragma once

// Which entries the message menu offers for a message row, and the row the open menu is for.
// The menu captures the message's id when it opens: its entries follow that message's current
// row in the message model, fall back to the empty row once the message is no longer there,
// and every action goes to the captured id, never to whatever row now sits at the old place.
// A message that leaves the model while captured (deleted) is told by `gone`, so that the menu
// closes rather than offer entries for a message that is no more.

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>

#include "main_window/row_list_model.h"

namespace zz::ui {

// The ten optional entries, in the menu's order.
enum class MessageMenuEntry {
  kReactions,
  kReply,
  kOpenLink,
  kCopy,
  kEdit,
  kForward,
  kPin,
  kSaveFile,
  kDeleteForMe,
  kDeleteForAll,
};
inline constexpr int kMessageMenuEntryCount = 10;

// Presence of each entry for one row (a MessageRowData as a map; a missing field reads as
// empty or false). Texts are compared exactly.
std::array<bool, kMessageMenuEntryCount> message_menu_entries(const QVariantMap& row);

class MessageMenuTarget : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString message_id READ message_id NOTIFY targetChanged)
  Q_PROPERTY(QVariantMap row READ row NOTIFY rowChanged)
  Q_PROPERTY(bool row_present READ row_present NOTIFY rowChanged)
  Q_PROPERTY(bool shows_reactions READ shows_reactions NOTIFY rowChanged)
  Q_PROPERTY(bool shows_reply READ shows_reply NOTIFY rowChanged)
  Q_PROPERTY(bool shows_open_link READ shows_open_link NOTIFY rowChanged)
  Q_PROPERTY(bool shows_copy READ shows_copy NOTIFY rowChanged)
  Q_PROPERTY(bool shows_edit READ shows_edit NOTIFY rowChanged)
  Q_PROPERTY(bool shows_forward READ shows_forward NOTIFY rowChanged)
  Q_PROPERTY(bool shows_pin READ shows_pin NOTIFY rowChanged)
  Q_PROPERTY(bool shows_save_file READ shows_save_file NOTIFY rowChanged)
  Q_PROPERTY(bool shows_delete_for_me READ shows_delete_for_me NOTIFY rowChanged)
  Q_PROPERTY(bool shows_delete_for_all READ shows_delete_for_all NOTIFY rowChanged)
  // The ids of the open chat's pinned messages; `pinned` tells whether the captured one is
  // among them (its menu then offers to unpin it, not to pin it again).
  Q_PROPERTY(QStringList pinned_ids READ pinned_ids WRITE set_pinned_ids NOTIFY pinnedChanged)
  Q_PROPERTY(bool pinned READ pinned NOTIFY pinnedChanged)

 public:
  explicit MessageMenuTarget(QObject* parent = nullptr);

  // Opens the target on row `row` of `model`: captures its id and follows it from now on.
  Q_INVOKABLE void capture(zz::ui::RowListModel* model, int row);
  Q_INVOKABLE void release();

  QString message_id() const { return id_; }
  QVariantMap row() const { return row_; }
  bool row_present() const { return present_; }
  bool shows_reactions() const { return shown(MessageMenuEntry::kReactions); }
  bool shows_reply() const { return shown(MessageMenuEntry::kReply); }
  bool shows_open_link() const { return shown(MessageMenuEntry::kOpenLink); }
  bool shows_copy() const { return shown(MessageMenuEntry::kCopy); }
  bool shows_edit() const { return shown(MessageMenuEntry::kEdit); }
  bool shows_forward() const { return shown(MessageMenuEntry::kForward); }
  bool shows_pin() const { return shown(MessageMenuEntry::kPin); }
  bool shows_save_file() const { return shown(MessageMenuEntry::kSaveFile); }
  bool shows_delete_for_me() const { return shown(MessageMenuEntry::kDeleteForMe); }
  bool shows_delete_for_all() const { return shown(MessageMenuEntry::kDeleteForAll); }
  QStringList pinned_ids() const { return pinned_ids_; }
  void set_pinned_ids(const QStringList& ids);
  bool pinned() const { return !id_.isEmpty() && pinned_ids_.contains(id_); }

 signals:
  void targetChanged();
  void rowChanged();
  void pinnedChanged();
  // The captured message was in the model and is no longer there.
  void gone();

 private:
  bool shown(MessageMenuEntry e) const { return entries_[static_cast<int>(e)]; }
  void refresh();
  void attach(RowListModel* model);
  QPointer<RowListModel> model_;
  QString id_;
  QVariantMap row_;
  QStringList pinned_ids_;
  bool present_ = false;
  std::array<bool, kMessageMenuEntryCount> entries_{};
};

}  // namespace zz::ui
