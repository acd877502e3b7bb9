// Download, verification and install in a scratch folder that stands in for the program's
// folder. The "program" is a copy of a small probe executable; the double serves a newer copy
// of it. The round trip runs the real workers on their own threads and really starts the new
// program, which reports the arguments it got.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "../api/api_fixture.h"
#include "../api/temp_files.h"
#include "api/downloads.h"
#include "recording_host.h"
#include "support/unprivileged_user.h"
#include "updater/update_flow.h"

namespace zz::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace zz::updater;
using namespace std::chrono_literals;

// Runs the update flow against the service double and a temporary program folder, then checks what
// is left on disk. The fixture writes the probe's bytes as the installed program and the same
// bytes plus a trailer as the served build, so file contents tell which version sits under which
// name. Some tests drive the flow through a host whose workers queue their outcomes for the test
// thread; the rest call the download, digest and swap functions directly. A test that checks or
// downloads must first tell the double what to serve.
const std::string kProbe = ZZ_UPDATER_PROBE;

// A host whose workers are the real ones on their own threads; their outcomes are queued as
// the hand-back would, and the test runs them on "the UI thread" (its own).
class ThreadedHost : public RecordingHost {
 public:
  std::shared_ptr<api::ApiClient> client;

  bool start_check(bool manual) override {
    RecordingHost::start_check(manual);
    // The thread takes its own share of the client but reaches the host through `this`, so the
    // host must stay alive until the outcome is posted.
    std::thread([this, c = client, manual] {
      update_check_worker(c, manual, [this](UpdateCheckOutcome o) {
        // The worker only queues this closure. The state is touched when run_until_idle runs it on
        // the test's thread, so UpdateState needs no lock.
        post([o = std::move(o)](UpdateState& s, UpdateHost& h) { update_check_result(s, h, o); });
      });
    }).detach();
    return true;
  }
  bool start_download(UpdateOffer offer, bool install_now) override {
    RecordingHost::start_download(offer, install_now);
    // `program` is copied here, on the calling thread, so the worker does not read the host's
    // member later.
    std::thread([this, job = UpdateDownloadJob{offer, client, install_now}, p = program] {
      UpdateDownloadOutcome o = download_update(job, ProgramPath{p, {}});
      post([o = std::move(o)](UpdateState& s, UpdateHost& h) { update_download_result(s, h, o); });
    }).detach();
    return true;
  }

  // Runs posted results until the flow is idle (nothing busy, nothing queued).
  void run_until_idle(UpdateState& state) {
    // One deadline for the whole flow, not one per task, so a worker that never answers ends as a
    // test failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate covers a result posted before the wait began. The 100 ms limit lets the loop
      // look at `busy` and the deadline again even when nothing is posted.
      cv_.wait_for(lock, 100ms, [&] { return !queue_.empty(); });
      if (queue_.empty()) {
        // An empty queue alone is not the end: after a check result has started a download, the
        // queue is empty while the worker runs, and `busy` is what keeps the loop going.
        if (!state.busy) return;
        continue;
      }
      auto task = std::move(queue_.front());
      queue_.pop_front();
      // Released before the task runs, because the task may start another worker, which needs this
      // mutex to post its result.
      lock.unlock();
      task(state, *this);
    }
    ADD_FAILURE() << "the update flow did not come to rest";
  }

 private:
  using Task = std::function<void(UpdateState&, UpdateHost&)>;
  // Called on the worker threads. Results run in the order they were posted.
  void post(Task t) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(t));
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> queue_;
};

class UpdateInstallTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // Lets another user pass through to the app folder. Without it the calls made as an
    // unprivileged user could be stopped at this parent, and not by the permissions a test sets on
    // `folder_`.
    fs::permissions(dir_.path(), fs::perms(0755));
    folder_ = dir_ / "app";
    // The program gets a folder of its own, with the served build and the report outside it,
    // because expect_untouched counts the entries in it.
    fs::create_directories(folder_);
    program_ = folder_ / "duvuvura-zazi";
    old_bytes_ = read_file(kProbe);
    ASSERT_FALSE(old_bytes_.empty()) << kProbe;
    write_file(program_, old_bytes_);
    // The round trip later expects the swapped-in program to have this same mode.
    fs::permissions(program_, fs::perms(0755));
    // The newer build: the same probe with a trailer, so its bytes and digest differ.
    new_bytes_ = old_bytes_ + "\nzazi 0.8.0 build\n";
    // Bytes after the end of an executable image are ignored when it is loaded, so the served copy
    // still runs although it is 18 bytes longer.
    write_file(dir_ / "served-0.8.0", new_bytes_);
    // The path reaches the probe through the environment and not as an argument, so the report
    // lists only the arguments the updater passed.
    report_ = dir_ / "probe-report.txt";
    ::setenv("ZZ_UPDATER_PROBE_OUT", report_.c_str(), 1);

    host_.client = client_;
    host_.program = program_;
    host_.real_start = true;
  }
  // The variable belongs to the whole process and would otherwise stay set for the tests that
  // follow.
  void TearDown() override { ::unsetenv("ZZ_UPDATER_PROBE_OUT"); }

  Json serve(const std::string& which) {
    auto r = double_->control("/__control/updates", {{"case", which}, {"filePath", (dir_ / "served-0.8.0").string()}});
    EXPECT_EQ(r.status, 200) << r.error;
    return r.body;
  }

  // The probe's report: where it ran from, then its arguments, then its inherited descriptors.
  std::vector<std::string> wait_for_report() {
    // The new program runs detached, so its report is the only sign of it here. A timeout is not
    // reported at this point; callers assert the number of lines.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(report_) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    std::vector<std::string> lines;
    std::istringstream in(read_file(report_));
    // getline drops the line ends, so a final newline adds no empty line: "a\nb\n" gives two
    // entries.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  void expect_untouched(const std::string& why) {
    EXPECT_EQ(read_file(program_), old_bytes_) << why;
    EXPECT_FALSE(fs::exists(new_program_path(program_))) << why;
    EXPECT_FALSE(fs::exists(old_program_path(program_))) << why;
    EXPECT_FALSE(fs::exists(folder_ / "duvuvura-zazi.exe.part")) << why;
    // The count catches leftovers under names not listed above: the program must be the only
    // entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1) << why;
  }

  // The last field is install_now. These tests call download_update themselves and look at the
  // file it leaves, so no install is asked for.
  UpdateDownloadJob job_for(const UpdateOffer& offer) { return UpdateDownloadJob{offer, client_, false}; }

  // Runs the check on the test's own thread, without a worker or a host. A wrong outcome is
  // recorded as a failure but does not stop the test.
  UpdateOffer checked_offer() {
    const UpdateCheckOutcome o = check_release_manifest(*client_, false);
    EXPECT_EQ(o.kind, UpdateCheckOutcome::Kind::Offer) << o.text;
    return o.offer;
  }

  TempDir dir_;
  fs::path folder_;
  fs::path program_;
  fs::path report_;
  std::string old_bytes_;
  std::string new_bytes_;
  ThreadedHost host_;
  UpdateState state_;
};

// One periodic check goes all the way without a click: its result starts the download, and the
// download's result leads to the swap and the start. run_until_idle runs both results.
TEST_F(UpdateInstallTest, HiddenInTheTrayTheNewVersionIsFetchedVerifiedSwappedInAndStarted) {
  serve("newer");
  host_.shown = false;
  // A descriptor the new program must not inherit (opened without close-on-exec).
  const int leak = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leak, 0);

  periodic_update_check(state_, host_);
  host_.run_until_idle(state_);
  ::close(leak);

  EXPECT_EQ(host_.view.update_status(), "версия 0.8.0 готова к установке");
  // The message is evaluated only when the expectation fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(host_.toasts.empty()) << host_.toasts.front();
  EXPECT_EQ(host_.quits, 1);
  EXPECT_EQ(read_file(program_), new_bytes_);
  // The replaced program is kept under its old name after a successful start.
  EXPECT_EQ(read_file(old_program_path(program_)), old_bytes_);
  EXPECT_FALSE(fs::exists(new_program_path(program_)));
  struct stat st{};
  ASSERT_EQ(::stat(program_.c_str(), &st), 0);
  // The mask drops the file type bits. The execute bits matter, since a newly written file
  // normally has none and could not be started.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(host_.prefs.whats_new_version, "0.8.0");
  EXPECT_EQ(host_.prefs.whats_new_notes, "Исправления и улучшения");

  const std::vector<std::string> report = wait_for_report();
  ASSERT_EQ(report.size(), 4u) << read_file(report_);
  EXPECT_EQ(report[0], program_.string()) << "the new program runs under the program's own name";
  EXPECT_EQ(report[1], "--updated");
  // Comes from the hidden window. The test with the window open gets a report one line shorter.
  EXPECT_EQ(report[2], "--background");
  // `leak` was still open in this process when the program was started, since it is closed only
  // after the flow came to rest.
  EXPECT_EQ(report[3], "inherited-fds=0");
}

