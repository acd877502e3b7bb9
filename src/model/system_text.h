#pragma once

// The lines the chat shows in place of a bubble for events the service records as
// messages ("sys_call_missed", a pin, a member joining).

#include <optional>
#include <string>

#include "model/json_access.h"

namespace zz::model {

// The system line of a message object, or nothing when it is not a system message.
// The line may be empty (a system message without content).
std::optional<std::string> system_message_text(const Json& message);
// Whether system_message_text gives a line, without making it (most messages are not).
bool is_system_message(const Json& message);
// The same from the members it reads ("type", "content", "systemMeta"; nullptr when missing).
bool is_system_message_of(const Json* type, const Json* content, const Json* system_meta);

// The words naming the message a pin or unpin event points at, from "systemMeta".
std::string pin_target_text(const Json& meta);

}  // namespace zz::model
