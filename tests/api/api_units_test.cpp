// The client's pure rules: encoding, names, error texts, progress steps, trimming, waits,
// request-path checks, the multipart frame and answer parsing.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "api/downloads.h"
#include "api/token_refresh.h"
#include "api/uploads.h"
#include "api/url_encoding.h"
#include "model/json_nesting.h"

namespace zz::api {
namespace {

// Each row pairs raw input with its exact encoding, compared byte by byte. The percent sign is
// encoded like other reserved characters, so "%41" becomes "%2541": text that is already encoded
// gets encoded a second time, and callers must pass raw values. A space becomes "%20", not "+",
// and a literal "+" becomes "%2B".
TEST(UrlEncoding, KeepsOnlyUnreservedCharactersAndEncodesEveryOtherByteUpperCase) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Multi-byte UTF-8 characters are encoded one byte at a time, so the four-byte emoji gives four
  // escapes. The NUL row passes its length of 3 explicitly, because building a string from the
  // bare literal would stop at "a". The lone 0xFF shows that input need not be valid UTF-8.
  const Case cases[] = {
      {"", ""},
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"a b", "a%20b"},
      {"a&b=c#d?e/f+g", "a%26b%3Dc%23d%3Fe%2Ff%2Bg"},
      {"%41", "%2541"},
      {"\r\n", "%0D%0A"},
      {"Привет", "%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82"},
      {"😀", "%F0%9F%98%80"},
      {std::string("a\0b", 3), "a%00b"},
      {"\xff", "%FF"},
  };
  for (const Case& c : cases) EXPECT_EQ(url_encode_component(c.in), c.out) << c.in;
}

// Characters outside printable ASCII are dropped first and the rest is trimmed, so "ПК-7" leaves
// "-7" and a tab inside a word vanishes without a gap. If nothing remains, the fixed name is used.
TEST(DeviceName, KeepsPrintableAsciiTrimmedOrFallsBack) {
  struct Case {
    const char* in;  // nullptr: variable unset
    std::string out;
  };
  // Invalid UTF-8 rejects the whole name instead of just the bad bytes: "bad" followed by 0xFF
  // 0xFE gives the fallback although three usable letters are there. The valid two-byte letter in
  // " a\xc3\xa9 b " is merely removed, leaving "a b" after the trim.
  const Case cases[] = {
      {nullptr, "Windows PC"},
      {"", "Windows PC"},
      {"   ", "Windows PC"},
      {"ПК-7", "-7"},
      {"Компьютер", "Windows PC"},
      {"  my-box  ", "my-box"},
      {"tab\there", "tabhere"},
      {" a\xc3\xa9 b ", "a b"},
      {"bad\xff\xfe", "Windows PC"},     // not valid UTF-8
      {"over\xc0\xaflong", "Windows PC"},  // overlong encoding
      {"~!@#$%^&*()", "~!@#$%^&*()"},
  };
  for (const Case& c : cases) EXPECT_EQ(device_name_from_computer_name(c.in), c.out) << (c.in ? c.in : "(unset)");
}

TEST(ApiErrorText, GivesTheUserTextOfEachFailure) {
  struct Case {
    ApiError error;
    std::string text;
  };
  // A string under "error" is shown word for word, even when it is empty. If the body is null, is
  // an array, lacks that key or holds a non-string there, the text falls back to the status
  // number: {"error": 5} with 409 gives "Ошибка сервера (409)".
  const Case cases[] = {
      {ApiError::transport("Could not resolve host: x"), "Нет связи с сервером (Could not resolve host: x)"},
      {ApiError::http(500, {{"error", "x"}}), "x"},
      {ApiError::http(400, {{"error", ""}}), ""},
      {ApiError::http(404, nullptr), "Ошибка сервера (404)"},
      {ApiError::http(409, {{"error", 5}}), "Ошибка сервера (409)"},
      {ApiError::http(502, nlohmann::json::array({"error"})), "Ошибка сервера (502)"},
      {ApiError::http(413, {{"message", "too big"}}), "Ошибка сервера (413)"},
      {ApiError::session_expired(), "Сеанс истёк, войдите снова"},
      // This computer's disk or folder, never told as the connection.
      {local_file_error(ENOSPC), "Не удалось сохранить файл: нет места на диске"},
      {local_file_error(EDQUOT), "Не удалось сохранить файл: нет места на диске"},
      {local_file_error(EACCES), "Не удалось сохранить файл: нет доступа к папке"},
      {local_file_error(EROFS), "Не удалось сохранить файл: нет доступа к папке"},
      {local_file_error(EFBIG), "Не удалось сохранить файл: файл слишком велик для этого диска"},
      {local_file_error(EIO), "Не удалось сохранить файл: ошибка диска (сбой чтения или записи)"},
  };
  for (const Case& c : cases) EXPECT_EQ(api_error_text(c.error), c.text);
}

