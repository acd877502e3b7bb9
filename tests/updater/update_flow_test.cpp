// The update flow on the UI thread, driven by hand: checks and their outcomes, the banner and
// info dialog, downloads, automatic and manual installs, the what's-new dialog, and the rule
// that an automatic install never cuts off a call or a transfer.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../api/temp_files.h"
#include "recording_host.h"
#include "updater/update_flow.h"

namespace zz::test {
namespace {

namespace fs = std::filesystem;
using namespace zz::updater;

// Drives the update flow by calling its entry points directly, with a RecordingHost in place of
// the application and the test itself handing back what the workers would have found. A check
// marks the UpdateState busy, its outcome may store an offer and start a download, and the
// download's outcome leaves a file that is installed at once, at a click or at a later check.
// Installing swaps real files in a scratch folder, asks the host to start the new program and then
// to quit. The state carries the offer, the file and the busy flag from call to call, so the order
// of calls in each test matters.
UpdateOffer offer_of(const std::string& version, const std::string& notes = "Что нового") {
  UpdateOffer o;
  o.version = version;
  o.notes = notes;
  o.url = "https://svc.test/public/windows/files/zazi-" + version;
  o.sha256 = std::string(64, 'a');
  o.size = 10;
  return o;
}

// The window properties among `wanted` in the order the flow wrote them.
std::vector<std::string> writes_of(const window::RecordingUpdaterView& view, const std::vector<std::string>& wanted) {
  std::vector<std::string> order;
  // A property written twice is listed twice, so comparing with an exact list also proves that
  // each wanted property was written once.
  for (const window::RecordedCall& call : view.calls())
    if (std::find(wanted.begin(), wanted.end(), call.property) != wanted.end()) order.push_back(call.property);
  return order;
}

// The manual flag given here matters when the outcome goes straight to update_check_result;
// check_returns overwrites it with its own argument.
UpdateCheckOutcome offered(const std::string& version, bool manual = false) {
  auto o = UpdateCheckOutcome::offered(offer_of(version));
  o.manual = manual;
  return o;
}

// GoogleTest builds a new fixture for each TEST_F, so state, host and folder start fresh per test
// but not per row of a table. Tests that loop over cases therefore make their own host and state
// or reset the shared ones. The contents "old program" and "new program" are markers that show
// which file lies where after an install.
class UpdateFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.program = dir_ / "duvuvura-zazi";
    write_file(host_.program, "old program");
    fs::permissions(host_.program, fs::perms(0755));
  }

  // The download worker's verified file for the offer now held.
  UpdateDownloadOutcome downloaded(bool install_now = false) {
    // Written to the place where the new program lies beside the running one, here
    // "duvuvura-zazi.exe.new". The outcome names the version of the offer now held, so call this
    // after an offer has arrived; without one the version is empty.
    const fs::path file = new_program_path(host_.program);
    write_file(file, "new program");
    UpdateDownloadOutcome out;
    out.version = state_.offer ? state_.offer->version : "";
    out.downloaded = file;
    out.install_now = install_now;
    return out;
  }
  // A failure is an outcome with no downloaded path and a reason in text; the version still ties
  // it to the held offer.
  UpdateDownloadOutcome download_failed(const std::string& text) {
    UpdateDownloadOutcome out;
    out.version = state_.offer ? state_.offer->version : "";
    out.text = text;
    return out;
  }

  // A check that returns the outcome at once.
  void check_returns(UpdateCheckOutcome outcome, bool manual) {
    check_for_updates(state_, host_, manual);
    // A check asked for while the flow is busy is dropped, and the outcome below would then answer
    // a request that was never made. A failed ASSERT leaves only this helper, not the test that
    // called it.
    ASSERT_TRUE(state_.busy);
    outcome.manual = manual;
    update_check_result(state_, host_, outcome);
  }

  // Needs exactly one quit as well as the swapped file, so a test that installs twice must set
  // quits back to 0 in between.
  bool installed() const { return host_.quits == 1 && read_file(host_.program) == "new program"; }

