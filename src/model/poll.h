#pragma once

// Polls and emoji reactions carried by a message, and again on their own by real-time
// events and reaction answers.

#include <optional>
#include <string>
#include <vector>

#include "model/json_access.h"

namespace zz::model {

struct PollOption {
  std::string text;                // un-escaped
  std::vector<std::string> votes;  // ids of the users who chose this answer
};

struct Poll {
  std::string question;  // un-escaped
  std::vector<PollOption> options;  // never empty
  bool multiple_choice = false;
  bool closed = false;
  bool anonymous = false;
};

struct Reaction {
  std::string emoji;               // never empty
  std::vector<std::string> users;  // never empty
};

// The message's "poll" value (null when missing); nothing when it is not an object or has
// no options.
std::optional<Poll> read_poll(const Json& value);

// A "reactions" array (null when missing); reactions without emoji or users are left out.
std::vector<Reaction> read_reactions(const Json& value);
std::optional<Reaction> read_reaction(const Json& element);

}  // namespace zz::model
