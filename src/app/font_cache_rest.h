#pragma once

// Qt's font cache of the window's thread sweeps itself every 10 s while it holds more than
// 4 MB of font engines (Qt counts each engine as 100 KB; the window's texts use about 90: each
// size, weight and script of the program's type). An engine some text still uses is never
// swept, so with a chat's messages shown the sweeps never end and wake the program every 10 s
// at rest. Emptied once the window has been inactive a while, the cache is under its minimum
// at the next sweep, which then ends its timer. Engines the shown texts hold live on with them;
// the cache fills again as the window draws text anew.

#include <chrono>

class QWindow;

namespace zz::app {

// Empties the window thread's font cache after `after` of `window` inactive.
void empty_font_cache_when_inactive(QWindow* window, std::chrono::milliseconds after);

// The font cache of the calling thread: the engines it holds and whether its sweep timer runs.
struct FontCacheState {
  int engines = 0;
  bool sweeping = false;
};
FontCacheState font_cache_state();

}  // namespace zz::app