TEST_F(UpdateInstallTest, WithTheWindowOpenTheClickInstallsAndTheNewProgramGetsOnlyUpdated) {
  serve("newer");
  on_check_for_updates(state_, host_);
  host_.run_until_idle(state_);
  EXPECT_TRUE(host_.view.info_dialog_open());
  EXPECT_EQ(host_.view.update_status(), "версия 0.8.0 готова к установке");
  EXPECT_EQ(read_file(program_), old_bytes_);
  // With the window open the flow stops here: the verified file waits beside the program, which is
  // unchanged until on_update_now.
  EXPECT_EQ(read_file(new_program_path(program_)), new_bytes_);

  on_update_now(state_, host_);
  EXPECT_EQ(host_.quits, 1);
  const std::vector<std::string> report = wait_for_report();
  // The three lines are the path, "--updated" and the descriptor count, so a stray "--background"
  // would make four.
  ASSERT_EQ(report.size(), 3u) << read_file(report_);
  EXPECT_EQ(report[1], "--updated");
  EXPECT_EQ(read_file(program_), new_bytes_);
}

struct RefusedCase {
  const char* name;
  const char* served;
  // The whole toast: its own opening words, then the text of the download outcome, such as
  // "контрольная сумма не совпала — файл не установлен".
  std::string toast;
};

TEST_F(UpdateInstallTest, ARefusedDownloadLeavesTheProgramFolderAsItWas) {
  const RefusedCase cases[] = {
      {"wrong hash", "wrong-hash", "Обновление не скачалось: контрольная сумма не совпала — файл не установлен"},
      {"file larger than announced", "oversized", "Обновление не скачалось: Нет связи с сервером (файл слишком большой)"},
  };
  for (const RefusedCase& c : cases) {
    serve(c.served);
    // A fresh state and host for each case, so the toasts and starts of one refusal are not
    // counted in the next.
    UpdateState state;
    ThreadedHost host;
    host.client = client_;
    host.program = program_;
    host.real_start = true;
    host.shown = false;
    periodic_update_check(state, host);
    host.run_until_idle(state);

    EXPECT_EQ(host.toasts, std::vector<std::string>{c.toast}) << c.name;
    EXPECT_EQ(host.view.update_status(), "загрузка не удалась") << c.name;
    EXPECT_TRUE(host.started.empty()) << c.name;
    EXPECT_FALSE(state.downloaded) << c.name;
    expect_untouched(c.name);
  }
}

TEST_F(UpdateInstallTest, TheDownloadIsVerifiedBeforeItIsKept) {
  serve("newer");
  const UpdateOffer offer = checked_offer();
  UpdateDownloadOutcome ok = download_update(job_for(offer), ProgramPath{program_, {}});
  ASSERT_TRUE(ok.ok()) << ok.text;
  EXPECT_EQ(*ok.downloaded, new_program_path(program_));
  EXPECT_EQ(read_file(*ok.downloaded), new_bytes_);
  EXPECT_EQ(ok.version, "0.8.0");
  EXPECT_EQ(read_file(program_), old_bytes_) << "the download never touches the running program";

  // An older download of another offer is replaced by the new one; a digest in upper case
  // (as a manifest may write it) still matches once lowered by the check.
  UpdateOffer upper = offer;
  // toupper needs a value in the unsigned char range, hence the inner cast. The digits 0 to 9 stay
  // as they are.
  for (char& ch : upper.sha256) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  write_file(dir_ / "upper.json",
             Json{{"version", "0.8.0"}, {"x64", {{"url", offer.url}, {"sha256", upper.sha256}}}}.dump());
  double_->control("/__control/updates", {{"case", "custom"},
                                          {"raw", read_file(dir_ / "upper.json")},
                                          {"filePath", (dir_ / "served-0.8.0").string()}});
  const UpdateOffer from_upper = checked_offer();
  EXPECT_EQ(from_upper.sha256, offer.sha256);
  // The custom manifest names no size, which arrives as 0. The download below must still succeed,
  // so 0 cannot be taken as an announced length of nothing.
  EXPECT_EQ(from_upper.size, 0u);
  EXPECT_TRUE(download_update(job_for(from_upper), ProgramPath{program_, {}}).ok());

  // The same file against a digest that differs in its last digit is deleted.
  UpdateOffer off_by_one = offer;
  // Changing one hex digit keeps the digest well formed and of the same length, so the refusal
  // comes from the comparison. A final "0" becomes "1", and any other digit becomes "0".
  off_by_one.sha256.back() = off_by_one.sha256.back() == '0' ? '1' : '0';
  UpdateDownloadOutcome bad = download_update(job_for(off_by_one), ProgramPath{program_, {}});
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.text, "контрольная сумма не совпала — файл не установлен");
  // The good download just before left a file at new_program_path, so this also shows that a
  // failed download leaves no earlier one behind.
  expect_untouched("digest mismatch");
}

