// Bounded downloads against the double: the size limit in memory and on disk, the ".part"
// file and the atomic move, statuses, the token's rules, and failures with their texts.

#include <gtest/gtest.h>

#include "api/downloads.h"
#include "api/url_encoding.h"
#include "api_fixture.h"
#include "temp_files.h"

namespace zz::test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Adds a scratch folder and access to the double's log of file requests, which has its own control
// routes beside those for the request log in the base fixture. GoogleTest builds a new fixture
// object for each test, so neither is carried over between tests.
class DownloadsTest : public ApiTest {
 protected:
  Json file_requests() { return control_get("/__control/file-requests"); }
  void clear_file_requests() { double_->control("/__control/clear-file-requests"); }
  TempDir dir_;
};

// One table drives both the in-memory and the on-disk test, so the two variants are held to the
// same limit. The number at the end of the path is the length of the body offered.
struct LimitCase {
  std::string path;
  std::uint64_t limit;
  bool ok;
  std::size_t size;  // when ok
};

// The stream rows announce no length, so the limit can be enforced only by counting bytes as they
// arrive. A limit of 0 is a real limit, not "unlimited": an empty body is accepted and a single
// byte is refused.
const LimitCase kLimitCases[] = {
    {"/files/bytes/10", 10, true, 10},
    {"/files/bytes/11", 10, false, 0},
    {"/files/stream/10", 10, true, 10},     // no Content-Length
    {"/files/stream/11", 10, false, 0},
    {"/files/bytes/0", 0, true, 0},
    {"/files/bytes/1", 0, false, 0},
    {"/files/bytes/300000", 300000, true, 300000},
    {"/files/stream/209715200", 1048576, false, 0},  // 200 MiB offered, refused after limit + 1
};

TEST_F(DownloadsTest, InMemoryReadsAcceptExactlyTheLimitAndRefuseOneByteMore) {
  for (const LimitCase& c : kLimitCases) {
    const auto start = std::chrono::steady_clock::now();
    auto r = api::http_get_bytes(*client_, url(c.path), false, c.limit, std::nullopt);
    // The time bound matters for the 200 MiB stream, which has to be dropped soon after the limit
    // is passed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.path;
    // Must be fatal: the branches below read either the value or the error, and only one of them
    // exists.
    ASSERT_EQ(r.ok(), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(r.value().status, 200);
      EXPECT_EQ(r.value().bytes, pattern(c.size)) << c.path;
    } else {
      // Exceeding the limit is reported as a transport error, so the user's text carries the
      // connection wording around the reason.
      EXPECT_TRUE(r.error().is_transport());
      EXPECT_EQ(r.error().text, api::kTooLargeText);
      EXPECT_EQ(api::api_error_text(r.error()), "Нет связи с сервером (файл слишком большой)");
    }
  }
}

TEST_F(DownloadsTest, FileDownloadsKeepTheLimitAndLeaveNoPartFileWhenRefused) {
  int n = 0;
  for (const LimitCase& c : kLimitCases) {
    // A new name for each case keeps one case's files from affecting the next.
    const auto target = dir_ / ("t" + std::to_string(n++) + ".bin");
    // The earlier content makes both outcomes visible: it must be gone after success and intact
    // after a refusal.
    write_file(target, "old");
    auto r = api::http_download_to_file(*client_, url(c.path), false, target, c.limit, std::nullopt);
    ASSERT_EQ(r.ok(), c.ok) << c.path;
    EXPECT_FALSE(std::filesystem::exists(api::part_path_for(target))) << c.path;
    if (c.ok) {
      EXPECT_FALSE(r.value().unauthorized);
      EXPECT_EQ(r.value().bytes_written, c.size);
      EXPECT_EQ(read_file(target), pattern(c.size)) << c.path;
    } else {
      EXPECT_EQ(r.error().text, api::kTooLargeText) << c.path;
      EXPECT_EQ(read_file(target), "old") << c.path;  // the target is replaced only when complete
    }
  }
}

