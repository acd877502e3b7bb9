#pragma once

// A few rows that between them show every block a message row can show, made by the row
// producer from messages as the service sends them. The window makes them once, out of
// sight, while the program is idle after its start: the first chat opened then makes its
// rows from components that have been made before, not in one long frame.

#include <vector>

#include "window/messages_rows.h"

namespace zz::messages {

std::vector<window::MessageRow> message_row_samples();

}  // namespace zz::messages