  TempDir dir_;
  RecordingHost host_;
  UpdateState state_;
};

struct CheckCase {
  const char* name;
  UpdateCheckOutcome outcome;
  bool manual;
  const char* status;
  const char* toast;  // nullptr: none
};

// The status line is the same for a manual check and a timed one; the manual flag decides only
// whether a toast repeats the result. Each row has its own host, so its toasts and checks count
// from zero.
TEST_F(UpdateFlowTest, CheckOutcomesSetTheStatusAndToastOnlyWhenTheUserAsked) {
  const CheckCase cases[] = {
      {"up to date, manual", UpdateCheckOutcome::up_to_date(), true, "установлена последняя версия",
       "У вас последняя версия Devirevo Zazi"},
      {"up to date, timer", UpdateCheckOutcome::up_to_date(), false, "установлена последняя версия", nullptr},
      {"failed, manual", UpdateCheckOutcome::failed("описание обновления повреждено"), true, "не удалось проверить",
       "Не удалось проверить обновления: описание обновления повреждено"},
      {"failed, timer", UpdateCheckOutcome::failed("описание обновления повреждено"), false, "не удалось проверить",
       nullptr},
  };
  for (const CheckCase& c : cases) {
    RecordingHost host;
    UpdateState state;
    check_for_updates(state, host, c.manual);
    EXPECT_EQ(host.view.update_status(), "проверка…") << c.name;
    EXPECT_TRUE(host.view.update_busy()) << c.name;
    ASSERT_EQ(host.checks, std::vector<bool>{c.manual}) << c.name;

    UpdateCheckOutcome outcome = c.outcome;
    outcome.manual = c.manual;
    update_check_result(state, host, outcome);
    EXPECT_FALSE(state.busy) << c.name;
    EXPECT_FALSE(host.view.update_busy()) << c.name;
    EXPECT_EQ(host.view.update_status(), c.status) << c.name;
    if (c.toast)
      EXPECT_EQ(host.toasts, std::vector<std::string>{c.toast}) << c.name;
    else
      EXPECT_TRUE(host.toasts.empty()) << c.name;
    EXPECT_FALSE(host.view.update_banner_visible()) << c.name;
    EXPECT_FALSE(host.view.was_set("info_dialog_open")) << c.name;
  }
}

// Two clicks and one timer tick give one check. After its outcome the next click makes the count 2
// and not more, which shows that the dropped requests were not kept for later.
TEST_F(UpdateFlowTest, RequestsWhileBusyAreDroppedNotQueued) {
  on_check_for_updates(state_, host_);
  on_check_for_updates(state_, host_);
  periodic_update_check(state_, host_);
  EXPECT_EQ(host_.checks.size(), 1u);

  // A download cannot start while the check runs either.
  state_.offer = offer_of("0.8.0");
  // The offer is planted directly to get past the "no offer" case, so busy is what stops the
  // download. The status still speaks of the check: a refused request does not overwrite it.
  download_or_install_update(state_, host_, true);
  EXPECT_TRUE(host_.downloads.empty());
  EXPECT_EQ(host_.view.update_status(), "проверка…");

  update_check_result(state_, host_, UpdateCheckOutcome::up_to_date());
  on_check_for_updates(state_, host_);
  EXPECT_EQ(host_.checks.size(), 2u);
}

// When the host cannot start a worker, no outcome will ever arrive to clear busy, so the flow must
// clear it itself. Otherwise each later request would be dropped until the program restarts.
TEST_F(UpdateFlowTest, WorkerThatCannotStartDoesNotLeaveTheFlowBusy) {
  host_.workers_start = false;
  on_check_for_updates(state_, host_);
  EXPECT_FALSE(state_.busy);
  EXPECT_EQ(host_.view.update_status(), "не удалось проверить");
  ASSERT_EQ(host_.toasts.size(), 1u);

  state_.offer = offer_of("0.8.0");
  download_or_install_update(state_, host_, false);
  EXPECT_FALSE(state_.busy);
  EXPECT_FALSE(host_.view.update_busy());
  EXPECT_EQ(host_.view.update_status(), "загрузка не удалась");
}

