/*
 * Builds the four chats parts over one shared context and fans session, day and chat-store events
 * out to those concerned. In each fan-out the list is told before the profile panel.
 */
#include "chats/chats_feature.h"

#include "window/chats_view.h"

#include <utility>

namespace zz::chats {

// Members are built in header order, not the order written here: ctx_ must stay declared first,
// and list_ and picker_ before info_, which receives both.
ChatsFeature::ChatsFeature(std::shared_ptr<account::AccountApi> api, window::ChatsView& view,
                           account::SessionOwner& owner, account::ShellServices& shell, ChatsHost& host,
                           account::GroupEditForm& edit_form, OpenChatView& open_chat_view, ChatStore& chats,
                           ChatsThreads threads)
    : ctx_(std::move(api), view, owner, shell, host, chats, open_chat_view, std::move(threads)),
      list_(ctx_),
      actions_(ctx_),
      picker_(ctx_, list_),
      info_(ctx_, list_, picker_, edit_form) {
  // Contacts loaded anew: the new-chat candidates and the panel's contact button follow.
  list_.set_contacts_changed([this] {
    // Captures `this`, so the feature must stay at one address; copying is deleted.
    picker_.refresh_candidates();
    if (ctx_.view.profile_panel_open()) info_.refresh_profile_contact_flags();
  });
}

ChatsFeature::~ChatsFeature() = default;

// actions_ gets no call here, so account state added there would outlive the session.
void ChatsFeature::session_ended() {
  list_.session_ended();
  picker_.session_ended();
  info_.session_ended();
}

void ChatsFeature::local_day_changed() {
  list_.local_day_changed();
  info_.local_day_changed(ctx_.host.now());
}

void ChatsFeature::chats_replaced() {
  list_.chats_replaced();
  info_.chats_replaced();
}

void ChatsFeature::chat_changed(const ChatChange& change) {
  list_.chat_changed(change);
  info_.chat_changed(change);
}

// Each part gets the whole batch in one call, not one per chat.
void ChatsFeature::chats_changed(const ChatStore& store, const std::vector<std::size_t>& indices, ChatFields fields) {
  list_.chats_changed(store, indices, fields);
  info_.chats_changed(store, indices, fields);
}

void ChatsFeature::chat_removed(const std::string& chat_id) {
  list_.chat_removed(chat_id);
  info_.chat_removed(chat_id);
}

}  // namespace zz::chats
