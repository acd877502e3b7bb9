// Uploads against the double: the multipart form as an independent parser reads it, the
// chunked protocol with its retries, resumption, refresh and completion rules, progress, and
// bounded memory for a large file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "api/downloads.h"
#include "api/uploads.h"
#include "api_fixture.h"
#include "support/unprivileged_user.h"
#include "temp_files.h"

namespace zz::test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Typed as 64 bits, so a product such as 1024 * MiB is computed in that width.
constexpr std::uint64_t MiB = 1024 * 1024;

// Each test starts signed in through client_, which job() hands on to the upload. faults() must be
// called before the upload that is to meet the scripted answers.
class UploadsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // sign_in would run on a fixture that was not fully built.
    if (HasFatalFailure()) return;
    sign_in(*client_);
  }

  // The bytes the double keeps for an uploaded file, fetched back by its answer's "url".
  std::string fetch_uploaded(const Json& answer) {
    // The 128 MiB limit leaves room for the largest file fetched back here, 56 MiB. A failed fetch
    // yields an empty string, so the caller's comparison fails too, except for an empty file,
    // where only the EXPECT_TRUE below reports it.
    auto got = api::http_get_bytes(*client_, url(answer.value("url", "")), false, 128 * MiB, std::nullopt);
    EXPECT_TRUE(got.ok());
    return got.ok() ? got.value().bytes : std::string();
  }

  api::UploadJob job(const std::filesystem::path& path, std::string name, bool chunked) {
    return api::UploadJob{path.string(), std::move(name), "application/octet-stream", chunked, client_};
  }

  Json uploads() { return control_get("/__control/uploads"); }
  // "init" and "complete" take a list of answers; "chunk" maps a chunk index, written as a string,
  // to its list. They are used up in order, one per request, and then the double answers normally:
  // {503, 503} for chunk 0 fails two requests and lets the third through.
  void faults(const Json& f) { double_->control("/__control/upload-faults", f); }

  TempDir dir_;
};

