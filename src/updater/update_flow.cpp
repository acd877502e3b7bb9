#include "updater/update_flow.h"

#include "window/updater_view.h"

namespace zz::updater {

namespace {

void set_busy(UpdateState& state, UpdateHost& host, bool busy) {
  state.busy = busy;
  host.window().set_update_busy(busy);
}

// The file may be installed without asking: the user lets the program update itself, the
// window is hidden in the tray, and nothing the user started would be cut off.
bool may_install_unasked(const UpdateHost& host) {
  return host.preferences().auto_update && !host.window_shown() && !host.call_active() &&
         !host.transfers_in_progress();
}

// Saves the what's-new notes, swaps the new program file in, starts it and quits.
void install_and_restart(UpdateState& state, UpdateHost& host, const std::filesystem::path& new_file);

}  // namespace

void check_for_updates(UpdateState& state, UpdateHost& host, bool manual) {
  if (state.busy) return;
  set_busy(state, host, true);
  host.window().set_update_status("проверка…");
  if (!host.start_check(manual)) {
    // Without a worker no outcome would ever clear the busy flag.
    UpdateCheckOutcome failed = UpdateCheckOutcome::failed("не удалось запустить проверку");
    failed.manual = manual;
    update_check_result(state, host, failed);
  }
}

void update_check_result(UpdateState& state, UpdateHost& host, const UpdateCheckOutcome& outcome) {
  switch (outcome.kind) {
    case UpdateCheckOutcome::Kind::UpToDate:
      set_busy(state, host, false);
      host.window().set_update_status("установлена последняя версия");
      if (outcome.manual) host.show_toast("У вас последняя версия Devirevo Zazi");
      return;
    case UpdateCheckOutcome::Kind::Failed:
      set_busy(state, host, false);
      host.window().set_update_status("не удалось проверить");
      if (outcome.manual) host.show_toast("Не удалось проверить обновления: " + outcome.text);
      return;
    case UpdateCheckOutcome::Kind::Offer:
      break;
  }

  const UpdateOffer& o = outcome.offer;
  const bool same = state.offer && state.offer->version == o.version;
  host.window().set_update_banner_visible(true);
  host.window().set_update_version(o.version);
  host.window().set_update_status("доступна версия " + o.version);

  const UpdatePreferences prefs = host.preferences();
  if (!same && o.version != prefs.update_dismissed && host.window_shown() && host.signed_in()) {
    // The notes are the dialog's alone: written only as the offer opens it, so an offer found
    // while the news of the running version is shown leaves that news and its notes alone.
    host.window().set_update_notes(o.notes);
    host.window().set_info_dont_show_again(false);
    host.window().set_info_dialog_mode("update");
    host.window().set_info_dialog_open(true);
  }
  // Once the notice holds the focus: the check button, disabled while it checked, takes back
  // the focus it lost meanwhile as it is enabled again, and a reader would hear of it a
  // moment before the notice.
  set_busy(state, host, false);
  state.offer = o;

  if (!same) {
    state.downloaded.reset();  // a file of an older offer is no longer used
    if (prefs.auto_update) download_or_install_update(state, host, false);
    return;
  }
  // The same offer again: a file that waited (the window was open, a call or a transfer was
  // running) is installed now if it may be.
  if (state.downloaded && may_install_unasked(host)) apply_update_and_restart(state, host, *state.downloaded);
}

void download_or_install_update(UpdateState& state, UpdateHost& host, bool install_now) {
  if (!state.offer || state.busy) return;
  if (state.downloaded) {
    if (install_now) apply_update_and_restart(state, host, *state.downloaded);
    return;
  }
  set_busy(state, host, true);
  host.window().set_update_status("загрузка " + state.offer->version + "…");
  if (!host.start_download(*state.offer, install_now)) {
    UpdateDownloadOutcome failed;
    failed.version = state.offer->version;
    failed.text = "не удалось запустить загрузку";
    failed.install_now = install_now;
    update_download_result(state, host, failed);
  }
}

void update_download_result(UpdateState& state, UpdateHost& host, const UpdateDownloadOutcome& outcome) {
  set_busy(state, host, false);
  if (!outcome.ok()) {
    host.window().set_update_status("загрузка не удалась");
    host.show_toast("Обновление не скачалось: " + outcome.text);
    return;
  }
  state.downloaded = *outcome.downloaded;
  host.window().set_update_status("версия " + outcome.version + " готова к установке");
  if (outcome.install_now || may_install_unasked(host)) apply_update_and_restart(state, host, *state.downloaded);
}

void apply_update_and_restart(UpdateState& state, UpdateHost& host, const std::filesystem::path& new_file) {
  if (host.call_active()) {
    host.show_toast("Обновление установится после звонка");
    return;
  }
  // The restart would cut off a file still uploading, without a word: the user decides.
  if (host.transfers_in_progress()) {
    host.ask_install_during_transfers();
    return;
  }
  install_and_restart(state, host, new_file);
}

void install_despite_transfers(UpdateState& state, UpdateHost& host) {
  if (!state.downloaded || host.call_active()) return;
  install_and_restart(state, host, *state.downloaded);
}

namespace {

void install_and_restart(UpdateState& state, UpdateHost& host, const std::filesystem::path& new_file) {
  if (!state.offer) return;
  const UpdateOffer offer = *state.offer;

  // The restarted program shows its what's-new dialog from these.
  UpdatePreferences prefs = host.preferences();
  prefs.whats_new_version = offer.version;
  prefs.whats_new_notes = offer.notes;
  host.save_preferences(prefs);

  const bool background = !host.window_shown();
  std::string error;
  const ProgramPath program = host.program_path();
  if (!program.error.empty()) {
    error = program.error;
  } else {
    error = swap_in_and_start(program.path, new_file, background,
                              [&host](const std::filesystem::path& p, const std::vector<std::string>& args) {
                                return host.start_program(p, args);
                              });
    if (error.empty()) {
      host.quit_app();
      return;
    }
  }

  prefs = host.preferences();
  prefs.whats_new_version.clear();  // the notes stay; they are read only with a matching version
  host.save_preferences(prefs);
  host.show_toast("Не удалось установить обновление: " + error + ". Скачайте новую версию на " +
                  host.service_host() + "/apps");
}

}  // namespace

void on_check_for_updates(UpdateState& state, UpdateHost& host) { check_for_updates(state, host, true); }

void on_update_now(UpdateState& state, UpdateHost& host) {
  host.window().set_info_dialog_open(false);
  if (!state.offer)
    check_for_updates(state, host, true);
  else
    download_or_install_update(state, host, true);
}

void on_info_dont_show_again_toggled(UpdateHost& host, bool on) { host.window().set_info_dont_show_again(on); }

void on_auto_update_toggled(UpdateState& state, UpdateHost& host, bool on) {
  UpdatePreferences prefs = host.preferences();
  prefs.auto_update = on;
  host.save_preferences(prefs);
  host.window().set_auto_update_on(on);
  if (on && state.offer && !state.downloaded) download_or_install_update(state, host, false);
}

void show_update_choices(UpdateHost& host) {
  host.window().set_app_version(kRunningVersion);
  host.window().set_auto_update_on(host.preferences().auto_update);
}

void close_info_dialog(UpdateHost& host) { host.window().set_info_dialog_open(false); }

void periodic_update_check(UpdateState& state, UpdateHost& host) { check_for_updates(state, host, false); }

void startup_update_and_whats_new(UpdateState& state, UpdateHost& host) {
  UpdatePreferences prefs = host.preferences();
  if (prefs.whats_new_version == kRunningVersion) {
    std::string notes = std::move(prefs.whats_new_notes);
    prefs.whats_new_version.clear();
    prefs.whats_new_notes.clear();
    host.save_preferences(prefs);
    host.window().set_update_version(kRunningVersion);
    host.window().set_update_notes(notes);
    host.window().set_info_dialog_mode("whats-new");
    host.window().set_info_dialog_open(true);
  }
  check_for_updates(state, host, false);
}

}  // namespace zz::updater