// Each failure a copy to disk can meet is told in Russian, as the others: the system's text
// ("Not a directory") is English. Errors without words of their own give their number.
TEST(ApiErrorText, EveryLocalFileReasonIsInTheUsersWords) {
  struct Case {
    int err;
    std::string reason;
  };
  // Several errno values may share one reason, so the text alone does not identify the error.
  // ENOTCONN stands for the errors without words of their own; its number is built from the macro
  // because errno values differ between platforms.
  const Case cases[] = {
      {ENOSPC, "нет места на диске"},
      {EACCES, "нет доступа к папке"},
      {EROFS, "нет доступа к папке"},
      {ENOTDIR, "на месте папки — файл с тем же именем"},
      {EISDIR, "на месте файла — папка с тем же именем"},
      {EEXIST, "файл с таким именем уже есть"},
      {ENAMETOOLONG, "слишком длинное имя файла"},
      {EINVAL, "недопустимое имя файла"},
      {ENOENT, "папка не найдена"},
      {ELOOP, "слишком много ссылок в пути к папке"},
      {EMLINK, "в папке слишком много файлов"},
      {EMFILE, "открыто слишком много файлов"},
      {ENFILE, "открыто слишком много файлов"},
      {EBUSY, "файл занят другой программой"},
      {ETXTBSY, "файл занят другой программой"},
      {EXDEV, "файл нельзя перенести на другой диск"},
      {ENOMEM, "не хватает памяти"},
      {EIO, "ошибка диска (сбой чтения или записи)"},
      {ENOTCONN, "ошибка диска (код " + std::to_string(ENOTCONN) + ")"},
  };
  for (const Case& c : cases) EXPECT_EQ(local_file_reason(c.err), c.reason) << c.err;
  // No errno at all reaches the user in English.
  for (int err = 0; err < 200; ++err) {
    // Searches for letters that isalpha accepts. In the default "C" locale these are just the
    // ASCII ones, so the bytes of Cyrillic UTF-8 text and the digits of a code pass. The cast to
    // unsigned char is required, since isalpha is undefined for negative char values other than
    // EOF.
    const std::string reason = local_file_reason(err);
    EXPECT_FALSE(std::ranges::any_of(reason, [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; }))
        << err << ": " << reason;
  }
}