TEST_F(UploadsTest, MultipartBodyCarriesOneFilePartThatAnIndependentParserReads) {
  struct Case {
    std::string method;
    std::string path;
    std::string field;
    std::string file_name;
    std::string sent_name;
    std::string content_type;
    std::size_t size;
  };
  // In the first name the opening quote becomes one underscore and the closing quote, CR and LF
  // three more, because raw they would end the quoted name or the header line. Cyrillic letters
  // pass unchanged. The last case shows that a file with no bytes still arrives as a part.
  const Case cases[] = {
      {"POST", "/upload", "file", "отчёт \"финал\"\r\n.txt", "отчёт _финал___.txt", "text/plain", 100000},
      {"PUT", "/test/avatar", "avatar", "me.png", "me.png", "image/png", 3 * MiB + 7},
      {"POST", "/upload", "file", "empty.bin", "empty.bin", "application/octet-stream", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const auto path = dir_ / ("f" + std::to_string(n++));
    const std::string bytes = noise(c.size, static_cast<std::uint32_t>(n));
    write_file(path, bytes);
    auto r = api::build_multipart_body(*client_, c.method, c.path, c.field, path.string(), c.file_name, c.content_type);
    ASSERT_TRUE(r.ok()) << c.path << ": " << api::api_error_text(r.error());
    EXPECT_EQ(r.value()["field"], c.field);
    EXPECT_EQ(r.value()["fileName"], c.sent_name);
    EXPECT_EQ(r.value()["mimeType"], c.content_type);
    EXPECT_EQ(r.value()["size"], c.size);
    EXPECT_EQ(fetch_uploaded(r.value()), bytes) << c.path;

    const Json log = control_get("/__control/multipart-log");
    ASSERT_FALSE(log.empty());
    const Json& e = log.back();
    EXPECT_EQ(e["method"], c.method);
    EXPECT_EQ(e["fields"].size(), 1u);
    // The announced length has to equal the bytes that arrived, which catches a wrong sum of part
    // header, file and closing boundary.
    EXPECT_EQ(e["contentLength"], e["rawLength"]);
    EXPECT_EQ(e["uploadSize"], c.size);
    EXPECT_TRUE(std::regex_match(e["contentType"].get<std::string>(),
                                 std::regex("multipart/form-data; boundary=----DuvuvuraZazi[0-9a-f]{24}")))
        << e["contentType"];
  }
  // Each upload draws a new boundary.
  const Json log = control_get("/__control/multipart-log");
  EXPECT_NE(log[0]["contentType"], log[1]["contentType"]);
}

// The expired token is refused on the first POST, so the log must show two uploads and one
// refresh. The byte comparison shows that the second attempt read the file from its start: a body
// continued from where the first stopped would not match.
TEST_F(UploadsTest, MultipartRetriesOnceAfterARefreshAndStreamsTheFileAgain) {
  const auto path = dir_ / "a.bin";
  const std::string bytes = noise(2 * MiB + 3);
  write_file(path, bytes);
  expire_all_tokens();
  auto r = api::run_upload(job(path, "a.bin", false), nullptr);
  ASSERT_TRUE(r.ok()) << api::api_error_text(r.error());
  EXPECT_EQ(fetch_uploaded(r.value()), bytes);
  EXPECT_EQ(requests_to("/api/auth/refresh").size(), 1u);
  EXPECT_EQ(requests_to("/api/upload").size(), 2u);
}

TEST_F(UploadsTest, AFileThatChangesSizeFailsClearlyInsteadOfHanging) {
  const auto path = dir_ / "c.bin";
  const std::size_t real = 3 * MiB;
  write_file(path, noise(real));
  const auto frame = api::multipart_frame("----DuvuvuraZaziX", "file", "c.bin", "application/octet-stream");
  // The size read before sending versus the file found while sending.
  for (std::uint64_t declared : {std::uint64_t{real + 4096}, std::uint64_t{real - 4096}}) {
    const auto start = std::chrono::steady_clock::now();
    // The size is passed in by hand, so the mismatch is certain and needs no writer racing the
    // upload. With 3149824 declared, the 3145728-byte file ends 4096 bytes before the promised
    // body does; with 3141632 declared, 4096 bytes are left over. Both must give the same error.
    auto r = api::http_upload_file(*client_, "POST", "/upload", "----DuvuvuraZaziX", frame.head, path.string(), declared,
                              frame.tail, frame.head.size() + declared + frame.tail.size(),
                              api::current_access_token(*client_));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r.ok()) << declared;
    // The file's doing, not the connection's.
    EXPECT_EQ(api::api_error_text(r.error()), api::kFileChangedText);
    EXPECT_LT(took, 15s);  // fails, not hangs (a loaded machine takes its time)
  }
}

// A file that cannot be read is told as this computer's file, in the user's words, and starts
// no upload: never "Нет связи с сервером (Permission denied)".
TEST_F(UploadsTest, AFileThatCannotBeReadIsToldAsTheFileNotTheConnection) {
  write_file(dir_ / "closed.bin", noise(1000));
  std::filesystem::permissions(dir_ / "closed.bin", std::filesystem::perms::none);
  std::filesystem::create_directory(dir_ / "folder.bin");
  // Picked by the user in place of a file: a pipe nobody writes to, a link to an endless device.
  ASSERT_EQ(::mkfifo((dir_ / "pipe.bin").c_str(), 0666), 0);
  // The check has to follow the link to the device, whose reads never reach an end.
  std::filesystem::create_symlink("/dev/zero", dir_ / "zero.bin");
  struct Case {
    std::filesystem::path path;
    std::string told;
  };
  const Case cases[] = {
      {dir_ / "closed.bin", "не удалось прочитать файл (нет доступа к файлу)"},
      {dir_ / "nope.bin", "не удалось прочитать файл (файл не найден)"},
      {dir_ / "folder.bin", "не удалось прочитать файл (это папка, а не файл)"},
      {dir_ / "pipe.bin", "не удалось прочитать файл (это не обычный файл)"},
      {dir_ / "zero.bin", "не удалось прочитать файл (это не обычный файл)"},
  };
  for (const Case& c : cases) {
    for (const bool chunked : {false, true}) {
      // Drops earlier requests such as the sign-in, so that the empty log below means no request
      // at all, not even an init.
      clear_requests();
      // Root reads any file; the program runs as an ordinary user.
      const std::string told = as_unprivileged_user([&] {
        auto r = api::run_upload(job(c.path, "x.bin", chunked), nullptr);
        return r.ok() ? std::string("sent") : api::api_error_text(r.error());
      });
      EXPECT_EQ(told, c.told) << c.path << (chunked ? " in chunks" : " in one request");
      EXPECT_TRUE(double_->requests().empty()) << c.path << (chunked ? " in chunks" : " in one request");
    }
  }
}