TEST_F(UpdateInstallTest, AJobWhoseAddressLeftTheServiceHostIsRefusedBeforeAnyRequest) {
  serve("newer");
  UpdateOffer offer = checked_offer();
  offer.url = other_host_url("/public/windows/files/zazi-0.8.0");
  // checked_offer has already fetched the manifest. With the log cleared, any entry found below
  // would come from the refused job.
  double_->control("/__control/clear-update-requests");
  UpdateDownloadOutcome o = download_update(job_for(offer), ProgramPath{program_, {}});
  EXPECT_EQ(o.text, "адрес обновления не на " + double_->host());
  EXPECT_TRUE(control_get("/__control/update-requests").empty());
  expect_untouched("foreign address");
}

TEST_F(UpdateInstallTest, AFolderTheUserMayNotChangeIsReportedInsteadOfTried) {
  serve("newer");
  const UpdateOffer offer = checked_offer();
  // A verified file already beside the program, then the folder is closed.
  ASSERT_TRUE(download_update(job_for(offer), ProgramPath{program_, {}}).ok());
  // Takes the write permission from everyone but leaves reading and entering. Root is not held by
  // these bits, so the calls below run as an unprivileged user.
  fs::permissions(folder_, fs::perms(0555));
  double_->control("/__control/clear-update-requests");

  const std::string answers = as_unprivileged_user([&] {
    UpdateDownloadOutcome d = download_update(job_for(offer), ProgramPath{program_, {}});
    // The starter answers with an empty string, which means success, so the error must come from
    // the folder and not from the start.
    std::string swap = swap_in_and_start(program_, new_program_path(program_), false,
                                         [](const fs::path&, const std::vector<std::string>&) { return std::string(); });
    return d.text + "\n" + swap;
  });
  // Opened again before the checks, so that a failing one does not leave a folder that cannot be
  // cleaned up.
  fs::permissions(folder_, fs::perms(0755));

  EXPECT_EQ(answers,
            "нет доступа к папке программы\n"
            "нет доступа к папке программы");
  EXPECT_TRUE(control_get("/__control/update-requests").empty()) << "nothing was downloaded";
  EXPECT_EQ(read_file(program_), old_bytes_);
  // A refusal for lack of access keeps the file verified earlier.
  EXPECT_EQ(read_file(new_program_path(program_)), new_bytes_);
  EXPECT_FALSE(fs::exists(old_program_path(program_)));
}

// Every failure of this computer's files the user is told about, told in the user's words:
// the system's own texts are English.
struct DiskFailureCase {
  const char* name;
  bool as_ordinary_user;  // the fault is a permission, which root would pass by
  // Runs as the test's own user even when `text` runs as the unprivileged one, so it can set up
  // what that user may not.
  std::function<void()> arrange;
  std::function<std::string()> text;  // what the toast carries after its own words
  std::string expected;
};