TEST_F(UpdateFlowTest, OfferWithTheWindowOpenShowsTheDialogDownloadsAndWaitsForTheButton) {
  host_.view.set_info_dont_show_again(true);  // left ticked from an earlier dialog
  // Forgets the write of the line above; otherwise "info_dont_show_again" would appear twice in
  // the order compared below.
  host_.view.clear_calls();
  // Preferences are left at their defaults, which have auto-update on, so the offer of a timed
  // check starts its download without a click.
  check_returns(offered("0.8.0"), false);

  EXPECT_TRUE(host_.view.update_banner_visible());
  EXPECT_EQ(host_.view.update_version(), "0.8.0");
  EXPECT_EQ(host_.view.update_notes(), "Что нового");
  EXPECT_EQ(host_.view.info_dialog_mode(), "update");
  EXPECT_TRUE(host_.view.info_dialog_open());
  EXPECT_FALSE(host_.view.info_dont_show_again());
  // The dialog opens on its final contents: nothing of it changes while it is already shown.
  EXPECT_EQ(writes_of(host_.view, {"update_version", "update_notes", "info_dont_show_again", "info_dialog_mode",
                                   "info_dialog_open"}),
            (std::vector<std::string>{"update_version", "update_notes", "info_dont_show_again", "info_dialog_mode",
                                      "info_dialog_open"}));
  ASSERT_EQ(host_.downloads.size(), 1u);
  EXPECT_EQ(host_.downloads[0].first, offer_of("0.8.0"));
  // This download was not asked for by a click, so it carries install_now false and its end does
  // not install while the window is open.
  EXPECT_FALSE(host_.downloads[0].second);
  EXPECT_EQ(host_.view.update_status(), "загрузка 0.8.0…");
  EXPECT_TRUE(host_.view.update_busy());

  update_download_result(state_, host_, downloaded());
  EXPECT_EQ(host_.view.update_status(), "версия 0.8.0 готова к установке");
  EXPECT_FALSE(host_.view.update_busy());
  EXPECT_TRUE(host_.started.empty()) << "the open window waits for the user's click";
  EXPECT_EQ(read_file(host_.program), "old program");

  on_update_now(state_, host_);
  EXPECT_FALSE(host_.view.info_dialog_open());
  EXPECT_TRUE(host_.downloads.size() == 1u) << "the downloaded file is installed, not fetched again";
  ASSERT_EQ(host_.started.size(), 1u);
  // The path started is the program's own, not the ".new" one: the new file is moved into place
  // before it is started. The former program stays beside it under the ".old" name.
  EXPECT_EQ(host_.started[0].first, host_.program);
  EXPECT_EQ(host_.started[0].second, std::vector<std::string>{"--updated"});
  EXPECT_TRUE(installed());
  EXPECT_EQ(read_file(old_program_path(host_.program)), "old program");
  // The version and its notes are stored before the restart, so that startup_update_and_whats_new
  // can show them when the new version first runs.
  EXPECT_EQ(host_.prefs.whats_new_version, "0.8.0");
  EXPECT_EQ(host_.prefs.whats_new_notes, "Что нового");
  EXPECT_TRUE(host_.toasts.empty());
}

// The dialog's check box is the updater's flag: a tick or a clear comes back as a callback
// and is written back, and a new offer clears it again.
TEST_F(UpdateFlowTest, TheDontShowAgainBoxIsWrittenBackByTheUpdater) {
  on_info_dont_show_again_toggled(host_, true);
  EXPECT_TRUE(host_.view.info_dont_show_again());
  on_info_dont_show_again_toggled(host_, false);
  EXPECT_FALSE(host_.view.info_dont_show_again());
  // Ticked once more so that the clearing done by the new offer can be seen.
  on_info_dont_show_again_toggled(host_, true);
  check_returns(offered("0.8.0"), false);
  EXPECT_FALSE(host_.view.info_dont_show_again());
}

