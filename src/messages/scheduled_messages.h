#pragma once

// Scheduled messages of the open chat: the composer's text sent later at a moment of the
// schedule menu, the list of those waiting (a picker), and sending one now or deleting it.

#include <cstdint>
#include <string>
#include <vector>

#include "chats/list_entries.h"
#include "messages/messages_context.h"
#include "model/list_records.h"

namespace zz::messages {

class Composer;

class ScheduledMessages {
 public:
  ScheduledMessages(MessagesContext& ctx, Composer& composer);
  ScheduledMessages(const ScheduledMessages&) = delete;
  ScheduledMessages& operator=(const ScheduledMessages&) = delete;

  // A key of the schedule menu: "list", or a moment ("h1", "h3", "tonight", "tomorrow").
  void menu(const std::string& action);
  // A row of the list (while it is shown): asks whether to send it now or delete it.
  void chosen(const chats::PickerItem& item);
  // The confirmed answer: sent now, or deleted.
  void run(const std::string& id, bool send_now);
  // The local day changed: the list, while it is shown, tells its times against the new day.
  void local_day_changed();

 private:
  void open_list();
  static std::vector<chats::PickerItem> items_of(const std::vector<model::ScheduledMessage>& scheduled);

  MessagesContext& ctx_;
  Composer& composer_;
  // The messages the list shows (while it is open), with what their lines are made of.
  std::vector<model::ScheduledMessage> listed_;
  // The list's openings: an answer fills only the opening that asked for it (one asked before
  // a message was sent or deleted and the list opened again would show it still waiting).
  std::uint64_t openings_ = 0;
};

}  // namespace zz::messages