// Every way a request can fail on its way to the service is told in the user's words, inside
// "Нет связи с сервером (…)": libcurl's own text is English ("Couldn't connect to server").
// Codes the program's requests cannot meet (other protocols) give their number.
TEST(ApiErrorText, EveryTransportFailureIsInTheUsersWords) {
  struct Case {
    CURLcode code;
    std::string reason;
  };
  // Codes are grouped by what the user can be told, so a new row should reuse an existing phrase
  // where the cause is the same. The last two rows pin the fallback form, where the numeric value
  // of the curl code appears in the text: CURLE_TFTP_NOTFOUND is 68.
  const Case cases[] = {
      {CURLE_COULDNT_CONNECT, "не удалось подключиться к серверу"},
      {CURLE_QUIC_CONNECT_ERROR, "не удалось подключиться к серверу"},
      {CURLE_COULDNT_RESOLVE_HOST, "не найден адрес сервера"},
      {CURLE_OPERATION_TIMEDOUT, "сервер не ответил вовремя"},
      {CURLE_SSL_CONNECT_ERROR, "не удалось установить защищённое соединение"},
      {CURLE_SSL_CIPHER, "не удалось установить защищённое соединение"},
      {CURLE_SSL_ENGINE_INITFAILED, "не удалось установить защищённое соединение"},
      {CURLE_SSL_CERTPROBLEM, "не удалось установить защищённое соединение"},
      {CURLE_SSL_CLIENTCERT, "не удалось установить защищённое соединение"},
      {CURLE_PEER_FAILED_VERIFICATION, "сертификат сервера не прошёл проверку"},
      {CURLE_SSL_ISSUER_ERROR, "сертификат сервера не прошёл проверку"},
      {CURLE_SSL_PINNEDPUBKEYNOTMATCH, "сертификат сервера не прошёл проверку"},
      {CURLE_SSL_INVALIDCERTSTATUS, "сертификат сервера не прошёл проверку"},
      {CURLE_SSL_CACERT_BADFILE, "не удалось прочитать сертификаты для проверки сервера"},
      {CURLE_SSL_CRL_BADFILE, "не удалось прочитать сертификаты для проверки сервера"},
      {CURLE_SEND_ERROR, "соединение прервано при отправке"},
      {CURLE_RECV_ERROR, "соединение прервано при получении ответа"},
      {CURLE_GOT_NOTHING, "сервер закрыл соединение, не ответив"},
      {CURLE_PARTIAL_FILE, "ответ сервера оборвался"},
      {CURLE_WEIRD_SERVER_REPLY, "непонятный ответ сервера"},
      {CURLE_HTTP2, "ошибка протокола HTTP"},
      {CURLE_HTTP2_STREAM, "ошибка протокола HTTP"},
      {CURLE_HTTP3, "ошибка протокола HTTP"},
      {CURLE_BAD_CONTENT_ENCODING, "ответ сервера повреждён"},
      {CURLE_FILESIZE_EXCEEDED, "ответ сервера слишком велик"},
      {CURLE_TOO_MANY_REDIRECTS, "слишком много перенаправлений"},
      {CURLE_UNSUPPORTED_PROTOCOL, "сервер перенаправил на недопустимый адрес"},
      {CURLE_URL_MALFORMAT, "некорректный адрес сервера"},
      {CURLE_COULDNT_RESOLVE_PROXY, "не найден адрес прокси-сервера"},
      {CURLE_PROXY, "ошибка прокси-сервера"},
      {CURLE_READ_ERROR, "не удалось прочитать отправляемые данные"},
      {CURLE_SEND_FAIL_REWIND, "не удалось отправить данные повторно"},
      {CURLE_WRITE_ERROR, "не удалось принять ответ сервера"},
      {CURLE_ABORTED_BY_CALLBACK, "запрос прерван"},
      {CURLE_AGAIN, "нет свободного соединения"},
      {CURLE_NO_CONNECTION_AVAILABLE, "нет свободного соединения"},
      {CURLE_OUT_OF_MEMORY, "не хватает памяти"},
      {CURLE_FAILED_INIT, "не удалось начать запрос"},
      {CURLE_TFTP_NOTFOUND, "ошибка соединения (код 68)"},
      {CURLE_UNRECOVERABLE_POLL, "ошибка соединения (код 99)"},
  };
  for (const Case& c : cases) EXPECT_EQ(transport_failure_reason(c.code), c.reason) << c.code;
  // No code at all reaches the user in English (the protocol's name aside).
  for (int code = 0; code < 128; ++code) {
    // The copy is mutable so that the one permitted Latin word can be cut out before the letter
    // check. A single occurrence is erased, so a text naming HTTP twice, or containing another
    // Latin word, fails. The loop passes plain integers, which also covers numbers without a row
    // in the table.
    std::string reason = transport_failure_reason(code);
    if (const auto at = reason.find("HTTP"); at != std::string::npos) reason.erase(at, 4);
    EXPECT_FALSE(std::ranges::any_of(reason, [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; }))
        << code << ": " << reason;
  }
}