// With the window hidden nobody can click, so the end of an automatic download installs directly.
// The program is then started with "--background" after "--updated", where an install from the
// open window passes "--updated" alone.
TEST_F(UpdateFlowTest, OfferWhileHiddenInTheTrayIsDownloadedAndInstalledWithoutAsking) {
  host_.shown = false;
  check_returns(offered("0.8.0"), false);
  EXPECT_FALSE(host_.view.was_set("info_dialog_open"));
  ASSERT_EQ(host_.downloads.size(), 1u);

  update_download_result(state_, host_, downloaded());
  ASSERT_EQ(host_.started.size(), 1u);
  EXPECT_EQ(host_.started[0].second, (std::vector<std::string>{"--updated", "--background"}));
  EXPECT_TRUE(installed());
}

// The click is remembered through the worker: install_now goes out with the download and comes
// back in its outcome. That flag is what allows the install here, as neither a hidden window nor
// auto-update would.
TEST_F(UpdateFlowTest, UpdateButtonDownloadsAndInstallsAtOnceWhenNothingIsDownloaded) {
  host_.prefs.auto_update = false;
  check_returns(offered("0.8.0"), true);
  EXPECT_TRUE(host_.downloads.empty()) << "without auto-update the offer only waits";
  EXPECT_EQ(host_.view.update_status(), "доступна версия 0.8.0");

  on_update_now(state_, host_);
  ASSERT_EQ(host_.downloads.size(), 1u);
  EXPECT_TRUE(host_.downloads[0].second);
  update_download_result(state_, host_, downloaded(/*install_now=*/true));
  EXPECT_TRUE(installed()) << "the click installs even with the window open and auto-update off";
}

TEST_F(UpdateFlowTest, UpdateButtonWithoutAnOfferRunsAManualCheck) {
  // Opened beforehand so that the closing is visible; with no offer held, the button turns into a
  // manual check.
  host_.view.set_info_dialog_open(true);
  on_update_now(state_, host_);
  EXPECT_FALSE(host_.view.info_dialog_open());
  EXPECT_EQ(host_.checks, std::vector<bool>{true});
  EXPECT_TRUE(host_.downloads.empty());
}

struct DialogCase {
  const char* name;
  bool shown;
  bool session;
  const char* dismissed;
  const char* version;
  bool dialog;
};

// The dismissed version is matched against the offered one and does not silence later releases:
// after dismissing 0.8.0, an offer of 0.8.1 opens the dialog again.
TEST_F(UpdateFlowTest, TheInfoDialogOpensOnlyForAnUndismissedOfferInAShownSignedInWindow) {
  const DialogCase cases[] = {
      {"shown, signed in", true, true, "", "0.8.0", true},
      {"signed out", true, false, "", "0.8.0", false},
      {"hidden in the tray", false, true, "", "0.8.0", false},
      {"this version dismissed", true, true, "0.8.0", "0.8.0", false},
      {"an older version dismissed", true, true, "0.8.0", "0.8.1", true},
  };
  for (const DialogCase& c : cases) {
    RecordingHost host;
    host.shown = c.shown;
    host.session = c.session;
    host.prefs.update_dismissed = c.dismissed;
    // With auto-update on, the download would start at once and its status would replace the
    // "available" text checked below.
    host.prefs.auto_update = false;
    UpdateState state;
    check_for_updates(state, host, false);
    update_check_result(state, host, offered(c.version));
    EXPECT_EQ(host.view.info_dialog_open(), c.dialog) << c.name;
    // The banner and the status show the offer either way.
    EXPECT_TRUE(host.view.update_banner_visible()) << c.name;
    EXPECT_EQ(host.view.update_status(), std::string("доступна версия ") + c.version) << c.name;
  }
}

