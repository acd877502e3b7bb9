#pragma once

// Connects a loaded program window's callbacks the way start-up does, to owners that only
// record, and keeps every raised callback in order as its name and arguments (as a trace
// shows them: passwords and codes masked). Unserved callbacks with a result answer
// `unhandled_answer`.

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

#include "main_window/app_window_base.h"
#include "main_window/root_callback_connections.h"
#include "window/recording_callbacks.h"

namespace zz::test {

class CallbackRecorder : public window::CallbackGate {
 public:
  struct Call {
    QString name;
    QStringList args;
  };

  explicit CallbackRecorder(ui::AppWindowBase* window) {
    if (window) ui::connect_root_callbacks(*window, *this, account, shell, updater, chats, messages, call);
  }

  bool run(std::string_view traced, bool, std::function<bool()> call) override {
    note(traced);
    return call();
  }
  bool unhandled(std::string_view traced) override {
    note(traced);
    return unhandled_answer;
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

  window::RecordingAccountCallbacks account;
  window::RecordingShellCallbacks shell;
  window::RecordingUpdaterCallbacks updater;
  window::RecordingChatsCallbacks chats;
  window::RecordingMessagesCallbacks messages;
  window::RecordingCallCallbacks call;
  bool unhandled_answer = false;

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
