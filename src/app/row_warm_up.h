#pragma once

// The first chat opened after the start would make each kind of message row, and every
// component in it, for the first time, all in one frame (190–320 ms for a chat of every kind,
// against ~45 ms for the same chat opened again). So once the window has drawn its first
// frame and a moment has passed, the window is handed sample rows to make out of sight, one
// more at each turn of the event loop, so that no turn makes more than one row, and then none.
// It runs once: nothing is left waiting afterwards.

#include <QQuickWindow>
#include <chrono>
#include <cstddef>
#include <functional>

namespace zz::app {

// After the next frame `window` draws and then `delay`: show(1), show(2), … show(count), each
// in a turn of its own, then show(0) and done(). With `wanted`, asked before each step, the
// rows are dropped as soon as it says no (the real rows came first and made the components):
// then show(0) and done() at once.
void schedule_row_warm_up(QQuickWindow* window, std::chrono::milliseconds delay, std::size_t count,
                          std::function<void(std::size_t)> show, std::function<void()> done = {},
                          std::function<bool()> wanted = {});

}  // namespace zz::app