// Only a version not yet held counts as a new offer. A timed check that finds 0.8.0 again after a
// failed download therefore neither opens the dialog nor tries again; the status goes back to
// "available", and a new try is left to the button.
TEST_F(UpdateFlowTest, TheSameOfferAgainOpensNoDialogAndStartsNoSecondDownload) {
  check_returns(offered("0.8.0"), false);
  update_download_result(state_, host_, download_failed("Нет связи с сервером (timeout)"));
  host_.view.set_info_dialog_open(false);  // the user closed it

  check_returns(offered("0.8.0"), false);
  EXPECT_FALSE(host_.view.info_dialog_open());
  EXPECT_EQ(host_.downloads.size(), 1u);
  EXPECT_EQ(host_.view.update_status(), "доступна версия 0.8.0");
}

TEST_F(UpdateFlowTest, ANewerOfferDropsTheFileOfTheOlderOne) {
  check_returns(offered("0.8.0"), false);
  update_download_result(state_, host_, downloaded());
  ASSERT_TRUE(state_.downloaded);

  check_returns(offered("0.8.1"), false);
  EXPECT_EQ(state_.offer->version, "0.8.1");
  ASSERT_EQ(host_.downloads.size(), 2u);
  EXPECT_EQ(host_.downloads[1].first.version, "0.8.1");
  // The stored path must go together with the older offer. If it stayed, the button would install
  // the 0.8.0 file while the window speaks of 0.8.1.
  EXPECT_FALSE(state_.downloaded);
  on_update_now(state_, host_);  // busy with the new download: nothing is installed meanwhile
  EXPECT_TRUE(host_.started.empty());
}

TEST_F(UpdateFlowTest, FailedDownloadsAlwaysToastAndLeaveTheOfferForAnotherTry) {
  for (bool manual : {false, true}) {
    RecordingHost host;
    UpdateState state;
    // The two passes reach the download in different ways: with auto-update on the offer starts
    // it, with auto-update off the click below does. The failure must look the same in both.
    host.prefs.auto_update = !manual;
    check_for_updates(state, host, manual);
    update_check_result(state, host, offered("0.8.0", manual));
    if (manual) on_update_now(state, host);
    ASSERT_EQ(host.downloads.size(), 1u) << manual;

    UpdateDownloadOutcome failed;
    failed.version = "0.8.0";
    failed.text = "контрольная сумма не совпала — файл не установлен";
    update_download_result(state, host, failed);
    EXPECT_EQ(host.view.update_status(), "загрузка не удалась") << manual;
    EXPECT_EQ(host.toasts.back(), "Обновление не скачалось: контрольная сумма не совпала — файл не установлен")
        << manual;
    EXPECT_FALSE(state.busy);
    EXPECT_FALSE(state.downloaded);

    on_update_now(state, host);
    EXPECT_EQ(host.downloads.size(), 2u) << "the offer is kept: the button downloads again";
  }
}

TEST_F(UpdateFlowTest, SwitchingAutoUpdateOnStartsTheDownloadOfAWaitingOffer) {
  host_.prefs.auto_update = false;
  check_returns(offered("0.8.0"), false);
  ASSERT_TRUE(host_.downloads.empty());

  // The switch itself starts the download of the offer already held, without waiting for the next
  // check. The preference is saved once by this toggle.
  on_auto_update_toggled(state_, host_, true);
  EXPECT_TRUE(host_.prefs.auto_update);
  EXPECT_EQ(host_.saves, 1);
  EXPECT_TRUE(host_.view.auto_update_on());
  EXPECT_EQ(host_.downloads.size(), 1u);

  // Off, and on again while the download runs or after it finished: no second download.
  on_auto_update_toggled(state_, host_, false);
  EXPECT_FALSE(host_.prefs.auto_update);
  EXPECT_FALSE(host_.view.auto_update_on());
  // The download started above is still running here, so busy blocks a second one; after the
  // result below, the stored file does.
  on_auto_update_toggled(state_, host_, true);
  update_download_result(state_, host_, downloaded());
  on_auto_update_toggled(state_, host_, true);
  EXPECT_EQ(host_.downloads.size(), 1u);
}

// What keeps a hidden program from installing at once; it installs at a later check.
struct BlockerCase {
  const char* name;
  // A pointer to a bool member of RecordingHost lets one loop test both blockers. In
  // "host.*c.flag" the member access binds first, so it reads as host.*(c.flag).
  bool RecordingHost::*flag;
};

