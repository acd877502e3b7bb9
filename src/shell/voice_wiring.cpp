/*
 * Supplies the voice message code with its surroundings as a set of callables: threads, downloads,
 * a temporary folder and a clock. It also clears files left by earlier runs on a worker, and
 * passes the recording tick on to the messages feature. The callables hold no reference to the
 * application state, so they can be called from other threads without borrowing it.
 */
#include "shell/voice_wiring.h"

#include <chrono>

#include "api/url_fetch.h"
#include "media/attachment_files.h"
#include "media/attachment_names.h"
#include "media/file_offer.h"
#include "media/file_urls.h"
#include "media/media_cache.h"
#include "messages/messages_feature.h"
#include "platform/threads.h"
#include "shell/app_state.h"
#include "store/file_io.h"
#include "store/session.h"

namespace zz::shell {

messages::MessagesVoice messages_voice(AppState& state) {
  messages::MessagesVoice voice;
  voice.layer = &audio::system_device_layer();
  voice.start_thread = [](const char* name, std::function<void()> body) {
    return platform::start_detached_thread(name, std::move(body));
  };
  // The client is copied when the set is built; a client put into the state later is not picked up
  // by this callable.
  voice.download = [client = state.api_client](const std::string& url,
                                               std::uint64_t limit) -> api::ApiResult<std::string> {
    const media::FetchBytes fetch = [client](std::string_view address, std::uint64_t most) -> api::ApiResult<std::string> {
      // Signed-out use ends in an ordinary transport error, which the caller handles like any
      // failed download.
      if (!client) return api::ApiError::transport("нет клиента");
      return api::fetch_url_bytes(*client, address, most);
    };
    return media::cached_bytes_download(media::media_cache_dir(), fetch, url, limit);
  };
  voice.temp_dir = [] { return recorder::private_temp_dir(); };
  voice.now_ms = [] {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 gives 0; converted to unsigned, -1 ms would become
    // 18446744073709551615.
    return since.count() < 0 ? std::uint64_t(0)
                             : std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  };
  return voice;
}

void remove_temporary_leftovers() {
  // Taken here, at start-up, before any download can begin: a temporary file written since is
  // this run's own.
  const auto started = std::filesystem::file_time_type::clock::now();
  // The answer of submit is not looked at: if no worker takes the job, the leftovers simply stay.
  platform::WorkerPool::program().submit(nullptr, [started] {
    const std::filesystem::path dir = recorder::private_temp_dir();
    recorder::remove_leftover_voice_notes(dir);
    media::remove_leftover_pasted_pictures(dir);
    media::remove_leftover_downloads(media::media_cache_dir(), started);
    media::remove_unfinished_copies(media::media_downloads_path(), started);
    // The key file's temporary files of runs killed while they made it (this run's own, and
    // another's being made right now, belong to a process still there).
    if (const auto folder = store::data_folder()) store::remove_temp_files_of_gone_processes(*folder, store::kOwnFiles);
  });
}

void voice_record_tick(AppState& state) {
  if (state.messages) state.messages->voice_record_tick();
}

// The null check also makes this false while there is no messages feature, so no tick is asked for
// then.
bool voice_record_tick_wanted(const AppState& state) { return state.messages && state.messages->voice_recording(); }

}  // namespace zz::shell
