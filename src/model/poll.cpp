/*
 * Turns the JSON of polls and reactions into plain records and gives nothing for a value that
 * lacks what its record needs. read_poll and read_reaction both gather user ids through ids_of,
 * and read_reactions keeps just the elements that read_reaction accepts, so one rule serves a
 * single reaction and a whole array.
 */
#include "model/poll.h"

#include <nlohmann/json.hpp>

namespace zz::model {

namespace {

// The non-empty ids of an array member; none when it is missing or not an array.
std::vector<std::string> ids_of(const Json& object, std::string_view key) {
  std::vector<std::string> ids;
  const Json* list = json_member(object, key);
  if (!list || !list->is_array()) return ids;
  for (const Json& element : *list) {
    std::string id = json_id(element);
    if (!id.empty()) ids.push_back(std::move(id));
  }
  return ids;
}

}  // namespace

std::optional<Poll> read_poll(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  Poll poll;
  if (const Json* options = json_member(value, "options"); options && options->is_array()) {
    for (const Json& element : *options) {
      // A malformed option still holds its place, so that vote indexes stay aligned.
      poll.options.push_back(
          PollOption{html_unescape(first_text_of_keys(element, {"text"})), ids_of(element, "votes")});
    }
  }
  // A missing, non-array or empty "options" member ends here, which keeps the promise that
  // Poll::options is never empty.
  if (poll.options.empty()) return std::nullopt;
  poll.question = html_unescape(first_text_of_keys(value, {"question"}));
  poll.multiple_choice = json_flag(value, "multipleChoice");
  poll.closed = json_flag(value, "closed");
  poll.anonymous = json_flag(value, "anonymous");
  return poll;
}

std::vector<Reaction> read_reactions(const Json& value) {
  std::vector<Reaction> reactions;
  if (!value.is_array()) return reactions;
  for (const Json& element : value)
    if (auto reaction = read_reaction(element)) reactions.push_back(std::move(*reaction));
  return reactions;
}

std::optional<Reaction> read_reaction(const Json& element) {
  Reaction reaction{first_text_of_keys(element, {"emoji"}), ids_of(element, "users")};
  // ids_of has already dropped empty ids, so a users array holding nothing else counts as no users
  // and the reaction is left out.
  if (reaction.emoji.empty() || reaction.users.empty()) return std::nullopt;
  return reaction;
}

}  // namespace zz::model
