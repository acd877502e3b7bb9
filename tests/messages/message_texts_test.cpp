// A message's text goes back out as its author wrote it, whatever its bubble shows of it (long
// runs broken, a long text cut with "…"): its copy, its prefilled edit sent unchanged, its
// forward and its link.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "messages/messages_harness.h"

namespace zz::messages::test {
namespace {

std::string times(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(MessageTexts, CopyEditForwardAndLinkTakeTheAuthorsText) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  const std::string flags = "\U0001F1F7\U0001F1FA\U0001F1EF\U0001F1F5";
  const std::string link = "https://zazi.test/users/demo/my-projects-and-other-things";
  struct Case {
    const char* what;
    std::string sent;     // the "content" the service gives
    std::string written;  // the author's text
    std::optional<std::string> link;
  };
  const Case cases[] = {
      {"right-to-left text", "שלום עולם, מה נשמע?", "שלום עולם, מה נשמע?", std::nullopt},
      {"a run of 41 letters", times("я", 41), times("я", 41), std::nullopt},
      {"a link", "смотри " + link, "смотри " + link, link},
      // Longer than a bubble shows: the bubble cuts it with "…".
      {"4 010 unbroken characters", times("ж", 4010), times("ж", 4010), std::nullopt},
      {"emoji and joined sequences", times(family, 15) + " " + times(flags, 15) + " \U0001F44D\U0001F3FD",
       times(family, 15) + " " + times(flags, 15) + " \U0001F44D\U0001F3FD", std::nullopt},
      {"character references", "a &lt; b &amp;&amp; c", "a < b && c", std::nullopt},
  };
  // One case; a failed assertion ends only it.
  const auto check = [](const Case& c) {
    MessagesFixture f;
    std::vector<std::string> opened;
    MessagesMedia media;
    media.open_link = [&](const std::string& url) {
      opened.push_back(url);
      return true;
    };
    f.feature->set_media(media);
    f.open_with("c1", Json::array({message_json("own", "c1", "me", c.sent)}));
    ASSERT_EQ(f.view.message_model().size(), 1u);

    f.feature->on_message_menu_action("own", "copy");
    EXPECT_EQ(f.host.clipboard, std::vector<std::string>{c.written});

    f.feature->on_message_menu_action("own", "link");
    EXPECT_EQ(opened, c.link ? std::vector<std::string>{*c.link} : std::vector<std::string>{});

    // The edit starts from the text, and sent unchanged it is the same text.
    f.feature->on_message_menu_action("own", "edit");
    EXPECT_EQ(f.view.composer_text(), c.written);
    f.api->reply("PUT /messages/own", Json::object());
    f.feature->on_send_text(f.view.composer_text());
    ASSERT_FALSE(f.api->sent().empty());
    EXPECT_EQ(f.api->sent().back().path, "/messages/own");
    EXPECT_EQ(f.api->sent().back().body, (Json{{"content", c.written}}));
    f.loop.run_posted();

    f.api->reply("POST /messages", Json{{"ok", true}});
    f.feature->on_message_menu_action("own", "forward");
    f.feature->picker_choice(model::PickerMode::forward, {"c2", "Анна", "", ""});
    f.loop.run_posted();
    ASSERT_FALSE(f.api->sent().empty());
    EXPECT_EQ(f.api->sent().back().path, "/messages");
    EXPECT_EQ(f.api->sent().back().body["forwardedContent"], c.written);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    check(c);
  }
}

}  // namespace
}  // namespace zz::messages::test
