#pragma once

// Test doubles around MessagesFeature: a scripted service that records every request, a
// UI queue and timers on a virtual clock that the test drives by hand (so it decides when a
// result arrives and how much time passes), and a host that records what the feature asks
// of the shell.

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chats/open_chat_view.h"
#include "messages/messages_feature.h"
#include "window/recording_messages_view.h"

namespace zz::messages::test {

struct SentRequest {
  std::string method;
  std::string path;
  Json body;
};

// Answers by "METHOD path"; an unscripted request answers 404 like the service.
class FakeApi : public MessagesApi {
 public:
  using Handler = std::function<api::ApiResult<Json>(const SentRequest&)>;
  void on(const std::string& method_and_path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[method_and_path] = std::move(handler);
  }
  void reply(const std::string& method_and_path, const Json& answer) {
    on(method_and_path, [answer](const SentRequest&) { return api::ApiResult<Json>(answer); });
  }
  void fail(const std::string& method_and_path, api::ApiError error) {
    on(method_and_path, [error](const SentRequest&) { return api::ApiResult<Json>(error); });
  }
  api::ApiResult<Json> request(const std::string& method, const std::string& path, const Json& body) override {
    Handler handler;
    SentRequest sent{method, path, body};
    {
      std::lock_guard lock(mutex_);
      sent_.push_back(sent);
      auto it = handlers_.find(method + " " + path);
      if (it != handlers_.end()) handler = it->second;
    }
    if (!handler) return api::ApiError::http(404, Json{{"error", "not found"}});
    return handler(sent);
  }
  // Uploads answer by the file name; an unscripted one answers as the service does.
  void on_upload(std::function<api::ApiResult<Json>(const FileUpload&)> handler) {
    std::lock_guard lock(mutex_);
    upload_handler_ = std::move(handler);
  }
  api::ApiResult<Json> upload(const FileUpload& file, const std::function<void(std::uint32_t)>& progress) override {
    std::function<api::ApiResult<Json>(const FileUpload&)> handler;
    {
      std::lock_guard lock(mutex_);
      uploads_.push_back(file);
      handler = upload_handler_;
    }
    if (file.chunked && progress) progress(50);
    if (handler) return handler(file);
    return Json{{"url", "/uploads/1/" + file.file_name}, {"fileName", file.file_name}};
  }
  std::vector<FileUpload> uploads() const {
    std::lock_guard lock(mutex_);
    return uploads_;
  }
  std::vector<SentRequest> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const SentRequest& r : sent()) out.push_back(r.method + " " + r.path);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    sent_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  std::vector<SentRequest> sent_;
  std::vector<FileUpload> uploads_;
  std::function<api::ApiResult<Json>(const FileUpload&)> upload_handler_;
};

struct Emitted {
  std::string name;
  Json payload;
};