// A failed action's notice: what failed, then why; a local file error says both itself.
TEST(ApiErrorText, FailureNoticeSaysWhatFailedOnce) {
  EXPECT_EQ(failure_notice("Не удалось скачать: ", ApiError::transport("reset")),
            "Не удалось скачать: Нет связи с сервером (reset)");
  // The caller's prefix is left out here: a local file error's text already opens with what
  // failed, and joining the two would say it twice.
  EXPECT_EQ(failure_notice("Не удалось скачать: ", local_file_error(ENOSPC)),
            "Не удалось сохранить файл: нет места на диске");
}

// Runs the progress rule over chunks 1..n and returns the percents reported.
std::vector<std::uint32_t> reports_for(int chunks) {
  // Plays the part of an upload loop: "last" starts at 0 and is handed to each call by reference,
  // so the rule remembers what it reported before. Calls that return nothing add nothing to the
  // list.
  std::vector<std::uint32_t> out;
  std::uint32_t last = 0;
  // The fraction counts chunks already finished, hence i + 1. On the final round both operands are
  // equal, so the fraction is exactly 1.0 and the closing 100 does not depend on float rounding.
  for (int i = 0; i < chunks; ++i)
    if (auto p = report_upload_progress(last, static_cast<float>(i + 1) / static_cast<float>(chunks)))
      out.push_back(*p);
  return out;
}

TEST(UploadProgress, ReportsWhenTheTensDigitRisesAndAlwaysAtTheEnd) {
  // With 25 chunks each one adds 4 percent: 4 and 8 keep the tens digit at 0, 12 is the first
  // report, 16 is silent, 20 is the next.
  EXPECT_EQ(reports_for(25), (std::vector<std::uint32_t>{12, 20, 32, 40, 52, 60, 72, 80, 92, 100}));
  // Percents are cut off, not rounded: 3 of 7 is 42.86 and reports 42, 6 of 7 is 85.71 and reports
  // 85. Each step here crosses into a new ten, so all seven chunks report.
  EXPECT_EQ(reports_for(7), (std::vector<std::uint32_t>{14, 28, 42, 57, 71, 85, 100}));
  EXPECT_EQ(reports_for(1), (std::vector<std::uint32_t>{100}));
  // 200 chunks: percents below 10 never show; one report per tens step.
  EXPECT_EQ(reports_for(200), (std::vector<std::uint32_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));

  // "last" is the percent reported before the call and "last_after" the one remembered afterwards;
  // the two differ just when something new is reported.
  struct Case {
    std::uint32_t last;
    float fraction;
    std::optional<std::uint32_t> reported;
    std::uint32_t last_after;
  };
  // A silent call must leave the remembered percent alone: 0.05 after 0 keeps 0, not 5. Negative
  // and NaN fractions report nothing. From 42, 0.49 stays in the forties and is silent, while 0.5
  // reaches the fifties. A huge fraction saturates at the largest 32-bit value, because converting
  // an out-of-range float to an integer is undefined.
  const Case cases[] = {
      {0, 0.05f, std::nullopt, 0},
      {0, -0.5f, std::nullopt, 0},
      {0, std::nanf(""), std::nullopt, 0},
      {42, 0.49f, std::nullopt, 42},
      {42, 0.5f, 50u, 50},
      {100, 1.0f, 100u, 100},  // 100 is reported even when it was the last report
      {0, 1e12f, std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::uint32_t>::max()},
  };
  for (const Case& c : cases) {
    // Works on a copy because the rule writes through its first argument and the table is const.
    std::uint32_t last = c.last;
    EXPECT_EQ(report_upload_progress(last, c.fraction), c.reported) << c.fraction;
    EXPECT_EQ(last, c.last_after) << c.fraction;
  }
}

