/*
 * Feeds hand-written JSON through the shared parse helper into read_poll and read_reactions and
 * compares the results field by field. The fixtures mix well-formed entries with ones of the wrong
 * type, because both readers are expected to keep the usable part of a mixed list. Presence or
 * size is asserted before elements are touched, so a wrong result ends the test instead of reading
 * out of bounds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "model_test_support.h"
#include "model/poll.h"

namespace zz::model {
namespace {

using test::parse;

using Ids = std::vector<std::string>;

TEST(ReadPoll, OptionsInOrderWithTheirVoters) {
  const auto poll = read_poll(parse(R"({
      "question": "Где &amp; когда?", "multipleChoice": true, "closed": true, "anonymous": false,
      "options": [
        {"text": "Дома &lt;3", "votes": [{"_id": "u1"}, "u2", 3, "", null, {"name": "x"}]},
        "not an object",
        {"text": "Нигде"},
        {"text": 7, "votes": "u9"}
      ]})"));
  ASSERT_TRUE(poll.has_value());
  EXPECT_EQ(poll->question, "Где & когда?");
  EXPECT_TRUE(poll->multiple_choice);
  EXPECT_TRUE(poll->closed);
  EXPECT_FALSE(poll->anonymous);
  ASSERT_EQ(poll->options.size(), 4u);
  EXPECT_EQ(poll->options[0].text, "Дома <3");
  // Six entries give three ids: an object supplies its _id and the number 3 becomes text, while
  // the empty string, null and the object without _id drop out.
  EXPECT_EQ(poll->options[0].votes, (Ids{"u1", "u2", "3"}));
  // An element that is not an object keeps its place as a blank option, so an option's index still
  // matches its position in the JSON array.
  EXPECT_EQ(poll->options[1].text, "");
  EXPECT_TRUE(poll->options[1].votes.empty());
  EXPECT_EQ(poll->options[2].text, "Нигде");
  EXPECT_EQ(poll->options[3].text, "7");
  EXPECT_TRUE(poll->options[3].votes.empty());
}

TEST(ReadPoll, NoPollWithoutOptions) {
  for (const char* json : {R"({"question": "Q", "options": []})", R"({"question": "Q"})",
                           R"({"question": "Q", "options": {"0": {"text": "A"}}})", R"("Q")",
                           R"([{"text": "A"}])", "null"})
    EXPECT_FALSE(read_poll(parse(json)).has_value()) << json;
}

TEST(ReadPoll, FlagsNeedTheLiteralTrue) {
  // One empty object is enough for a poll to exist, which lets the flags be checked alone.
  const auto poll = read_poll(parse(
      R"({"options": [{}], "multipleChoice": "true", "closed": 1, "anonymous": null})"));
  ASSERT_TRUE(poll.has_value());
  EXPECT_EQ(poll->question, "");
  EXPECT_FALSE(poll->multiple_choice);
  EXPECT_FALSE(poll->closed);
  EXPECT_FALSE(poll->anonymous);
}

TEST(ReadReactions, EmojiAndAtLeastOneUser) {
  struct Case {
    std::string json;
    std::vector<Reaction> want;
  };
  // A reaction whose user list filters down to nothing is left out whole, as in the third case.
  const Case cases[] = {
      {R"([{"emoji": "👍", "users": ["u1", {"_id": "u2"}, 3]}, {"emoji": "❤", "users": ["u4"]}])",
       {{"👍", {"u1", "u2", "3"}}, {"❤", {"u4"}}}},
      {R"([{"emoji": "👍", "users": []}, {"emoji": "", "users": ["u1"]}, {"users": ["u1"]}])", {}},
      {R"([{"emoji": "👍", "users": ["", null, {"name": "x"}]}])", {}},
      {R"([{"emoji": "👍", "users": "u1"}, "👍", null, {"emoji": "&amp;", "users": ["u1"]}])",
       {{"&amp;", {"u1"}}}},  // the emoji is not un-escaped
      {R"({"emoji": "👍", "users": ["u1"]})", {}},
      {R"("👍")", {}},
  };
  for (const Case& c : cases) {
    const auto got = read_reactions(parse(c.json));
    ASSERT_EQ(got.size(), c.want.size()) << c.json;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].emoji, c.want[i].emoji) << c.json;
      EXPECT_EQ(got[i].users, c.want[i].users) << c.json;
    }
  }
  EXPECT_TRUE(read_reactions(Json()).empty());
}

}  // namespace
}  // namespace zz::model