// The host keeps the chat records in a store of its own and counts what the store tells; the
// record changes the feature asks for are made in that store, as the chats feature makes them.
class FakeHost : public MessagesHost, public chats::ChatStoreObserver, public chats::OpenChatRecords {
 public:
  FakeHost() { chat_list.add_observer(*this); }
  std::string own_user_id() const override { return own_id; }
  const chats::ChatStore& chats() const override { return chat_list; }
  chats::OpenChatRecords& chat_records() override { return *this; }
  void mark_read(const std::string& chat_id) override { chat_list.mark_read(chat_id); }
  void message_unpinned(const std::string& chat_id, const std::string& message_id) override {
    chat_list.change(chat_id, chats::ChatField::pinned_messages, [&](model::ChatEntry& c) {
      std::erase_if(c.pinned_messages, [&](const model::PinnedMessage& p) { return p.message_id == message_id; });
    });
  }
  void message_edited(const model::MessageEntry& edited) override { edits_reported.push_back(edited.id); }
  void message_removed(const std::string& message_id, const std::optional<model::MessageEntry>& previous) override {
    removals_reported.push_back(previous ? message_id + " after " + previous->id : message_id);
  }
  // The chat list asked again: counted, and answered as the test says (nothing by default).
  void reload_chat_list() override {
    ++chat_list_asks;
    if (chat_list_asked) chat_list_asked();
  }
  void chats_replaced() override { ++chat_list_refreshes; }
  void chat_changed(const chats::ChatChange&) override { ++chat_list_refreshes; }
  void chat_removed(const std::string&) override { ++chat_list_refreshes; }
  // The records as a test sets them (nothing counted yet), one changed, one added last.
  void set_chats(std::vector<model::ChatEntry> chats) {
    chat_list.replace_all(std::move(chats));
    chat_list_refreshes = 0;
  }
  void edit_chat(std::size_t index, const std::function<void(model::ChatEntry&)>& edit) {
    const std::string id = chat_list[index].id;
    chat_list.change(id, {}, edit);
  }
  void append_chat(model::ChatEntry chat) {
    std::vector<model::ChatEntry> all(chat_list.begin(), chat_list.end());
    all.push_back(std::move(chat));
    chat_list.replace_all(std::move(all));
  }
  bool window_active() const override { return active; }
  void emit_socket_event(const std::string& name, const Json& payload) override { emitted.push_back({name, payload}); }
  void show_toast(const std::string& text) override { toasts.push_back(text); }
  void handle_request_error(const api::ApiError& error, std::string_view) override {
    request_errors.push_back(api::api_error_text(error));
  }
  void request_answered(std::string_view) override { ++requests_answered; }
  void show_lasting_failure(const std::string& text) override { lasting_failure = text; }
  bool set_clipboard_text(const std::string& text) override {
    clipboard.push_back(text);
    return clipboard_works;
  }
  void ask_confirmation(const std::string& key, const std::string& argument, const std::string& question,
                        const std::string& action_text) override {
    questions.push_back({key, argument, question, action_text});
  }
  void ask_confirmation_with_extra(const std::string& key, const std::string& argument, const std::string& question,
                                   const std::string& action_text, const std::string& extra_text) override {
    questions.push_back({key, argument, question, action_text, extra_text});
  }
  // The picker as the chat list keeps it: mode, title and rows; closed is no mode.
  void open_picker(model::PickerMode mode, const std::string& title, std::vector<chats::PickerItem> items) override {
    picker_open_mode = mode;
    picker_title = title;
    picker_items = std::move(items);
    ++picker_openings;
  }
  void set_picker_items(std::vector<chats::PickerItem> items) override {
    if (picker_open_mode) picker_items = std::move(items);
  }
  void close_picker() override {
    picker_open_mode.reset();
    picker_items.clear();
  }
  std::optional<model::PickerMode> picker_mode() const override { return picker_open_mode; }
  void set_picker_hint(const std::string& text) override { picker_hint_text = text; }
  std::string picker_hint() const override { return picker_hint_text; }
  void set_picker_busy(bool busy) override { picker_busy = busy; }
  std::string picker_hint_text;
  bool picker_busy = false;
  std::uint64_t view_generation() const override { return view_gen; }

  std::vector<std::string> emitted_names() const {
    std::vector<std::string> out;
    for (const Emitted& e : emitted) out.push_back(e.name);
    return out;
  }

  std::string own_id = "me";
  chats::ChatStore chat_list;
  int chat_list_refreshes = 0;  // what the store told
  std::vector<std::string> edits_reported;
  std::vector<std::string> removals_reported;  // "id" or "id after previous-id"
  int chat_list_asks = 0;
  std::function<void()> chat_list_asked;
  bool active = true;
  std::vector<Emitted> emitted;
  std::vector<std::string> toasts;
  std::vector<std::string> request_errors;
  int requests_answered = 0;
  std::string lasting_failure;  // what the status line keeps telling ("" when nothing)
  std::vector<std::string> clipboard;
  bool clipboard_works = true;
  std::vector<std::vector<std::string>> questions;
  std::uint64_t view_gen = 1;
  std::optional<model::PickerMode> picker_open_mode;
  std::string picker_title;
  std::vector<chats::PickerItem> picker_items;
  int picker_openings = 0;
};