TEST_F(DownloadsTest, RefusedStatusesTouchNoFileAndComeBackAsTheOperationsSay) {
  struct Case {
    std::string path;
    bool unauthorized;    // file variant: the unauthorized outcome
    std::uint16_t http;   // file variant: Http status otherwise
  };
  // The client holds a valid token and the call below passes it, but with sending switched off the
  // protected route still answers 401. That 401 therefore comes from the flag, not from a missing
  // session.
  sign_in(*client_);
  const Case cases[] = {
      {"/files/status/404", false, 404},
      {"/files/status/500", false, 500},
      {"/files/status/403", false, 403},
      {"/files/protected/10", true, 0},  // no token sent
  };
  for (const Case& c : cases) {
    const auto target = dir_ / "r.dat";
    // Target and part file both exist beforehand, so the test notices if a refused status
    // truncates, overwrites or deletes either. The status has to be judged before the part file is
    // opened.
    const auto part = api::part_path_for(target);
    write_file(target, "target");
    write_file(part, "part");

    auto r = api::http_download_to_file(*client_, url(c.path), false, target, 1000, api::current_access_token(*client_));
    // A 401 from the service's own host is a successful result with a flag set, which callers must
    // check before using the file. Other refused statuses are Http errors.
    if (c.unauthorized) {
      ASSERT_TRUE(r.ok()) << c.path;
      EXPECT_TRUE(r.value().unauthorized);
    } else {
      ASSERT_FALSE(r.ok()) << c.path;
      ASSERT_TRUE(r.error().is_http());
      EXPECT_EQ(r.error().status, c.http);
      // The refused answer's body is not kept, so the user's text for it can give only the status
      // number.
      EXPECT_TRUE(r.error().body.is_null());
    }
    EXPECT_EQ(read_file(target), "target") << c.path;
    EXPECT_EQ(read_file(part), "part") << c.path;

    // In memory, a refused status is an answer without a body, not an error.
    auto bytes = api::http_get_bytes(*client_, url(c.path), false, 1000, std::nullopt);
    // The in-memory variant has no unauthorized flag: callers must look at the status themselves,
    // as ok() is true even for 401 and 500.
    ASSERT_TRUE(bytes.ok()) << c.path;
    EXPECT_EQ(bytes.value().status, c.unauthorized ? 401 : c.http);
    EXPECT_TRUE(bytes.value().bytes.empty());
  }
}

TEST_F(DownloadsTest, TheTokenGoesOnlyOverHttpsToTheServiceHostAndOnlyWhenAsked) {
  sign_in(*client_);
  const std::string token = *current_access_token(*client_);
  struct Case {
    std::string name;
    std::string url;
    bool send_token;
    std::string arrives_at_host;
    bool carries_token;
  };
  const std::string own = double_->host();
  // The same server and port under its second name. The client compares host names, so this counts
  // as foreign although the same process answers.
  const std::string other = "localhost:" + std::to_string(double_->port());
  const Case cases[] = {
      {"service host, asked", url("/files/bytes/5"), true, own, true},
      {"service host, not asked", url("/files/bytes/5"), false, own, false},
      {"another host, asked", other_host_url("/files/bytes/5"), true, other, false},
      {"redirect within the host", url("/files/redirect?to=" + api::url_encode_component("/files/bytes/5")), true, own,
       true},
      {"redirect to another host",
       url("/files/redirect?to=" + api::url_encode_component(other_host_url("/files/bytes/5"))), true, other, false},
  };
  for (const Case& c : cases) {
    // Empties the log so that its last entry belongs to this case.
    clear_file_requests();
    auto r = api::http_get_bytes(*client_, c.url, c.send_token, 100, token);
    ASSERT_TRUE(r.ok()) << c.name << ": " << api::api_error_text(r.error());
    EXPECT_EQ(r.value().bytes, pattern(5)) << c.name;
    const Json log = file_requests();
    ASSERT_FALSE(log.empty()) << c.name;
    // After a redirect the last entry is the request that reached the final address, which is
    // where the token must be present or absent.
    const Json& last = log.back()["headers"];
    EXPECT_EQ(last["host"], c.arrives_at_host) << c.name;
    EXPECT_EQ(last.contains("authorization"), c.carries_token) << c.name;
    if (c.carries_token) {
      EXPECT_EQ(last["authorization"], "Bearer " + token) << c.name;
    }
    EXPECT_EQ(last["accept"], "*/*") << c.name;
    // The headers that identify the client and device stay out of file requests, even those to the
    // service's own host.
    EXPECT_FALSE(last.contains("x-client")) << c.name;
    EXPECT_FALSE(last.contains("x-device-name")) << c.name;
    EXPECT_EQ(last["user-agent"], "DUVUVURA WINDOWS ZAZI") << c.name;
  }

  // A protected file with the token downloads; a 401 from another host is that host's refusal
  // (an Http error), never the unauthorized outcome that would end the session.
  const auto target = dir_ / "p.bin";
  auto mine = api::http_download_to_file(*client_, url("/files/protected/64"), true, target, 100, token);
  ASSERT_TRUE(mine.ok()) << api::api_error_text(mine.error());
  EXPECT_EQ(read_file(target), pattern(64));
  auto foreign = api::http_download_to_file(*client_, other_host_url("/files/protected/64"), true, target, 100, token);
  ASSERT_FALSE(foreign.ok());
  ASSERT_TRUE(foreign.error().is_http());
  EXPECT_EQ(foreign.error().status, 401);
  // The first request goes to the service's host, but the 401 comes from the host it redirects to.
  // The outcome has to follow the final address, not the one asked for.
  auto redirected = api::http_download_to_file(
      *client_, url("/files/redirect?to=" + api::url_encode_component(other_host_url("/files/protected/64"))), true,
      target, 100, token);
  ASSERT_FALSE(redirected.ok());
  EXPECT_EQ(redirected.error().status, 401);
}

