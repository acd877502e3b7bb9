// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#include "main_window/root_callback_connections.h"

#include <string>

#include "main_window/window_parts.h"

namespace zz::ui {

namespace {

std::string quoted(const QString& v) { return '"' + v.toStdString() + '"'; }

}  // namespace

// Reaches the parts' private answers of callbacks with a result.
class RootCallbackConnector {
 public:
  static void connect(AppWindowBase& window, window::CallbackGate& gate, window::AccountCallbacks& account, window::ShellCallbacks& shell, window::UpdaterCallbacks& updater, window::ChatsCallbacks& chats, window::MessagesCallbacks& messages, window::CallCallbacks& call) {
    AppWindowBase* w = &window;
    window::CallbackGate* g = &gate;
    window::AccountCallbacks* account_target = &account;
    window::ShellCallbacks* shell_target = &shell;
    window::UpdaterCallbacks* updater_target = &updater;
    window::ChatsCallbacks* chats_target = &chats;
    window::MessagesCallbacks* messages_target = &messages;
    window::CallCallbacks* call_target = &call;
    (void)account_target;
    (void)shell_target;
    (void)updater_target;
    (void)chats_target;
    (void)messages_target;
    (void)call_target;
    QObject::connect(w->chats(), &ChatsPart::on_send, w, [g, chats_target](const QString& text, int index) {
      g->run(std::string("on_send(") + quoted(text) + ", " + std::to_string(index) + ")", false, [=] {
        chats_target->on_send(text.toStdString(), index);
        return false;
      });
    });
    w->account()->on_sign_in_answer_ = [g, account_target](const QString& login, const QString& password) {
      return g->run(std::string("on_sign_in(") + quoted(login) + ", " + std::string("***") + ")", false, [=] { return account_target->on_sign_in(login.toStdString(), password.toStdString()); });
    };
    QObject::connect(w->chats(), &ChatsPart::on_menu, w, [g, chats_target](bool wide) {
      g->run(std::string("on_menu(") + std::string(wide ? "true" : "false") + ")", true, [=] {
        chats_target->on_menu(wide);
        return false;
      });
    });
    QObject::connect(w->account(), &AccountPart::on_later, w, [g, account_target]() {
      g->run(std::string("on_later()"), false, [=] {
        account_target->on_later();
        return false;
      });
    });
  }
};

void connect_root_callbacks(AppWindowBase& window, window::CallbackGate& gate, window::AccountCallbacks& account, window::ShellCallbacks& shell, window::UpdaterCallbacks& updater, window::ChatsCallbacks& chats, window::MessagesCallbacks& messages, window::CallCallbacks& call) {
  RootCallbackConnector::connect(window, gate, account, shell, updater, chats, messages, call);
}

}  // namespace zz::ui