// Workers run at once on the calling thread; their results wait in the UI queue until the
// test runs it. Timers fire as the virtual clock moves.
class ManualThreads {
 public:
  MessagesThreads threads() {
    MessagesThreads t;
    t.run_worker = [this](std::function<void()> work) {
      if (hold_workers) {
        workers_.push_back(std::move(work));
      } else {
        work();
      }
    };
    t.post_to_ui = [this](std::function<void()> fn) { posted_.push_back(std::move(fn)); };
    t.single_shot = [this](std::chrono::milliseconds delay, std::function<void()> fn) {
      timers_.push_back({now_ + delay, seq_++, std::move(fn)});
    };
    t.now = [this] { return std::chrono::steady_clock::time_point(now_); };
    t.local_hour_minute = [this] { return hour_minute; };
    t.wall_now = [this] { return wall; };
    return t;
  }
  // Runs the results posted so far, in order (and what they post).
  void run_posted() {
    while (!posted_.empty()) {
      auto fn = std::move(posted_.front());
      posted_.pop_front();
      fn();
    }
  }
  // Runs only the oldest posted result.
  bool run_one() {
    if (posted_.empty()) return false;
    auto fn = std::move(posted_.front());
    posted_.pop_front();
    fn();
    return true;
  }
  std::size_t posted() const { return posted_.size(); }
  // With hold_workers set, workers wait until this runs them (their requests go out then).
  void run_workers() {
    while (!workers_.empty()) {
      auto work = std::move(workers_.front());
      workers_.pop_front();
      work();
    }
  }
  bool hold_workers = false;
  void advance(std::chrono::milliseconds by) {
    const auto end = now_ + by;
    for (;;) {
      run_posted();
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->due <= end && (next == timers_.end() || it->due < next->due || (it->due == next->due && it->seq < next->seq)))
          next = it;
      if (next == timers_.end()) break;
      now_ = next->due;
      auto fn = std::move(next->fn);
      timers_.erase(next);
      fn();
    }
    now_ = end;
  }
  std::pair<int, int> hour_minute{12, 0};
  std::chrono::system_clock::time_point wall = std::chrono::system_clock::now();

 private:
  struct Timer {
    std::chrono::milliseconds due;
    std::uint64_t seq;
    std::function<void()> fn;
  };
  std::deque<std::function<void()>> posted_;
  std::deque<std::function<void()>> workers_;
  std::vector<Timer> timers_;
  std::chrono::milliseconds now_{1000000};
  std::uint64_t seq_ = 0;
};

// The service's time of a message `second` seconds after 2026-12-14 00:00 UTC (lists are
// ordered by it); a long history runs into the days after.
inline std::string service_time(int second) {
  char text[40];
  std::snprintf(text, sizeof text, "2026-12-%02dT%02d:%02d:%02d.000Z", 14 + second / 86400 % 18, second / 3600 % 24,
                second / 60 % 60, second % 60);
  return text;
}

inline Json message_json(const std::string& id, const std::string& chat, const std::string& sender,
                         const std::string& text, int second = 36000) {
  return Json{{"_id", id},
              {"chatId", chat},
              {"sender", Json{{"_id", sender}, {"name", sender == "me" ? "Я" : "Анна"}}},
              {"content", text},
              {"createdAt", service_time(second)}};
}

// Messages "<prefix>from".."<prefix>to" of a chat from "anna", oldest first; message i was
// sent at second base + i.
inline Json page_json(const std::string& prefix, int from, int to, const std::string& chat = "c1", int base = 0) {
  Json list = Json::array();
  for (int i = from; i <= to; ++i)
    list.push_back(message_json(prefix + std::to_string(i), chat, "anna", "текст " + std::to_string(i), base + i));
  return list;
}

inline model::ChatEntry chat_entry(const std::string& id, const std::string& title, const std::string& kind,
                                   const std::string& partner = "") {
  model::ChatEntry c;
  c.id = id;
  c.title = title;
  c.kind = kind;
  c.partner_id = partner;
  return c;
}

struct MessagesFixture {
  std::shared_ptr<FakeApi> api = std::make_shared<FakeApi>();
  window::RecordingMessagesView view;
  FakeHost host;
  ManualThreads loop;
  std::unique_ptr<MessagesFeature> feature;

  MessagesFixture() {
    model::ChatEntry group = chat_entry("c1", "Группа", "group");
    group.participants_count = 5;
    host.set_chats({group, chat_entry("c2", "Анна", "private", "anna")});
    feature = std::make_unique<MessagesFeature>(api, view, host, loop.threads());
    host.chat_list.add_observer(*feature);
  }
  // Opens chat c with this first page and applies it.
  void open_with(const std::string& chat, const Json& page) {
    api->reply("GET /chats/" + chat + "/messages", page);
    feature->open_chat(chat);
    loop.run_posted();
  }
  // Types into the composer as a person does: the field holds the text, and the program hears
  // of it through the edit callback alone (the window's composer_text is the program's own).
  void type(const std::string& text) { feature->on_composer_edited(text); }
  std::vector<std::string> listed_ids() const {
    std::vector<std::string> out;
    for (const model::MessageEntry& e : feature->messages()) out.push_back(e.id);
    return out;
  }
  std::vector<std::string> row_ids() const {
    std::vector<std::string> out;
    for (const window::MessageRow& r : view.message_model()) out.push_back(r.id);
    return out;
  }
};

}  // namespace zz::messages::test