TEST_F(UploadsTest, ChunkedUploadCutsEightMebibyteChunksAndReportsProgress) {
  struct Case {
    std::uint64_t size;
    std::vector<std::uint64_t> chunk_sizes;
  };
  // 56 MiB divides into exactly seven chunks, with no empty eighth; 50 MiB + 1 gives six full ones
  // (48 MiB) and a last of 2 MiB + 1. Both make seven, so one progress list and one totalChunks
  // serve both cases.
  const Case cases[] = {
      {56 * MiB, {8 * MiB, 8 * MiB, 8 * MiB, 8 * MiB, 8 * MiB, 8 * MiB, 8 * MiB}},
      {50 * MiB + 1, {8 * MiB, 8 * MiB, 8 * MiB, 8 * MiB, 8 * MiB, 8 * MiB, 2 * MiB + 1}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "big" + std::to_string(n) + ".bin";
    const auto path = dir_ / name;
    const std::string bytes = noise(c.size, static_cast<std::uint32_t>(++n));
    write_file(path, bytes);
    std::vector<std::uint32_t> progress;
    clear_requests();
    auto r = api::run_upload(job(path, name, true), [&](std::uint32_t p) { progress.push_back(p); });
    ASSERT_TRUE(r.ok()) << api::api_error_text(r.error());
    EXPECT_EQ(r.value()["size"], c.size);
    EXPECT_EQ(fetch_uploaded(r.value()), bytes);
    // Progress counts finished chunks, rounded down: 2 of 7 is 28.57, reported as 28. Counted in
    // bytes, the second file would begin at 15 (8 of just over 50 MiB) instead of 14.
    EXPECT_EQ(progress, (std::vector<std::uint32_t>{14, 28, 42, 57, 71, 85, 100}));

    const Json u = uploads().back();
    std::vector<std::uint64_t> sizes;
    for (const auto& chunk : u["chunks"]) sizes.push_back(chunk["size"]);
    EXPECT_EQ(sizes, c.chunk_sizes);

    auto init = requests_to("/api/upload/init");
    ASSERT_EQ(init.size(), 1u);
    // The whole body is matched, so a field added, dropped or reordered fails here. The 32 hex
    // digits are the id the client proposes; the init answer decides which id is used afterwards.
    EXPECT_TRUE(std::regex_match(
        init[0]["body"].get<std::string>(),
        std::regex(R"(\{"chunkSize":8388608,"fileName":")" + name + R"(","fileSize":)" + std::to_string(c.size) +
                   R"(,"totalChunks":7,"uploadId":"[0-9a-f]{32}"\})")))
        << init[0]["body"];
    auto chunks = requests_to("/api/upload/chunk");
    ASSERT_EQ(chunks.size(), 7u);
    EXPECT_EQ(chunks[0]["headers"]["content-type"], "application/octet-stream");
    EXPECT_EQ(chunks[3]["path"], "/api/upload/chunk?uploadId=" + u["uploadId"].get<std::string>() + "&chunkIndex=3");
    EXPECT_EQ(requests_to("/api/upload/complete").size(), 1u);
  }
}

TEST_F(UploadsTest, ADroppedChunkIsSentAgainAndAFailedUploadResumesWhereItStopped) {
  const auto path = dir_ / "resume.bin";
  const std::string bytes = noise(4 * 8 * MiB + 100);  // 5 chunks
  write_file(path, bytes);

  // Chunk 1's connection drops once: the next attempt carries it.
  faults({{"chunk", {{"1", {"drop"}}}}});
  auto once = api::run_upload(job(path, "resume-a.bin", true), nullptr);
  ASSERT_TRUE(once.ok()) << api::api_error_text(once.error());
  EXPECT_EQ(fetch_uploaded(once.value()), bytes);
  EXPECT_EQ(uploads().back()["chunkRequests"], (Json{0, 1, 1, 2, 3, 4}));

  // Chunk 2 keeps failing: the upload ends after three attempts ...
  faults({{"chunk", {{"2", {503, 503, 503}}}}});
  auto failed = api::run_upload(job(path, "resume-b.bin", true), nullptr);
  ASSERT_FALSE(failed.ok());
  ASSERT_TRUE(failed.error().is_http());
  EXPECT_EQ(failed.error().status, 503);
  // ... and the next run continues under the service's id, sending only what is missing.
  std::vector<std::uint32_t> progress;
  auto resumed = api::run_upload(job(path, "resume-b.bin", true), [&](std::uint32_t p) { progress.push_back(p); });
  ASSERT_TRUE(resumed.ok()) << api::api_error_text(resumed.error());
  EXPECT_EQ(fetch_uploaded(resumed.value()), bytes);
  const Json u = uploads().back();
  EXPECT_EQ(u["fileName"], "resume-b.bin");
  // Both runs share one entry: 0, 1 and three failed tries of 2 from the first, then 2, 3 and 4
  // from the second. A restart from the beginning would show 0 and 1 again.
  EXPECT_EQ(u["chunkRequests"], (Json{0, 1, 2, 2, 2, 2, 3, 4}));
  // Skipped chunks count as done but are not reported, so the first value is 3 of 5, which is 60.
  EXPECT_EQ(progress, (std::vector<std::uint32_t>{60, 80, 100}));
}

TEST_F(UploadsTest, TheServicesInitAnswerDecidesTheIdAndTheChunksToSkip) {
  const auto path = dir_ / "skip.bin";
  write_file(path, noise(3 * 8 * MiB + 5));  // 4 chunks
  struct Case {
    Json init_body;
    std::string id;          // as sent back in the query, decoded
    std::string query_id;    // as written in the request path
  };
  // The first answer gives the id as a number, which is carried on as text, and lists "x" and -1,
  // which are passed over while 0 and 1 still count. In the second, the id must be
  // percent-encoded, since a bare & or # would end the query value early.
  const Case cases[] = {
      {{{"uploadId", 12345}, {"uploadedChunks", {0, 1, "x", -1}}}, "12345", "12345"},
      {{{"uploadId", "a&b c/d#e"}, {"uploadedChunks", {0, 1}}}, "a&b c/d#e", "a%26b%20c%2Fd%23e"},
  };
  for (const Case& c : cases) {
    faults({{"init", {{{"status", 200}, {"body", c.init_body}}}}});
    clear_requests();
    std::vector<std::uint32_t> progress;
    auto r = api::run_upload(job(path, "skip.bin", true), [&](std::uint32_t p) { progress.push_back(p); });
    ASSERT_TRUE(r.ok()) << api::api_error_text(r.error());
    EXPECT_EQ(progress, (std::vector<std::uint32_t>{75, 100}));
    auto chunks = requests_to("/api/upload/chunk");
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0]["path"], "/api/upload/chunk?uploadId=" + c.query_id + "&chunkIndex=2");
    EXPECT_EQ(chunks[1]["path"], "/api/upload/chunk?uploadId=" + c.query_id + "&chunkIndex=3");
    EXPECT_EQ(r.value()["uploadId"], c.id);
    auto complete = requests_to("/api/upload/complete");
    ASSERT_EQ(complete.size(), 1u);
    EXPECT_EQ(complete[0]["body"], (Json{{"uploadId", c.id}}.dump()));
  }
}