TEST_F(UpdateFlowTest, AutoInstallNeverInterruptsACallOrATransferAndWaitsForTheNextCheck) {
  const BlockerCase cases[] = {
      {"upload or download running", &RecordingHost::transfers},
      {"call active", &RecordingHost::call},
  };
  for (const BlockerCase& c : cases) {
    TempDir dir;
    RecordingHost host;
    host.program = dir / "duvuvura-zazi";
    write_file(host.program, "old program");
    // Hidden and with auto-update on, the program would install as soon as the download ends, so
    // the flag set next is the only thing holding it back.
    host.shown = false;
    host.*c.flag = true;
    UpdateState state;

    check_for_updates(state, host, false);
    update_check_result(state, host, offered("0.8.0"));
    write_file(new_program_path(host.program), "new program");
    UpdateDownloadOutcome done;
    done.version = "0.8.0";
    done.downloaded = new_program_path(host.program);
    update_download_result(state, host, done);
    EXPECT_EQ(host.view.update_status(), "версия 0.8.0 готова к установке") << c.name;
    EXPECT_TRUE(host.started.empty()) << c.name;
    EXPECT_EQ(read_file(host.program), "old program") << c.name;

    // Still busy at the next check: it waits again.
    check_for_updates(state, host, false);
    update_check_result(state, host, offered("0.8.0"));
    EXPECT_TRUE(host.started.empty()) << c.name;

    // Clearing the flag does nothing by itself; the next check, which finds the same offer, is
    // what picks up the waiting file. After three checks there is still one download, because the
    // file is reused.
    host.*c.flag = false;
    check_for_updates(state, host, false);
    update_check_result(state, host, offered("0.8.0"));
    ASSERT_EQ(host.started.size(), 1u) << c.name;
    EXPECT_EQ(host.started[0].second, (std::vector<std::string>{"--updated", "--background"})) << c.name;
    EXPECT_EQ(read_file(host.program), "new program") << c.name;
    EXPECT_EQ(host.quits, 1) << c.name;
    EXPECT_EQ(host.downloads.size(), 1u) << c.name;
  }
}

// Each half leaves one condition unmet: first the window is open with auto-update on, then it is
// hidden with auto-update off. An install without a click needs both a hidden window and
// auto-update.
TEST_F(UpdateFlowTest, AWaitingFileIsNotInstalledAtTheNextCheckWhileTheWindowIsOpenOrAutoUpdateIsOff) {
  check_returns(offered("0.8.0"), false);
  update_download_result(state_, host_, downloaded());
  check_returns(offered("0.8.0"), false);
  EXPECT_TRUE(host_.started.empty());

  host_.shown = false;
  host_.prefs.auto_update = false;
  check_returns(offered("0.8.0"), false);
  EXPECT_TRUE(host_.started.empty());
  EXPECT_EQ(read_file(host_.program), "old program");
}

TEST_F(UpdateFlowTest, TheUpdateButtonDuringACallOnlyExplainsAndMovesNothing) {
  check_returns(offered("0.8.0"), false);
  update_download_result(state_, host_, downloaded());
  host_.call = true;

  on_update_now(state_, host_);
  EXPECT_EQ(host_.toasts, std::vector<std::string>{"Обновление установится после звонка"});
  EXPECT_TRUE(host_.started.empty());
  EXPECT_EQ(read_file(host_.program), "old program");
  EXPECT_TRUE(fs::exists(new_program_path(host_.program)));
  // The call is checked before anything is stored or moved. If the version were stored first, a
  // refused click would leave behind news of an update that never took place.
  EXPECT_TRUE(host_.prefs.whats_new_version.empty());

  host_.call = false;
  on_update_now(state_, host_);
  EXPECT_TRUE(installed()) << "the file waited for the next click";
}