TEST_F(DownloadsTest, ACompleteDownloadReplacesTheTargetAtOnce) {
  const auto target = dir_ / "report.pdf";
  write_file(target, "previous version");
  // The old part file must be started over, not appended to; otherwise the byte count or the
  // content below would differ from the 4096 bytes served.
  write_file(dir_ / "report.part", "stale leftovers of an earlier try, longer than the new body");
  auto r = api::http_download_to_file(*client_, url("/files/bytes/4096"), false, target, 1 << 20, std::nullopt);
  ASSERT_TRUE(r.ok()) << api::api_error_text(r.error());
  EXPECT_EQ(r.value().bytes_written, 4096u);
  EXPECT_EQ(read_file(target), pattern(4096));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "report.part"));
}

TEST_F(DownloadsTest, BrokenStalledAndUnreachableDownloadsAreTransportFailures) {
  api::AgentSettings quick;
  // Shortened so that the stalled body gives up well inside the 3 second bound below.
  quick.read_timeout = 700ms;
  auto client = make_client(quick);
  struct Case {
    std::string name;
    std::string url;
    // True once body bytes have begun to arrive, since the part file is then open and stays on
    // disk after the break. Failures before a body leave none. This differs from passing the size
    // limit, where the part file is removed.
    bool part_left;
    std::string text;  // in the user's words, as every failure on the way
  };
  const Case cases[] = {
      {"connection broken mid-body", url("/files/break/5000"), true, "ответ сервера оборвался"},
      {"body stalls", url("/files/stall"), true, "сервер не ответил вовремя"},
      {"nothing listens", "https://127.0.0.1:" + std::to_string(closed_port()) + "/files/bytes/5", false,
       "не удалось подключиться к серверу"},
      {"plain http refused for a redirect",
       url("/files/redirect?to=" + api::url_encode_component("http://" + double_->host() + "/files/bytes/5")), false,
       "сервер перенаправил на недопустимый адрес"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const auto target = dir_ / ("b" + std::to_string(n++) + ".bin");
    const auto start = std::chrono::steady_clock::now();
    auto r = api::http_download_to_file(*client, c.url, false, target, 1 << 20, std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << c.name;
    ASSERT_FALSE(r.ok()) << c.name;
    ASSERT_TRUE(r.error().is_transport()) << c.name;
    EXPECT_EQ(api::api_error_text(r.error()), "Нет связи с сервером (" + c.text + ")") << c.name;
    EXPECT_EQ(std::filesystem::exists(api::part_path_for(target)), c.part_left) << c.name;
    EXPECT_FALSE(std::filesystem::exists(target)) << c.name;

    // The in-memory variant must fail in the same way, though it has no file to leave behind.
    auto bytes = api::http_get_bytes(*client, c.url, false, 1 << 20, std::nullopt);
    ASSERT_FALSE(bytes.ok()) << c.name;
    EXPECT_TRUE(bytes.error().is_transport()) << c.name;
  }
}

// A folder that cannot take the file is this computer's failure, told in the user's words,
// never as a lost connection.
TEST_F(DownloadsTest, AFolderThatCannotTakeThePartFileIsToldAsThisComputersFailure) {
  // The folder is never created, and the download does not create it either, so opening the part
  // file fails and the text is the one for ENOENT.
  const auto target = dir_ / "missing-folder" / "x.bin";
  auto r = api::http_download_to_file(*client_, url("/files/bytes/10"), false, target, 100, std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().is_local_file());
  EXPECT_EQ(api::api_error_text(r.error()), "Не удалось сохранить файл: папка не найдена");
}

}  // namespace
}  // namespace zz::test