TEST_F(UploadsTest, AnInitAnswerWithoutAnIdEndsTheUpload) {
  const auto path = dir_ / "noid.bin";
  write_file(path, noise(100));
  // A missing, null or empty id and a body that is not an object all come with status 200, so only
  // the content can stop the upload. Going on would send chunks that belong to no upload.
  for (const Json& body : {Json{{"uploadedChunks", Json::array()}}, Json{{"uploadId", nullptr}},
                           Json{{"uploadId", ""}}, Json::array()}) {
    faults({{"init", {{{"status", 200}, {"body", body}}}}});
    clear_requests();
    auto r = api::run_upload(job(path, "noid.bin", true), nullptr);
    ASSERT_FALSE(r.ok()) << body;
    EXPECT_TRUE(r.error().is_transport());
    EXPECT_EQ(r.error().text, api::kNoUploadIdText);
    EXPECT_TRUE(requests_to("/api/upload/chunk").empty());
  }
}

TEST_F(UploadsTest, ChunkAnswersDecideBetweenRetryEndAndRefresh) {
  const auto path = dir_ / "rules.bin";
  write_file(path, noise(8 * MiB + 10));  // 2 chunks
  struct Case {
    std::string name;
    Json chunk0;  // the double's answers to chunk 0, in order
    bool ok;
    // 0 when no HTTP status is expected: the upload succeeds, or it ends as an expired session.
    std::uint16_t status;
    std::size_t chunk0_requests;
    std::size_t refreshes;
  };
  // A chunk gets three attempts for 5xx answers and dropped connections, and the last answer is
  // the one reported, here 503 after 500 and 502. 413 and 409 are final at once. A 401 leads to
  // one refresh and one more send; a second 401 ends the upload without a third.
  const Case cases[] = {
      {"413 ends at once", {413}, false, 413, 1, 0},
      {"409 ends at once", {409}, false, 409, 1, 0},
      {"5xx three times", {500, 502, 503}, false, 503, 3, 0},
      {"5xx then done", {503, 503}, true, 0, 3, 0},
      {"dropped then done", {"drop", "drop"}, true, 0, 3, 0},
      {"401 refreshed then done", {401}, true, 0, 2, 1},
      {"401 after the refresh too", {401, 401}, false, 0, 2, 1},
  };
  for (const Case& c : cases) {
    faults({{"chunk", {{"0", c.chunk0}}}});
    clear_requests();
    auto r = api::run_upload(job(path, "rules-" + c.name, true), nullptr);
    ASSERT_EQ(r.ok(), c.ok) << c.name;
    if (!c.ok && c.status) {
      ASSERT_TRUE(r.error().is_http()) << c.name;
      EXPECT_EQ(r.error().status, c.status) << c.name;
    } else if (!c.ok) {
      EXPECT_TRUE(r.error().is_session_expired()) << c.name;
    }
    std::size_t chunk0 = 0;
    for (const auto& q : requests_to("/api/upload/chunk"))
      if (q["path"].get<std::string>().ends_with("chunkIndex=0")) ++chunk0;
    EXPECT_EQ(chunk0, c.chunk0_requests) << c.name;
    EXPECT_EQ(requests_to("/api/auth/refresh").size(), c.refreshes) << c.name;
  }
}