// The update button while a file uploads: the restart would drop it unseen, so the program
// asks first and installs only on a yes; both the button on a downloaded file and a download
// asked for that ends during the upload.
TEST_F(UpdateFlowTest, TheUpdateButtonDuringAnUploadAsksFirst) {
  for (const bool downloaded_before : {true, false}) {
    // The fixture is shared by both passes, so what installed() and the counters look at is set
    // back by hand. The program file is rewritten too, since the first pass has replaced it.
    state_ = UpdateState{};
    host_.quits = 0;
    host_.install_questions = 0;
    host_.started.clear();
    write_file(host_.program, "old program");
    host_.transfers = false;
    check_returns(offered("0.8.0"), false);
    // The upload begins after the offer, while the download is already under way. In the first
    // pass the finished file waits for the click, which asks; in the second the outcome carries
    // install_now and asks by itself.
    host_.transfers = true;
    if (downloaded_before) {
      update_download_result(state_, host_, downloaded());
      on_update_now(state_, host_);
    } else {
      update_download_result(state_, host_, downloaded(true));
    }
    EXPECT_EQ(host_.install_questions, 1) << downloaded_before;
    EXPECT_TRUE(host_.started.empty()) << downloaded_before;
    EXPECT_EQ(host_.quits, 0) << downloaded_before;
    EXPECT_EQ(read_file(host_.program), "old program") << downloaded_before;

    // Stands for the user's yes: the install goes through although transfers is still true.
    install_despite_transfers(state_, host_);
    EXPECT_TRUE(installed()) << downloaded_before;
    EXPECT_EQ(host_.quits, 1) << downloaded_before;
  }
}

TEST_F(UpdateFlowTest, AFailedInstallRestoresTheFilesClearsWhatsNewAndKeepsTheDownload) {
  check_returns(offered("0.8.0"), false);
  update_download_result(state_, host_, downloaded());
  // The start is the last step that can fail, after the files have been swapped, so the flow has
  // to undo both moves: the old program returns to its name and the new file to ".new".
  host_.start_error = "файл не найден";

  on_update_now(state_, host_);
  ASSERT_EQ(host_.toasts.size(), 1u);
  EXPECT_EQ(host_.toasts[0],
            "Не удалось установить обновление: новая версия не запустилась: файл не найден. "
            "Скачайте новую версию на svc.test/apps");
  EXPECT_EQ(host_.quits, 0);
  EXPECT_EQ(read_file(host_.program), "old program");
  EXPECT_EQ(read_file(new_program_path(host_.program)), "new program");
  EXPECT_TRUE(host_.prefs.whats_new_version.empty());
  // The notes may stay behind, because the stored version alone decides whether the what's-new
  // dialog opens.
  EXPECT_EQ(host_.prefs.whats_new_notes, "Что нового");
  ASSERT_TRUE(state_.downloaded);

  host_.start_error.clear();
  on_update_now(state_, host_);
  EXPECT_TRUE(installed()) << "the file was put back and installs on the next click";
}

TEST_F(UpdateFlowTest, AnUnknownProgramPathIsReportedInTheInstallToast) {
  check_returns(offered("0.8.0"), false);
  update_download_result(state_, host_, downloaded());
  // Without a program path there is nothing to swap, so the install ends before any start, and the
  // host's reason goes into the toast word for word. The address in the toast is built from
  // service_host().
  host_.program_error = "не удалось узнать путь к программе (файл не найден)";
  on_update_now(state_, host_);
  ASSERT_EQ(host_.toasts.size(), 1u);
  EXPECT_EQ(host_.toasts[0],
            "Не удалось установить обновление: не удалось узнать путь к программе (файл не найден). Скачайте новую "
            "версию на svc.test/apps");
  EXPECT_TRUE(host_.started.empty());
}

struct WhatsNewCase {
  const char* name;
  const char* stored_version;
  bool dialog;
};

