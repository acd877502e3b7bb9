// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include "window/account_view.h"
#include "window/shell_view.h"
#include "window/updater_view.h"
#include "window/chats_view.h"
#include "window/messages_view.h"
#include "window/call_view.h"

namespace zz::window {

// The main window as a whole: what the program implements and the shell hands out, each
// feature receiving only its own view. The tests use RecordingRootView. UI thread only.
class RootView : public AccountView, public ShellView, public UpdaterView, public ChatsView, public MessagesView, public CallView {
 public:
  ~RootView() override = default;

  // Read through more than one view.
  std::string title() const override = 0;
  bool online() const override = 0;
  float volume() const override = 0;
  std::vector<TabRow> tabs() const override = 0;

  // Kept by the window's own bindings; no feature reads them.
  virtual double list_height() const = 0;

  // Offered by more than one view.
  bool is_active() const override = 0;
};

}  // namespace zz::window