TEST_F(UploadsTest, ChunkRetriesWaitTwoThenFourSeconds) {
  client_ = make_client({}, {}, /*short_upload_waits=*/false);
  sign_in(*client_);
  const auto path = dir_ / "wait.bin";
  write_file(path, noise(1000));
  // Two failures force both waits before the third attempt: 2 s + 4 s gives the lower bound of 6
  // s. A file of 1000 bytes is a single chunk, so no other chunk adds to the time.
  faults({{"chunk", {{"0", {503, 503}}}}});
  const auto start = std::chrono::steady_clock::now();
  auto r = api::run_upload(job(path, "wait.bin", true), nullptr);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r.ok()) << api::api_error_text(r.error());
  EXPECT_GE(took, 6s);
  EXPECT_LT(took, 11s);  // not 4 then 8 s; room for a loaded machine
}

TEST_F(UploadsTest, CompletionIsRetriedWhileTheServiceAssemblesUnlessAssemblyFailed) {
  const auto path = dir_ / "done.bin";
  write_file(path, noise(1000));
  struct Case {
    std::string name;
    Json answers;
    bool ok;
    std::size_t requests;
  };
  const Json busy = {{"status", 409}, {"body", {{"error", "Файл ещё собирается"}}}};
  const Json broken = {{"status", 409}, {"body", {{"error", "Сборка завершилась ошибкой"}}}};
  Json thirty = Json::array();
  for (int i = 0; i < 30; ++i) thirty.push_back(busy);
  // The busy and broken answers are both 409 and differ only in their text. The client asks at
  // most thirty times and then returns the 409. A 409 without a text counts as still assembling,
  // so it is asked again and the second request succeeds.
  const Case cases[] = {
      {"busy twice, then done", {busy, busy}, true, 3},
      {"assembly failed", {broken}, false, 1},
      {"busy thirty times", thirty, false, 30},
      {"409 without a text", {{{"status", 409}}}, true, 2},
  };
  for (const Case& c : cases) {
    faults({{"complete", c.answers}});
    clear_requests();
    auto r = api::run_upload(job(path, "done-" + c.name, true), nullptr);
    ASSERT_EQ(r.ok(), c.ok) << c.name;
    if (!c.ok) {
      ASSERT_TRUE(r.error().is_http()) << c.name;
      EXPECT_EQ(r.error().status, 409) << c.name;
    }
    EXPECT_EQ(requests_to("/api/upload/complete").size(), c.requests) << c.name;
  }
}

