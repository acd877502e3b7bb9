// Version order and the judgement of a release manifest, without the network.

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "updater/update_check.h"
#include "updater/update_install.h"
#include "updater/version.h"

namespace zz::test {
namespace {

using namespace zz::updater;
using Json = nlohmann::json;
using Numbers = std::vector<std::uint64_t>;

// Feeds literal inputs to the updater's decision functions and compares whole results: version
// parsing and order, the verdict on a manifest, the download limit and the names of the files
// beside the program. Each test walks a table of rows in one loop, so a new rule is usually one
// more row. The manifest tests build JSON with manifest() and build(), turn it into text with
// dump() and pass it on with kHost, so the evaluator starts from raw text just as it would with a
// server's answer.
struct ParseCase {
  const char* text;
  Numbers numbers;
};

// A piece that is not a number becomes 0 and keeps its place, so later numbers do not shift:
// "1.x.3" gives {1, 0, 3}. The signs '-' and '+' separate pieces as the dot does, which is why
// "1.-2" gives an empty middle piece and {1, 0, 2}. Leading small "v" letters are dropped, but a
// capital one spoils the first piece: "V1.2" gives {0, 2}.
TEST(ParseVersion, TextsGiveUpToThreeNumbers) {
  const ParseCase cases[] = {
      {"0.7.0", {0, 7, 0}},
      {"v1.2.3-beta", {1, 2, 3}},
      {"1.2", {1, 2}},
      {"2.0.0+5", {2, 0, 0}},
      {"1.x.3", {1, 0, 3}},
      {"V1.2", {0, 2}},
      {"vv1.2", {1, 2}},
      {"  \t0.8.0\n", {0, 8, 0}},
      {"\xC2\xA0" "1.0\xE2\x80\x83", {1, 0}},  // no-break and em spaces around it
      {"0.7.0.1", {0, 7, 0}},
      {"1..2", {1, 0, 2}},
      {"1.2.", {1, 2, 0}},
      {"", {0}},
      {"18446744073709551615.1", {18446744073709551615ull, 1}},
      {"18446744073709551616.1", {0, 1}},  // one more than fits
      {"+1", {0, 1}},
      {"1.-2", {1, 0, 2}},
      {"１.2", {0, 2}},  // a full-width digit is not an ASCII digit
  };
  // The length of the list is compared too. "1.2" must stay two numbers long and not be padded to
  // {1, 2, 0}, because the order of versions depends on it.
  for (const ParseCase& c : cases) EXPECT_EQ(parse_version(c.text), c.numbers) << '"' << c.text << '"';
}

struct OrderCase {
  const char* candidate;
  const char* current;
  bool newer;
};

TEST(ParseVersion, NewerMeansGreaterNumbersOrALongerListWithTheSamePrefix) {
  const OrderCase cases[] = {
      {"0.7.1", "0.7.0", true},
      {"0.8", "0.7.0", true},
      {"0.7", "0.7.0", false},
      {"0.7.0", "0.7.0", false},
      {"v0.7.0", "0.7.0", false},
      {"0.7.0.1", "0.7.0", false},  // the fourth number never counts
      {"0.10.0", "0.9.0", true},    // numbers, not text
      {"0.6.9", "0.7.0", false},
      {"1", "0.99.99", true},
      {"0.7.0-rc1", "0.7.0", false},
      {"18446744073709551615", "1", true},  // compared unsigned
      {"0.7.0.0", "0.7", true},
  };
  for (const OrderCase& c : cases)
    EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
  // With one argument the candidate is compared with the running version. This expectation holds
  // only while kRunningVersion is below 0.8.0, so raising it that far means raising the number
  // here as well.
  EXPECT_TRUE(is_newer_version("0.8.0"));
  EXPECT_FALSE(is_newer_version(kRunningVersion));
}

// The port is part of the host on purpose: it lets the rows tell "svc.test:8443", which is
// accepted, from a bare "svc.test", which is refused.
const std::string kHost = "svc.test:8443";
// Exactly 64 characters, so substr(1) makes a digest of 63 and an appended "0" one of 65, the two
// lengths just outside the accepted one.
const std::string kSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// nlohmann::json reads a braced list as an object when each element is a pair that starts with a
// string, so these nested braces become keys and values. Rows that need a key left out build their
// Json by hand instead.
Json manifest(Json x64) { return Json{{"version", "0.8.0"}, {"notes", "Что нового"}, {"x64", std::move(x64)}}; }
Json build(const std::string& url, const std::string& sha = kSha) { return Json{{"url", url}, {"sha256", sha}}; }

struct ManifestCase {
  const char* name;
  std::string body;
  UpdateCheckOutcome::Kind kind;
  std::string text;  // Failed
};

// The version is judged before the build: without "x64", version 0.7.0 is simply up to date, while
// 0.8.0 fails. Valid JSON without a usable version, such as an array or a numeric version, also
// counts as up to date. The "damaged" text is kept for bodies that do not parse as one complete
// JSON value.
TEST(ReleaseManifest, EachOutcomeAndItsText) {
  using K = UpdateCheckOutcome::Kind;
  const std::string host_text = "адрес обновления не на " + kHost;
  const ManifestCase cases[] = {
      {"newer", manifest(build("/public/windows/files/z")).dump(), K::Offer, ""},
      {"equal version, even without a build", Json{{"version", "0.7.0"}}.dump(), K::UpToDate, ""},
      {"older version", Json{{"version", "0.6.9"}, {"x64", build("/z")}}.dump(), K::UpToDate, ""},
      {"four numbers", Json{{"version", "0.7.0.1"}, {"x64", build("/z")}}.dump(), K::UpToDate, ""},
      {"version is a number", Json{{"version", 8}, {"x64", build("/z")}}.dump(), K::UpToDate, ""},
      {"no version", Json{{"x64", build("/z")}}.dump(), K::UpToDate, ""},
      {"an array", "[1, 2]", K::UpToDate, ""},
      {"a string", "\"0.8.0\"", K::UpToDate, ""},
      {"cut off", "{\"version\": \"0.8.0\", \"x64\": {", K::Failed, "описание обновления повреждено"},
      {"trailing text", manifest(build("/z")).dump() + " x", K::Failed, "описание обновления повреждено"},
      {"two values", manifest(build("/z")).dump() + " {}", K::Failed, "описание обновления повреждено"},
      {"empty body", "", K::Failed, "описание обновления повреждено"},
      {"trailing white space only", manifest(build("/z")).dump() + " \r\n\t", K::Offer, ""},
      {"no x64", Json{{"version", "0.8.0"}}.dump(), K::Failed, "нет сборки для этой разрядности"},
      {"x64 not an object", Json{{"version", "0.8.0"}, {"x64", "/z"}}.dump(), K::Failed,
       "описание обновления неполное"},
      {"no url", manifest(Json{{"sha256", kSha}}).dump(), K::Failed, "описание обновления неполное"},
      {"url not a string", manifest(Json{{"url", 5}, {"sha256", kSha}}).dump(), K::Failed,
       "описание обновления неполное"},
      {"sha256 of 63", manifest(build("/z", kSha.substr(1))).dump(), K::Failed, "описание обновления неполное"},
      {"sha256 of 65", manifest(build("/z", kSha + "0")).dump(), K::Failed, "описание обновления неполное"},
      {"no sha256", manifest(Json{{"url", "/z"}}).dump(), K::Failed, "описание обновления неполное"},
      {"url only blanks", manifest(build("  ")).dump(), K::Failed, "неверный адрес обновления"},
      {"data url", manifest(build("data:application/octet-stream;base64,AA==")).dump(), K::Failed,
       "неверный адрес обновления"},
      {"file url", manifest(build("file:///tmp/zazi")).dump(), K::Failed, "неверный адрес обновления"},
      {"plain http to our host", manifest(build("http://" + kHost + "/z")).dump(), K::Failed, host_text},
      {"another host", manifest(build("https://cdn.example/z")).dump(), K::Failed, host_text},
      {"a host that begins with ours", manifest(build("https://" + kHost + ".evil.example/z")).dump(), K::Failed,
       host_text},
      {"our host without the port", manifest(build("https://svc.test/z")).dump(), K::Failed, host_text},
      {"user info before another host", manifest(build("https://" + kHost + "@evil.example/z")).dump(), K::Failed,
       host_text},
      {"our host, absolute", manifest(build("https://" + kHost + "/downloads/app")).dump(), K::Offer, ""},
      {"our host in other letter case", manifest(build("https://SVC.Test:8443/downloads/app")).dump(), K::Offer, ""},
  };
  for (const ManifestCase& c : cases) {
    const UpdateCheckOutcome o = evaluate_release_manifest(c.body, kHost);
    EXPECT_EQ(o.kind, c.kind) << c.name << ": " << o.text;
    // Many rows share the kind Failed, so the text is what shows which check refused the manifest.
    EXPECT_EQ(o.text, c.text) << c.name;
    EXPECT_FALSE(o.manual) << c.name;
  }
}

struct OfferCase {
  const char* name;
  Json manifest;
  UpdateOffer offer;
};

// The address is trimmed first. A path starting with "/" is then put on the host, and a bare name
// goes under "/uploads/". A size that is not a whole number of zero or more becomes 0, for which
// update_download_limit falls back to its fixed limit. The version keeps its spelling, "v"
// included.
TEST(ReleaseManifest, TheOfferCarriesAbsoluteAddressLoweredDigestNotesAndSize) {
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  const OfferCase cases[] = {
      {"path on the host, upper-case digest, size",
       Json{{"version", "v0.8.0"}, {"notes", "Новое"}, {"x64", {{"url", " /downloads/app.exe "}, {"sha256", upper}, {"size", 5000000}}}},
       {"v0.8.0", "Новое", "https://" + kHost + "/downloads/app.exe", kSha, 5000000}},
      {"bare file name goes under uploads, no notes, negative size",
       Json{{"version", "0.8.0"}, {"x64", {{"url", "zazi.bin"}, {"sha256", kSha}, {"size", -5}}}},
       {"0.8.0", "", "https://" + kHost + "/uploads/zazi.bin", kSha, 0}},
      {"fractional size, notes not a string, extra keys",
       Json{{"version", "0.8.0"}, {"notes", 7}, {"arm64", {}}, {"x64", {{"url", "/z"}, {"sha256", kSha}, {"size", 12.5}}}},
       {"0.8.0", "", "https://" + kHost + "/z", kSha, 0}},
      {"size as text",
       Json{{"version", "0.8.0"}, {"x64", {{"url", "/z"}, {"sha256", kSha}, {"size", "100"}}}},
       {"0.8.0", "", "https://" + kHost + "/z", kSha, 0}},
      {"digest with other letters is kept lowered, not judged",
       Json{{"version", "0.8.0"}, {"x64", {{"url", "/z"}, {"sha256", std::string(64, 'Z')}}}},
       {"0.8.0", "", "https://" + kHost + "/z", std::string(64, 'z'), 0}},
  };
  for (const OfferCase& c : cases) {
    const UpdateCheckOutcome o = evaluate_release_manifest(c.manifest.dump(), kHost);
    // The offer means nothing for another kind, so a wrong kind ends the test here instead of
    // comparing empty fields.
    ASSERT_EQ(o.kind, UpdateCheckOutcome::Kind::Offer) << c.name << ": " << o.text;
    EXPECT_EQ(o.offer, c.offer) << c.name << ": " << o.offer.url << " " << o.offer.sha256 << " " << o.offer.size;
  }
}

struct LimitCase {
  std::uint64_t size;
  std::uint64_t limit;
};

// A known size gets 1024 bytes of slack: 5000000 gives 5001024. Size 0 means unknown and gives 100
// * 1024 * 1024 = 104857600. UINT64_MAX - 1024 is the largest size whose sum still fits.
TEST(UpdateDownloadLimit, SizePlusSlackOrOneHundredMebibytes) {
  const LimitCase cases[] = {
      {5000000, 5001024},
      {0, 104857600},
      {1, 1025},
      {UINT64_MAX - 1024, UINT64_MAX},
      {UINT64_MAX, UINT64_MAX},  // no wrap round to a tiny limit
  };
  for (const LimitCase& c : cases) EXPECT_EQ(update_download_limit(c.size), c.limit) << c.size;
}

struct SiblingCase {
  const char* program;
  const char* fresh;
  const char* old;
};

// The extension is replaced, not extended: "Zazi.AppImage" becomes "Zazi.exe.new", and a name
// without an extension gains ".exe.new". The folder stays the same in each row.
TEST(UpdateFiles, NewAndOldFilesLieBesideTheProgram) {
  const SiblingCase cases[] = {
      {"/opt/zazi/app.exe", "/opt/zazi/app.exe.new", "/opt/zazi/app.exe.old"},
      {"/opt/zazi/duvuvura-zazi", "/opt/zazi/duvuvura-zazi.exe.new", "/opt/zazi/duvuvura-zazi.exe.old"},
      {"/home/u/Zazi.AppImage", "/home/u/Zazi.exe.new", "/home/u/Zazi.exe.old"},
  };
  for (const SiblingCase& c : cases) {
    EXPECT_EQ(new_program_path(c.program), c.fresh);
    EXPECT_EQ(old_program_path(c.program), c.old);
  }
}

}  // namespace
}  // namespace zz::test