// The stored version is compared as text, so "0.7.0 " with a trailing blank does not match
// although parse_version would trim it. The start-up check runs in each row, dialog or not, and is
// not a manual one.
TEST_F(UpdateFlowTest, WhatsNewOpensOnceForTheRunningVersionAndTheCheckFollows) {
  const WhatsNewCase cases[] = {
      {"first start after the update", "0.7.0", true},
      {"nothing stored", "", false},
      {"another version stored", "0.8.0", false},
      {"not an exact match", "0.7.0 ", false},
  };
  for (const WhatsNewCase& c : cases) {
    RecordingHost host;
    host.prefs.whats_new_version = c.stored_version;
    host.prefs.whats_new_notes = "Новые темы";
    UpdateState state;
    startup_update_and_whats_new(state, host);
    EXPECT_EQ(host.checks, std::vector<bool>{false}) << c.name;
    EXPECT_EQ(host.view.info_dialog_open(), c.dialog) << c.name;
    if (c.dialog) {
      EXPECT_EQ(host.view.info_dialog_mode(), "whats-new") << c.name;
      EXPECT_EQ(host.view.update_version(), "0.7.0") << c.name;
      EXPECT_EQ(host.view.update_notes(), "Новые темы") << c.name;
      // Showing the news uses it up: both fields are emptied and saved once. A stored version that
      // does not match is left as it is and nothing is saved.
      EXPECT_TRUE(host.prefs.whats_new_version.empty()) << c.name;
      EXPECT_TRUE(host.prefs.whats_new_notes.empty()) << c.name;
      EXPECT_EQ(host.saves, 1) << c.name;
      EXPECT_EQ(writes_of(host.view, {"update_version", "update_notes", "info_dialog_mode", "info_dialog_open"}),
                (std::vector<std::string>{"update_version", "update_notes", "info_dialog_mode", "info_dialog_open"}))
          << c.name << ": the dialog opens on its final contents";
      // A second start shows nothing.
      UpdateState again;
      RecordingHost next;
      // Handing the preferences to a fresh host and state plays the part of a restart that reads
      // the saved settings.
      next.prefs = host.prefs;
      startup_update_and_whats_new(again, next);
      EXPECT_FALSE(next.view.info_dialog_open()) << c.name;
    } else {
      EXPECT_EQ(host.prefs.whats_new_version, c.stored_version) << c.name;
      EXPECT_EQ(host.prefs.whats_new_notes, "Новые темы") << c.name;
      EXPECT_EQ(host.saves, 0) << c.name;
    }
  }
}

// The news of the running version keeps its own notes when the start-up check then finds a
// later release that does not take the dialog over (silenced, or found while the window is
// hidden); an offer that opens the dialog brings its own notes with it.
TEST_F(UpdateFlowTest, NewsKeepsItsNotesWhateverALaterCheckOffers) {
  struct Case {
    const char* name;
    const char* dismissed;
    bool shown;
    const char* mode;
    const char* notes;
  };
  const Case cases[] = {
      {"offer silenced", "0.8.0", true, "whats-new", "Новые темы"},
      {"window hidden", "", false, "whats-new", "Новые темы"},
      {"offer opens the dialog", "", true, "update", "Что нового"},
  };
  for (const Case& c : cases) {
    RecordingHost host;
    host.prefs.whats_new_version = "0.7.0";
    host.prefs.whats_new_notes = "Новые темы";
    host.prefs.update_dismissed = c.dismissed;
    host.shown = c.shown;
    UpdateState state;
    startup_update_and_whats_new(state, host);
    // The start-up call has already begun its check, so the outcome below answers a request that
    // is really open.
    ASSERT_TRUE(state.busy) << c.name;
    update_check_result(state, host, offered("0.8.0"));
    // Open in each row, but for different reasons: in the first two the news opened it at start
    // and the offer left it alone, even with the window hidden; in the third the offer took it
    // over.
    EXPECT_TRUE(host.view.info_dialog_open()) << c.name;
    EXPECT_EQ(host.view.info_dialog_mode(), c.mode) << c.name;
    EXPECT_EQ(host.view.update_notes(), c.notes) << c.name;
    // The version property serves both the banner and the dialog, so it moves to 0.8.0 even where
    // the notes stay those of the running version.
    EXPECT_EQ(host.view.update_version(), "0.8.0") << c.name << ": the banner names the offer";
  }
}

}  // namespace
}  // namespace zz::test
