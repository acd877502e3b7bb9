#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/app_state.h"
#include "shell/callback_gate.h"
#include "shell/shell_fakes.h"
#include "shell/ui_thread.h"

namespace {

using namespace std::chrono_literals;
using zz::shell::AppState;

// A raised callback runs with the state borrowed and answers what its owner answered; without
// a state nothing runs and the answer is the neutral false (the text field pastes by itself).
TEST(CallbackGate, RunsWithTheStateBorrowed) {
  zz::shell::StateCallbackGate gate;
  std::vector<std::string> seen;
  {
    auto loop = std::make_shared<zz::test::ManualLoop>();
    zz::shell::install_ui_loop(loop);
    EXPECT_FALSE(gate.run("on_clipboard_paste()", false, [&] {
      seen.push_back("paste");
      return true;
    }));
    EXPECT_TRUE(seen.empty());
    zz::shell::withdraw_ui_loop();
  }
  zz::test::ShellFixture f;
  EXPECT_TRUE(gate.run("on_clipboard_paste()", false, [&] {
    // The owner may use the state: it is borrowed for the call, so a nested borrow defers.
    EXPECT_FALSE(zz::shell::with_app_state([](AppState&) {}));
    seen.push_back("paste");
    return true;
  }));
  EXPECT_EQ(seen, std::vector<std::string>{"paste"});
}

// A deferred callback runs on the next turn, outside the toolkit's dispatch, with its own copy
// of the arguments.
TEST(CallbackGate, DeferredRunsOnTheNextTurn) {
  zz::test::ShellFixture f;
  zz::shell::StateCallbackGate gate;
  std::vector<std::string> seen;
  {
    std::string message_id = "m1";
    EXPECT_FALSE(gate.run("on_react(\"m1\", \"👍\")", true, [&seen, message_id] {
      seen.push_back("react " + message_id);
      return true;
    }));
  }
  EXPECT_TRUE(seen.empty());
  f.loop->advance(0ms);
  EXPECT_EQ(seen, std::vector<std::string>{"react m1"});
}

// The toolkit may raise a callback from inside another one (a handler changes a property and
// a binding raises a second callback at once). The second call must not run inside the first
// borrow, and when it runs on the next turn its arguments must still be there: the gate's
// frame and the toolkit's argument strings are long gone by then.
TEST(CallbackGate, NestedRaiseRunsLaterWithItsOwnArguments) {
  zz::test::ShellFixture f;
  zz::shell::StateCallbackGate gate;
  std::vector<std::string> seen;
  auto raise_nested = [&] {
    auto text = std::make_unique<std::string>("typed while busy");
    const bool answer = gate.run("on_composer_edited(...)", false, [&seen, copy = *text] {
      seen.push_back(copy);
      return true;
    });
    text.reset();
    return answer;
  };
  f.on_state([&](AppState&) { EXPECT_FALSE(raise_nested()); });
  EXPECT_TRUE(seen.empty());
  f.loop->run_posted();
  EXPECT_EQ(seen, std::vector<std::string>{"typed while busy"});
}

}  // namespace
