#pragma once

// Work off the UI thread whose results belong to an object on the UI thread (a feature, one
// of its parts): the results are handed back and reach the object only while it is still
// there. The object holds an OwnerLife; a result checks it on the UI thread, where the object
// is also destroyed, so a result that arrives after the object is gone is dropped with what
// it owns instead of reaching freed memory. Whether a result is still current for a living
// object (a session, a chat that is still open) remains the object's own check.
//
// The threads come as the features receive them: a function that runs work on a worker and
// one that hands a closure to the UI thread (either may be empty in a test, which runs
// nothing then).

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace zz::platform {

using RunOnWorker = std::function<void(std::function<void()>)>;
using PostToUi = std::function<void(std::function<void()>)>;

// Lives and dies with its owner (a member); cannot be copied, so a copy of the owner does
// not keep the results of another alive.
class OwnerLife {
 public:
  OwnerLife() = default;
  OwnerLife(const OwnerLife&) = delete;
  OwnerLife& operator=(const OwnerLife&) = delete;

  std::weak_ptr<const void> watch() const { return alive_; }

  // UI thread: hands `fn` to the UI thread, where it runs only if the owner still lives.
  PostToUi poster(PostToUi post) const {
    return [post = std::move(post), alive = watch()](std::function<void()> fn) {
      if (!post) return;
      post([alive, fn = std::move(fn)] {
        if (alive.lock()) fn();
      });
    };
  }

 private:
  std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

// Runs work(post) on a worker; each closure it posts runs on the UI thread only while the
// owner lives (progress reports, then the result). False when there is no worker to run it.
inline bool run_for_owner(const RunOnWorker& run, const PostToUi& post, const OwnerLife& owner,
                          std::function<void(const PostToUi& post)> work) {
  if (!run) return false;
  run([work = std::move(work), post = owner.poster(post)] { work(post); });
  return true;
}

// Runs `work` on a worker and hands what it returns to `apply` on the UI thread, only while
// the owner lives. `apply` takes the result by value (or nothing, for work that returns
// nothing).
template <typename Work, typename Apply>
bool run_then_apply(const RunOnWorker& run, const PostToUi& post, const OwnerLife& owner, Work work, Apply apply) {
  using Result = std::invoke_result_t<Work&>;
  return run_for_owner(run, post, owner, [work = std::move(work), apply = std::move(apply)](const PostToUi& to_ui) mutable {
    if constexpr (std::is_void_v<Result>) {
      work();
      to_ui([apply]() mutable { apply(); });
    } else {
      // Shared, so that the closure stays copyable for a move-only result too.
      auto result = std::make_shared<Result>(work());
      to_ui([apply, result]() mutable { apply(std::move(*result)); });
    }
  });
}

}  // namespace zz::platform