// White space is judged by whole code points, not by single bytes, so multi-byte spaces are
// removed at the ends as well. Spaces inside the text stay, and input made of nothing but spaces
// becomes empty.
TEST(TokenTrim, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The literals are split on purpose: a hex escape takes as many hex digits as follow it, so
  // "\xA0abc" would be read as one oversized escape. Adjacent literals are joined only after
  // escapes are resolved.
  const Case cases[] = {
      {"  abc  ", "abc"},
      {"\t\r\nabc\v\f", "abc"},
      {"\xC2\xA0" "abc" "\xE3\x80\x80", "abc"},           // no-break space, ideographic space
      {"\xE2\x80\x83" "a b" "\xE2\x80\xA8", "a b"},        // em space, line separator
      {"\xE2\x80\x8B" "abc", "\xE2\x80\x8B" "abc"},        // zero-width space is not white space
      {"   ", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.in), c.out);
}

// Integers from 0 up are held between 250 and 1500 ms: 100 rises to 250, 5000 drops to 1500 and
// 600 passes unchanged. Anything else gives the default of 750.
TEST(RefreshRetryWait, ClampsNonNegativeIntegersAndDefaultsOtherwise) {
  struct Case {
    const char* body;
    long long ms;
  };
  // A negative number takes the default and is not raised to the minimum, so -5 gives 750 while 0
  // gives 250. The JSON parser stores 300.0 and 3e2 as floating point, so they do not count as
  // integers despite their whole value. A body of null is accepted too and waits the default.
  const Case cases[] = {
      {R"({"retryAfterMs":100})", 250},   {R"({"retryAfterMs":5000})", 1500}, {R"({"retryAfterMs":600})", 600},
      {R"({"retryAfterMs":-5})", 750},    {R"({"retryAfterMs":300.0})", 750}, {R"({"retryAfterMs":3e2})", 750},
      {R"({"retryAfterMs":"300"})", 750}, {R"({})", 750},                     {"null", 750},
      {R"({"retryAfterMs":0})", 250},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refresh_retry_wait(nlohmann::json::parse(c.body)).count(), c.ms) << c.body;
}

// An empty id encodes to an empty string, so a path built from it silently loses a segment. The
// check catches that in the finished path, which spares each caller its own test for empty ids.
TEST(RequestPath, RefusesEmptySegmentsAndMalformedPathsBeforeSending) {
  struct Case {
    std::string path;
    bool ok;
  };
  // Only the part before the question mark is checked for segments, so "q=" and "q=.." pass. A dot
  // segment is refused only when it is the whole segment: ".x" and "a..b" are ordinary names. The
  // leading slash is mandatory, and spaces or line breaks are refused because they would split the
  // request line.
  const Case cases[] = {
      {"/chats", true},
      {"/chats/" + url_encode_component("abc") + "/info", true},
      {"/search?q=" + url_encode_component(""), true},   // an empty query value is fine
      {"/chats/" + url_encode_component(""), false},     // would reach the collection route
      {"/chats/" + url_encode_component("") + "/info", false},
      {"/chats//messages?around=1", false},
      {"chats", false},
      {"", false},
      {"/a b", false},
      {"/a\r\nX-Evil: 1", false},
      // Dot segments: the HTTP library resolves them into another route.
      {"/users/sessions/.", false},
      {"/users/sessions/..", false},
      {"/chats/../info", false},
      {"/chats/./participants", false},
      {"/chats/.x/info", true},
      {"/files/a..b", true},
      {"/search?q=..", true},
  };
  // The check returns a value when it objects and an empty optional when the path is fine, hence
  // the negation.
  for (const Case& c : cases) EXPECT_EQ(!check_request_path(c.path).has_value(), c.ok) << c.path;
}