// Peak resident memory in KiB since the last reset.
long peak_rss_kib() {
  // VmHWM is the kernel's high-water mark of resident memory. substr(6) skips the label, and stol
  // passes over the blanks and stops before the unit. -1 means no such line, which the test's
  // ASSERT_GT refuses.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
// On Linux, writing 5 here sets the peak back to the current resident size; without it a peak left
// by an earlier test could hide the growth.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

TEST_F(UploadsTest, AOneGibibyteSparseFileStreamsWithBoundedMemory) {
  const auto path = dir_ / "sparse.bin";
  { std::ofstream(path, std::ios::binary); }
  std::filesystem::resize_file(path, 1024 * MiB);
  reset_peak_rss();
  const long before = peak_rss_kib();
  ASSERT_GT(before, 0);
  std::vector<std::uint32_t> progress;
  auto r = api::run_upload(job(path, "sparse.bin", true), [&](std::uint32_t p) { progress.push_back(p); });
  // Read before the checks, so that the JSON they fetch does not count towards the upload's peak.
  const long after = peak_rss_kib();
  ASSERT_TRUE(r.ok()) << api::api_error_text(r.error());
  EXPECT_EQ(r.value()["size"], 1024 * MiB);
  EXPECT_EQ(uploads().back()["chunks"].size(), 128u);
  // Of 128 finished chunks only ten are reported: 12 chunks make 9 percent and stay silent, the
  // 13th makes 10.16, reported as 10. The seven-chunk uploads above report each chunk because
  // every step there is over ten points.
  EXPECT_EQ(progress, (std::vector<std::uint32_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  // One 8 MiB chunk buffer plus TLS and bookkeeping; the file itself is never held.
  EXPECT_LT(after - before, 48 * 1024) << "peak grew from " << before << " KiB to " << after << " KiB";
}

}  // namespace
}  // namespace zz::test