TEST_F(UpdateInstallTest, FailuresOfThisComputersFilesAreToldInTheUsersWords) {
  serve("newer");
  const UpdateOffer offer = checked_offer();
  const fs::path fresh = new_program_path(program_);
  auto download = [&](const fs::path& program) {
    return download_update(job_for(offer), ProgramPath{program, {}}).text;
  };
  auto digest_error = [&] {
    std::string error;
    EXPECT_FALSE(file_sha256_hex(fresh, &error));
    return error;
  };
  auto swap = [&](const fs::path& program, const ProgramStarter& start) {
    return swap_in_and_start(program, new_program_path(program), false, start);
  };
  const ProgramStarter never_fails = [](const fs::path&, const std::vector<std::string>&) { return std::string(); };
  // The "gone" folder is never created, so it is the folder that is missing and not just the
  // program in it.
  const fs::path nowhere = dir_ / "gone" / "duvuvura-zazi";

  // Rows with an empty `arrange` rely on the cleanup after the row before them: the new file must
  // be absent when they start.
  const DiskFailureCase cases[] = {
      {"download: the program's folder is missing", false, [] {}, [&] { return download(nowhere); },
       "папка программы не найдена"},
      {"install: the program's folder is missing", false, [] {}, [&] { return swap(nowhere, never_fails); },
       "папка программы не найдена"},
      {"download: no access to the program's folder", true, [&] { fs::permissions(folder_, fs::perms(0555)); },
       [&] { return download(program_); }, "нет доступа к папке программы"},
      // The download's part file written onto a full disk: the reason alone after the toast's
      // own words, not a second "could not save" before it.
      {"download: the disk is full", false, [&] { fs::create_symlink("/dev/full", api::part_path_for(fresh)); },
       [&] {
         // The part path is a link to /dev/full, where opening works and each write fails for lack
         // of space.
         std::string text = download(program_);
         // Removes the link, not the device. The loop's cleanup does not cover this path, and
         // expect_untouched would count it as a second entry.
         fs::remove(api::part_path_for(fresh));
         return text;
       },
       "нет места на диске"},
      {"install: no access to the program's folder", true,
       [&] {
         // The file has to be written before the folder is closed, or an ordinary user running the
         // tests could not create it.
         write_file(fresh, new_bytes_);
         fs::permissions(folder_, fs::perms(0555));
       },
       [&] { return swap(program_, never_fails); }, "нет доступа к папке программы"},
      {"the download cannot be read", true,
       [&] {
         write_file(fresh, new_bytes_);
         // Only the file is closed here, not its folder, so the failure comes from reading the
         // file.
         fs::permissions(fresh, fs::perms::none);
       },
       digest_error, "не удалось прочитать файл (нет доступа к файлу)"},
      {"the download is a folder", false, [&] { fs::create_directory(fresh); }, digest_error,
       "не удалось прочитать файл (это папка, а не файл)"},
      {"the download is gone before it is read", false, [] {}, digest_error,
       "не удалось прочитать файл (файл не найден)"},
      {"the download is gone before the install", false, [] {}, [&] { return swap(program_, never_fails); },
       "не удалось заменить файл: файл не найден"},
      {"the new file is no program", false, [&] { write_file(fresh, "this is not a program\n"); },
       [&] { return swap(program_, start_detached_program); },
       "новая версия не запустилась: файл не является программой для этой системы"},
      {"nothing to start the new program with", false, [&] { write_file(fresh, new_bytes_); },
       [&] { return swap(program_, nullptr); }, "новая версия не запустилась: запуск программы недоступен"},
  };
  for (const DiskFailureCase& c : cases) {
    c.arrange();
    const std::string text = c.as_ordinary_user ? as_unprivileged_user(c.text) : c.text();
    EXPECT_EQ(text, c.expected) << c.name;
    // Back to the program alone in its folder, open to everyone.
    fs::permissions(folder_, fs::perms(0755));
    for (const fs::path& p : {fresh, old_program_path(program_)}) {
      std::error_code ignored;
      // Folders are left out because 0644 would take away the permission to enter them, which
      // removing their contents needs.
      if (fs::exists(p) && !fs::is_directory(p)) fs::permissions(p, fs::perms(0644), ignored);
      fs::remove_all(p, ignored);
    }
    // Ends the whole test, since the later rows need the program intact to mean anything.
    ASSERT_EQ(read_file(program_), old_bytes_) << c.name << ": the program stays as it was";
    expect_untouched(c.name);
  }
}

TEST_F(UpdateInstallTest, ANewFileThatCannotRunIsPutBackAndTheOldProgramStays) {
  write_file(new_program_path(program_), "this is not a program\n");
  // Occupies the name the current program is moved to during a swap.
  write_file(old_program_path(program_), "left from an earlier update");
  // Uses the real starter, so the system's refusal to run a text file has to come back as an error
  // for the swap to be undone.
  const std::string error = swap_in_and_start(program_, new_program_path(program_), false, start_detached_program);
  EXPECT_EQ(error, "новая версия не запустилась: файл не является программой для этой системы");
  EXPECT_EQ(read_file(program_), old_bytes_);
  EXPECT_EQ(read_file(new_program_path(program_)), "this is not a program\n");
  EXPECT_FALSE(fs::exists(old_program_path(program_))) << "the stale old file is deleted before the swap";
  // No report means that neither the new file nor the old program was run.
  EXPECT_FALSE(fs::exists(report_));
}

}  // namespace
}  // namespace zz::test