// The frame is the text sent before and after the file's bytes, so the file itself need not be
// copied into it. The quote, CR and LF in the name each turn into one underscore; left in place,
// they would close the quoted filename or start a new header line.
TEST(MultipartFrame, WrapsTheFileInOnePartWithTheNameSanitised) {
  auto f = multipart_frame("----DuvuvuraZazi0123", "file", "a\"b\r\nc.txt", "text/plain");
  // The delimiter line is two dashes plus the boundary, which is why six dashes appear where the
  // argument has four. The empty line at the end separates the part's headers from the file's
  // bytes.
  EXPECT_EQ(f.head,
            "------DuvuvuraZazi0123\r\n"
            "Content-Disposition: form-data; name=\"file\"; filename=\"a_b__c.txt\"\r\n"
            "Content-Type: text/plain\r\n\r\n");
  // The leading line break belongs to the delimiter and not to the file, and the two dashes after
  // the boundary mark the end of the body.
  EXPECT_EQ(f.tail, "\r\n------DuvuvuraZazi0123--\r\n");
}

// Bad input yields null instead of an exception, so a caller cannot tell an unparsable answer from
// a literal null.
TEST(AnswerBody, ReadsJsonOrNull) {
  struct Case {
    std::string text;
    nlohmann::json value;
  };
  // The whole text must be one JSON value: trailing white space is accepted, but the "x" after a
  // complete object turns the result into null. Nesting at exactly the limit still parses and one
  // level more gives null. Brackets inside a string are not nesting, so the last row passes with
  // 20000 of them.
  const Case cases[] = {
      {"", nullptr},
      {"  ", nullptr},
      {"<html></html>", nullptr},
      {"{\"a\":1} x", nullptr},
      {"{\"a\":1}  \n", {{"a", 1}}},
      {"[1,2]", {1, 2}},
      {"\"s\"", "s"},
      // Nesting is bounded: no answer of the service comes near it, and one that passes it would
      // exhaust a worker's stack in whatever walks it.
      {std::string(zz::model::kJsonNestingLimit, '[') + std::string(zz::model::kJsonNestingLimit, ']'),
       nlohmann::json::parse(std::string(zz::model::kJsonNestingLimit, '[') + std::string(zz::model::kJsonNestingLimit, ']'))},
      {std::string(zz::model::kJsonNestingLimit + 1, '[') + std::string(zz::model::kJsonNestingLimit + 1, ']'), nullptr},
      {std::string(20000, '[') + std::string(20000, ']'), nullptr},
      {"[\"" + std::string(20000, '[') + "\"]", nlohmann::json::array({std::string(20000, '[')})},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_answer_body(c.text), c.value) << c.text;
}

// Byte order puts capitals before small letters, so "Z" precedes "chunkSize" although it was added
// later, and nested objects are sorted too. Cyrillic stays as raw UTF-8 and is not escaped. The
// library's serialiser throws on invalid UTF-8 by default, so the last check needs a more lenient
// mode.
TEST(JsonBody, IsCompactWithKeysInByteOrder) {
  nlohmann::json body = {{"uploadId", "u"}, {"chunkSize", 8388608}, {"fileSize", 3}, {"fileName", "Файл"},
                         {"Z", 1}, {"totalChunks", 1}, {"nested", {{"b", 1}, {"a", 2}}}};
  EXPECT_EQ(json_body_text(body),
            R"({"Z":1,"chunkSize":8388608,"fileName":"Файл","fileSize":3,"nested":{"a":2,"b":1},"totalChunks":1,"uploadId":"u"})");
  // Invalid UTF-8 in a value does not abort the request.
  EXPECT_FALSE(json_body_text(nlohmann::json{{"k", std::string("\xff")}}).empty());
}

// Only the last extension of the file name is replaced: "a.b.c" becomes "a.b.part". A name without
// one gets ".part" appended, and a dot in a folder name, as in "/d.x/file", does not count as an
// extension.
TEST(PartPath, ReplacesTheExtensionWithPart) {
  struct Case {
    std::string target;
    std::string part;
  };
  const Case cases[] = {
      {"/d/report.pdf", "/d/report.part"},
      {"/d/a.b.c", "/d/a.b.part"},
      {"/d/noext", "/d/noext.part"},
      {"/d.x/file", "/d.x/file.part"},
  };
  for (const Case& c : cases) EXPECT_EQ(part_path_for(c.target).string(), c.part);
}

}  // namespace
}  // namespace zz::api
