/*
 * Takes received files to the disk and the desktop on a worker thread, then tells the outcome on
 * the UI thread. Both kinds of transfer first build a job with a checked file name, then hand
 * run() two callables: the work, which sees only the job and the resolved places, and the report,
 * which is given the application state. The worker therefore never needs the state itself.
 */
#include "shell/attachment_transfers.h"

#include "account/account_actions.h"
#include "api/api_client.h"
#include "api/url_fetch.h"
#include "media/attachment_names.h"
#include "media/file_urls.h"
#include "platform/desktop_open.h"
#include "shell/app_state.h"
#include "shell/ui_thread.h"
#include "shell/window_helpers.h"

namespace zz::shell {

// Fills each empty part of a copy separately, so a caller may set one folder and keep the rest at
// their defaults. The stored places_ stay as they were set, and the defaults are worked out anew
// for each transfer.
AttachmentPlaces AttachmentTransfers::places() const {
  AttachmentPlaces places = places_;
  if (places.cache_dir.empty()) places.cache_dir = media::media_cache_dir();
  if (places.downloads_dir.empty()) places.downloads_dir = media::media_downloads_path();
  if (!places.download) {
    // The shared handle is copied here, before the worker starts: the download does not read the
    // state from another thread, and the client lives at least as long as this callable.
    places.download = [client = state_.api_client](std::string_view u, const std::filesystem::path& target,
                                                   std::uint64_t limit) -> api::ApiResult<std::uint64_t> {
      if (!client) return api::ApiError::transport("нет клиента");
      return api::download_url_to_file(*client, u, target, limit);
    };
  }
  if (!places.desktop.open) places.desktop.open = [](const std::filesystem::path& p) { return platform::open_with_default_program(p); };
  if (!places.desktop.show_in_folder)
    places.desktop.show_in_folder = [](const std::filesystem::path& p) { platform::show_in_folder(p); };
  return places;
}

void AttachmentTransfers::run(std::function<media::SaveOutcome(const AttachmentPlaces&)> work,
                              std::function<void(AppState&, const media::SaveOutcome&)> report) {
  // places() runs in the capture list, so still on the calling thread. `report` is copied, not
  // moved, because the branch for a failed start below needs it too.
  const bool started = run_on_worker(nullptr, [work = std::move(work), where = places(), report] {
    const media::SaveOutcome outcome = work(where);
    post_to_ui([outcome, report](AppState& s) { report(s, outcome); });
  });
  if (!started) {
    media::SaveOutcome failed;
    failed.error = api::ApiError::transport("поток не запустился");
    // Here the report runs before run() returns, so callers must be ready for their callback to
    // come during their own call.
    report(state_, failed);
  }
}

void AttachmentTransfers::open_attachment(const messages::MessagesMedia::AttachmentOpen& attachment,
                                          std::function<void()> done) {
  // The second name is built from the extension: "pdf" gives "duvuvura-file.pdf".
  media::AttachmentJob job{attachment.url, attachment.extension,
                           media::safe_file_name(attachment.file_name, "duvuvura-file." + attachment.extension),
                           attachment.save};
  if (job.save) show_toast(state_, "Скачивание «" + job.file_name + "»…");
  run([job](const AttachmentPlaces& where) {
        return media::save_attachment_worker(job, where.cache_dir, where.downloads_dir, where.download, where.desktop);
      },
      [done = std::move(done)](AppState& s, const media::SaveOutcome& outcome) {
        // An outcome may have no toast; `done` is called either way, after success and failure
        // alike, and must not be empty.
        if (auto toast = media::save_result_toast(outcome)) show_toast(s, *toast);
        done();
      });
}

void AttachmentTransfers::save_to_downloads(const std::string& url, const std::string& extension,
                                            const std::string& file_name) {
  // The menu's action has already told "Сохранение «…»…"; only the outcome is told here, in
  // the words of a save ("Сохранено: …" or "Не удалось сохранить: …").
  // The same name rule as every other save, whoever built the name.
  media::AttachmentJob job{url, extension, media::safe_file_name(file_name, "duvuvura-file." + extension), true};
  run([job = std::move(job)](const AttachmentPlaces& where) {
        return media::save_to_downloads_worker(job, where.cache_dir, where.downloads_dir, where.download,
                                               where.desktop);
      },
      [](AppState& s, const media::SaveOutcome& outcome) {
        // The account may be gone by the time the worker answers; the outcome is then dropped
        // without a toast.
        if (!s.account) return;
        if (outcome.error) {
          s.account->save_file_result(*outcome.error);
        } else {
          s.account->save_file_result(outcome.path.string());
        }
      });
}

}  // namespace zz::shell
