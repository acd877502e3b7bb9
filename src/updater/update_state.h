#pragma once

#include <filesystem>
#include <optional>

#include "updater/update_check.h"

namespace zz::updater {

// The updater's part of the application state, for one run; nothing of it is stored.
struct UpdateState {
  std::optional<UpdateOffer> offer;                  // the newest offer of this run
  std::optional<std::filesystem::path> downloaded;   // the verified "exe.new" of that offer
  bool busy = false;                                 // a check or a download is running
};

}  // namespace zz::updater
