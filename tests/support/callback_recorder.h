#pragma once

// Connects a loaded program window's callbacks the way start-up does, to owners that only
// record, and keeps every raised callback in order as its name and arguments (as a trace
// shows them: passwords and codes masked). The owners write back what the user changed in a shown value (a tab, a
// folder, a typed text, a check box, the emoji panel), as the features do, so the window
// follows as in the program: QML itself writes no window property.

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

#include "main_window/account_part.h"
#include "main_window/app_window_base.h"
#include "main_window/call_part.h"
#include "main_window/chats_part.h"
#include "main_window/root_callback_connections.h"
#include "main_window/shell_part.h"
#include "main_window/updater_part.h"
#include "window/recording_callbacks.h"

namespace zz::test {

// The recording owners, each writing back the values the user changes, as its feature does.
struct EchoingAccountCallbacks : window::RecordingAccountCallbacks {
  ui::AppWindowBase* w = nullptr;
  void on_edit_form_name_edited(const std::string& text) override {
    RecordingAccountCallbacks::on_edit_form_name_edited(text);
    if (w) w->account()->set_edit_form_name(QString::fromStdString(text));
  }
  void on_edit_form_username_edited(const std::string& text) override {
    RecordingAccountCallbacks::on_edit_form_username_edited(text);
    if (w) w->account()->set_edit_form_username(QString::fromStdString(text));
  }
  void on_edit_form_bio_edited(const std::string& text) override {
    RecordingAccountCallbacks::on_edit_form_bio_edited(text);
    if (w) w->account()->set_edit_form_bio(QString::fromStdString(text));
  }
};
struct EchoingShellCallbacks : window::RecordingShellCallbacks {
  ui::AppWindowBase* w = nullptr;
  void on_emoji_panel_toggled(bool open) override {
    RecordingShellCallbacks::on_emoji_panel_toggled(open);
    if (w) w->shell()->set_emoji_panel_open(open);
  }
  void on_emoji_tab_selected(int tab) override {
    RecordingShellCallbacks::on_emoji_tab_selected(tab);
    if (w) w->shell()->set_emoji_panel_tab(tab);
  }
};
struct EchoingUpdaterCallbacks : window::RecordingUpdaterCallbacks {
  ui::AppWindowBase* w = nullptr;
  void on_info_dont_show_again_toggled(bool on) override {
    RecordingUpdaterCallbacks::on_info_dont_show_again_toggled(on);
    if (w) w->updater()->set_info_dont_show_again(on);
  }
};
struct EchoingChatsCallbacks : window::RecordingChatsCallbacks {
  ui::AppWindowBase* w = nullptr;
  void on_side_tab_selected(int tab) override {
    RecordingChatsCallbacks::on_side_tab_selected(tab);
    if (w) w->chats()->set_current_tab(tab);
  }
  void on_folder_selected(int index) override {
    RecordingChatsCallbacks::on_folder_selected(index);
    if (w) w->chats()->set_selected_folder(index);
  }
  void on_side_search_edited(const std::string& text) override {
    RecordingChatsCallbacks::on_side_search_edited(text);
    if (w) w->chats()->set_side_search_text(QString::fromStdString(text));
  }
  void on_picker_search_edited(const std::string& text) override {
    RecordingChatsCallbacks::on_picker_search_edited(text);
    if (w) w->chats()->set_picker_search(QString::fromStdString(text));
  }
  void on_picker_name_edited(const std::string& text) override {
    RecordingChatsCallbacks::on_picker_name_edited(text);
    if (w) w->chats()->set_picker_name(QString::fromStdString(text));
  }
};

class CallbackRecorder : public window::CallbackGate {
 public:
  struct Call {
    QString name;
    QStringList args;
  };

  explicit CallbackRecorder(ui::AppWindowBase* window) {
    account.w = shell.w = updater.w = chats.w = window;
    if (window) ui::connect_root_callbacks(*window, *this, account, shell, updater, chats, messages, call);
  }

  bool run(std::string_view traced, bool, std::function<bool()> call) override {
    note(traced);
    return call();
  }

  // The calls since the last take, emptied.
  std::vector<Call> take() {
    std::vector<Call> out = std::move(calls_);
    calls_.clear();
    return out;
  }

  // The same, each call as one text: "name arg arg".
  QStringList take_texts() {
    QStringList out;
    for (const Call& call : take()) {
      QString s = call.name;
      for (const QString& a : call.args) s += QLatin1Char(' ') + a;
      out << s;
    }
    return out;
  }

  EchoingAccountCallbacks account;
  EchoingShellCallbacks shell;
  EchoingUpdaterCallbacks updater;
  EchoingChatsCallbacks chats;
  window::RecordingMessagesCallbacks messages;
  window::RecordingCallCallbacks call;

 private:
  // "name(\"a, b\", 2, ***)" -> name, {"a, b", "2", "***"}. Quotes only delimit strings.
  void note(std::string_view traced) {
    Call call;
    const std::size_t open = traced.find('(');
    call.name = QString::fromUtf8(traced.substr(0, open).data(), static_cast<qsizetype>(traced.substr(0, open).size()));
    std::string inner(traced.substr(open + 1, traced.size() - open - 2));
    std::string arg;
    bool quoted = false, any = false;
    for (char ch : inner) {
      if (ch == '"') {
        quoted = !quoted;
        any = true;
      } else if (ch == ',' && !quoted) {
        call.args << QString::fromStdString(arg);
        arg.clear();
        any = false;
      } else if (!(ch == ' ' && !quoted && arg.empty() && !any)) {
        arg += ch;
        any = true;
      }
    }
    if (any || !arg.empty()) call.args << QString::fromStdString(arg);
    calls_.push_back(std::move(call));
  }

  std::vector<Call> calls_;
};

}  // namespace zz::test
