#pragma once

// What the one picker dialog is open for. Every feature opens it in a mode of its own; the
// window knows the mode by its name (the dialog derives its placeholders from it).

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace zz::model {

enum class PickerMode {
  chat,            // "Новый чат": one person, the chat opens
  group,           // "Новая группа": people marked, a name
  channel,         // "Новый канал"
  add,             // people to add to a group
  members,         // a group's members: a row opens its profile
  forward,         // the chat a message is forwarded to
  message_search,  // messages of the open chat found by the service
  scheduled,       // the scheduled messages
  privacy,         // a privacy setting's choice
  blocked,         // the blocked users
};

inline constexpr std::array<std::pair<PickerMode, std::string_view>, 10> kPickerModeNames{{
    {PickerMode::chat, "chat"},
    {PickerMode::group, "group"},
    {PickerMode::channel, "channel"},
    {PickerMode::add, "add"},
    {PickerMode::members, "members"},
    {PickerMode::forward, "forward"},
    {PickerMode::message_search, "msgsearch"},
    {PickerMode::scheduled, "scheduled"},
    {PickerMode::privacy, "privacy"},
    {PickerMode::blocked, "blocked"},
}};

// The window's name of a mode.
constexpr std::string_view picker_mode_name(PickerMode mode) {
  for (const auto& [m, name] : kPickerModeNames)
    if (m == mode) return name;
  return {};
}

// The mode of a window name; nothing for an empty or unknown one.
constexpr std::optional<PickerMode> picker_mode_from_name(std::string_view name) {
  for (const auto& [m, n] : kPickerModeNames)
    if (n == name) return m;
  return std::nullopt;
}

}  // namespace zz::model
