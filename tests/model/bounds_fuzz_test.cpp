// Input that once hurt the program, kept as regression inputs of the fuzzing that found it,
// with the random runs around each (this file also runs in the sanitizer build): the JSON
// nesting bound that comes before any reader walks an answer, the names of received files,
// and the handshake redirect of the real-time connection.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/file_names.h"
#include "model/json_nesting.h"
#include "model/json_stream.h"
#include "socket/wss_address.h"

namespace zz::model {
namespace {

using Json = nlohmann::json;

// The deepest array or object of a parsed value, walked without recursion.
std::size_t depth_of(const Json& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto [value, depth] = stack.back();
    stack.pop_back();
    if (!value->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const Json& child : *value) stack.emplace_back(&child, depth + 1);
  }
  return deepest;
}

TEST(BoundsFuzz, DeepJsonIsRefusedBeforeItIsWalked) {
  // The answer that overflowed a worker's stack: a chat list 20 000 levels deep.
  const std::string deep = std::string(20000, '[') + std::string(20000, ']');
  EXPECT_FALSE(json_nesting_within(deep));
  EXPECT_TRUE(parse_bounded_json(deep).is_discarded());
  const std::string in_member = R"([{"_id":"c1","name":)" + deep + "}]";
  EXPECT_TRUE(parse_bounded_json(in_member).is_discarded());
  // Brackets inside texts are no nesting; escaped quotes do not end a text.
  const std::string quoted = "[\"" + std::string(20000, '{') + "\\\"" + std::string(100, '[') + "\"]";
  ASSERT_FALSE(parse_bounded_json(quoted).is_discarded());
  EXPECT_EQ(depth_of(parse_bounded_json(quoted)), 1u);
  EXPECT_FALSE(parse_bounded_json(std::string(kJsonNestingLimit, '[') + std::string(kJsonNestingLimit, ']')).is_discarded());
}

TEST(BoundsFuzz, NestingCountAgreesWithTheParser) {
  std::mt19937_64 rng(20240501);  // NOLINT(cert-msc51-cpp): the same inputs in every run, on purpose
  const std::string alphabet = "[]{}\"\\:,1 a";
  int parsed = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const std::size_t n = rng() % 160;
    for (std::size_t k = 0; k < n; ++k) text += alphabet[rng() % alphabet.size()];
    const std::size_t limit = rng() % 6;
    const bool within = json_nesting_within(text, limit);
    const Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) continue;
    ++parsed;
    EXPECT_EQ(within, depth_of(value) <= limit) << text;
  }
  // Well-formed values built in memory, printed: the count agrees exactly.
  for (int i = 0; i < 2000; ++i) {
    Json value = "x[{\"";
    const std::size_t levels = rng() % 12;
    for (std::size_t k = 0; k < levels; ++k) value = (rng() % 2) ? Json::array({value, "]"}) : Json{{"k}", value}};
    const std::string text = value.dump();
    EXPECT_TRUE(json_nesting_within(text, levels)) << text;
    if (levels > 0) {
      EXPECT_FALSE(json_nesting_within(text, levels - 1)) << text;
    }
    ++parsed;
  }
  EXPECT_GT(parsed, 2000);
}

// A random JSON text: every kind of value, objects whose keys repeat, the list's key "k" at
// any depth, nesting to `levels`.
void random_json(std::mt19937_64& rng, std::size_t levels, std::string& out) {
  static const char* const kScalars[] = {"null",  "true", "false",  "-12",        "18446744073709551615",
                                         "1.5e3", "0",    R"("s")", R"("\"k\"")", R"("\u0416[{")",
                                         R"("")"};
  static const char* const kKeys[] = {"k", "k", "_id", R"(a\"b)", R"(\u006b)"};
  const std::size_t pick = rng() % 4;
  if (levels == 0 || pick == 0) {
    out += kScalars[rng() % std::size(kScalars)];
    return;
  }
  const bool object = pick != 3;
  out += object ? '{' : '[';
  const std::size_t n = rng() % 4;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    if (object) out += std::string("\"") + kKeys[rng() % std::size(kKeys)] + "\":";
    random_json(rng, levels - 1, out);
  }
  out += object ? '}' : ']';
}

// `tree` with every member named `key` taken out, at any depth.
Json without_key(const Json& tree, const std::string& key) {
  if (tree.is_array()) {
    Json out = Json::array();
    for (const Json& e : tree) out.push_back(without_key(e, key));
    return out;
  }
  if (!tree.is_object()) return tree;
  Json out = Json::object();
  for (const auto& [k, v] : tree.items())
    if (k != key) out[k] = without_key(v, key);
  return out;
}

// The list read as a stream is the list of the parsed tree, element by element: the text itself
// when it is an array, else the last "k" of its top object when that is an array. What the tree
// refuses (not JSON, or nested past the bound) the stream refuses too, cut texts included.
TEST(BoundsFuzz, StreamedListIsTheTreesList) {
  std::mt19937_64 rng(20240504);  // NOLINT(cert-msc51-cpp): a failure names a text that can be made again
  int lists = 0, refused = 0, no_list = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    random_json(rng, rng() % 8, text);
    if (rng() % 5 == 0 && !text.empty()) text.erase(rng() % text.size(), 1);  // often no longer JSON
    const std::size_t limit = rng() % 7;
    Json tree = Json::parse(text, nullptr, false);
    if (!json_nesting_within(text, limit)) tree = Json(Json::value_t::discarded);
    const Json* list = nullptr;
    if (tree.is_array()) {
      list = &tree;
    } else if (const Json* member = json_member(tree, "k"); member && member->is_array()) {
      list = member;
    }
    std::vector<Json> elements;
    const JsonListRead read = read_json_list(
        text, "k", [&elements] { elements.clear(); }, [&elements](const Json& e) { elements.push_back(e); }, limit);
    // The same text arriving in random pieces reads the same, list and all; cut anywhere
    // (even at its very end) it is refused.
    {
      TextFeed feed;
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = 1 + rng() % 9;
        feed.add(std::string_view(text).substr(at, n));
        at += n;
      }
      const bool cut = rng() % 8 == 0;
      feed.end(!cut);
      std::vector<Json> fed;
      const JsonListRead fed_read = read_json_list(
          feed, "k", [&fed] { fed.clear(); }, [&fed](const Json& e) { fed.push_back(e); }, limit);
      EXPECT_EQ(fed_read, cut ? JsonListRead::kNotJson : read) << text;
      if (!cut && read == JsonListRead::kRead) {
        EXPECT_EQ(Json(fed), Json(elements)) << text;
      }
    }
    // Read with "_id" unused: the same verdict, and each element's tree without that key
    // wherever it appears inside the element.
    {
      TextFeed feed;
      feed.add(text);
      feed.end(true);
      std::vector<Json> fed;
      const JsonListRead fed_read = read_json_list(
          feed, "k", [&fed] { fed.clear(); }, [&fed](const Json& e) { fed.push_back(e); }, limit, {"_id"});
      EXPECT_EQ(fed_read, read) << text;
      if (read == JsonListRead::kRead) {
        std::vector<Json> expected;
        for (const Json& e : elements) expected.push_back(without_key(e, "_id"));
        EXPECT_EQ(Json(fed), Json(expected)) << text;
      }
    }
    // Read as the members "k" and "_id" of each element: the same verdict, and for each element
    // those members' values as its tree holds them (a repeated key's last), nothing of an
    // element that is no object.
    {
      TextFeed feed;
      feed.add(text);
      feed.end(true);
      static constexpr std::string_view kNames[] = {"k", "_id"};
      const Json no_object = "no object";
      std::vector<Json> fed;
      const JsonListRead fed_read = read_json_list_members(
          feed, "k", [&fed] { fed.clear(); }, kNames,
          [&fed, &no_object](const Json* const* members) {
            if (!members) {
              fed.push_back(no_object);
              return;
            }
            Json got = Json::object();
            for (std::size_t i = 0; i < std::size(kNames); ++i)
              if (members[i]) got[std::string(kNames[i])] = *members[i];
            fed.push_back(std::move(got));
          },
          limit, {"_id"});
      EXPECT_EQ(fed_read, read) << text;
      if (read == JsonListRead::kRead) {
        std::vector<Json> expected;
        for (const Json& e : elements) {
          if (!e.is_object()) {
            expected.push_back(no_object);
            continue;
          }
          Json members = Json::object();
          for (const std::string_view name : kNames)
            if (const Json* value = json_member(e, name)) members[std::string(name)] = without_key(*value, "_id");
          expected.push_back(std::move(members));
        }
        EXPECT_EQ(Json(fed), Json(expected)) << text;
      }
    }
    if (tree.is_discarded()) {
      EXPECT_EQ(read, JsonListRead::kNotJson) << text << " limit " << limit;
      ++refused;
    } else if (!list) {
      EXPECT_EQ(read, JsonListRead::kNoList) << text;
      ++no_list;
    } else {
      ASSERT_EQ(read, JsonListRead::kRead) << text;
      EXPECT_EQ(Json(elements), *list) << text;
      ++lists;
    }
  }
  // Each way out is taken often.
  EXPECT_GT(lists, 2000);
  EXPECT_GT(refused, 2000);
  EXPECT_GT(no_list, 2000);
  // The bound itself: 64 levels are read, 65 refused, as parse_bounded_json does.
  const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  const auto read_nested = [](const std::string& text) {
    return read_json_list(
        text, "k", [] {}, [](const Json&) {});
  };
  EXPECT_EQ(read_nested(nested(kJsonNestingLimit)), JsonListRead::kRead);
  EXPECT_EQ(read_nested(nested(kJsonNestingLimit + 1)), JsonListRead::kNotJson);
  EXPECT_EQ(read_nested(R"({"k":[{"a":)" + nested(20000) + "}]}"), JsonListRead::kNotJson);
}

// The reading's own scanner takes and refuses, texts and numbers included, what the parser of
// the tree does, byte for byte: texts with every kind of byte (control characters, broken and
// overlong UTF-8, surrogates raw and escaped, bad escapes), numbers at and past the edges of
// their types, words cut short, a byte order mark, and what may follow the value. Each text
// also arrives in random pieces, so that every token is cut somewhere.
TEST(BoundsFuzz, TextsAndNumbersAreReadAsTheTreesParserReadsThem) {
  std::mt19937_64 rng(20261217);  // NOLINT(cert-msc51-cpp): a failure names a text that can be made again
  static const char* const kInText[] = {"a",
                                        " ",
                                        "\\\"",
                                        "\\\\",
                                        "\\/",
                                        "\\b",
                                        "\\f",
                                        "\\n",
                                        "\\r",
                                        "\\t",
                                        "\\u0041",
                                        "\\u00e9",
                                        "\\u0416",
                                        "\\u20AC",
                                        "\\uD83D\\uDE00",
                                        "\\ud83d\\ude00",
                                        "\\uD83D",
                                        "\\uDE00",
                                        "\\uD83Dx",
                                        "\\uD83D\\u0041",
                                        "\\u12",
                                        "\\u12G4",
                                        "\\x",
                                        "\\",
                                        "\\u0000",
                                        "\x01",
                                        "\x1f",
                                        "\x7f",
                                        "\xd0\x96",
                                        "\xc2\x80",
                                        "\xc1\xbf",
                                        "\xc0\x80",
                                        "\xe0\xa0\x80",
                                        "\xe0\x9f\xbf",
                                        "\xed\x9f\xbf",
                                        "\xed\xa0\x80",
                                        "\xef\xbf\xbf",
                                        "\xf0\x90\x80\x80",
                                        "\xf0\x8f\xbf\xbf",
                                        "\xf4\x8f\xbf\xbf",
                                        "\xf4\x90\x80\x80",
                                        "\xf5\x80\x80\x80",
                                        "\x80",
                                        "\xbf",
                                        "\xd0",
                                        "\xe2\x82",
                                        "\xff",
                                        "\t",
                                        "\n",
                                        "\"",
                                        "]",
                                        "{"};
  static const std::string kNumbers[] = {"0",
                                         "-0",
                                         "00",
                                         "01",
                                         "-",
                                         "-01",
                                         "1.",
                                         ".5",
                                         "1.5",
                                         "-1.5e3",
                                         "1e",
                                         "1e+",
                                         "1E-2",
                                         "1e+2",
                                         "2.5E+400",
                                         "1e400",
                                         "-1e400",
                                         "1e-400",
                                         "-1e-400",
                                         "0.0000001e-320",
                                         "123e-330",
                                         "4e-320",
                                         "9223372036854775807",
                                         "9223372036854775808",
                                         "-9223372036854775808",
                                         "-9223372036854775809",
                                         "18446744073709551615",
                                         "18446744073709551616",
                                         "1" + std::string(400, '0'),
                                         "0." + std::string(400, '0') + "1",
                                         "0e999999999999",
                                         "1.7976931348623157e308",
                                         "1.7976931348623159e308",
                                         "+1",
                                         "1x",
                                         "0x10",
                                         "1 2"};
  static const char* const kWords[] = {"true", "false", "null", "tru", "nul", "falsey", "True", "NULL", "nulll"};
  const auto scalar = [&](std::string& out) {
    switch (rng() % 3) {
      case 0: {
        out += '"';
        const std::size_t n = rng() % 5;
        for (std::size_t i = 0; i < n; ++i) out += (rng() % 3 == 0) ? kInText[rng() % std::size(kInText)] : "ж";
        out += '"';
        break;
      }
      case 1:
        out += kNumbers[rng() % std::size(kNumbers)];
        break;
      default:
        out += kWords[rng() % std::size(kWords)];
        break;
    }
  };
  static const char* const kAround[] = {"", "", "", " ", "\r\n\t", "\xef\xbb\xbf", "\xef\xbb", "\xef", " x", ",", "\f"};
  int read = 0, refused = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string text = kAround[rng() % 6];  // a byte order mark only at the start
    const bool array = rng() % 4 != 0;
    if (array) text += '[';
    const std::size_t n = array ? rng() % 4 : 1;
    for (std::size_t k = 0; k < n; ++k) {
      if (k > 0) text += ',';
      if (rng() % 3 == 0) {
        text += '{';
        scalar(text);  // a member name of any text, or no text at all
        text += ':';
        scalar(text);
        text += '}';
      } else {
        scalar(text);
      }
    }
    if (array) text += ']';
    text += kAround[rng() % std::size(kAround)];
    const Json tree = Json::parse(text, nullptr, false);
    std::vector<Json> elements;
    const JsonListRead whole = read_json_list(
        text, "", [&elements] { elements.clear(); }, [&elements](const Json& e) { elements.push_back(e); });
    TextFeed feed;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t size = 1 + rng() % 5;
      feed.add(std::string_view(text).substr(at, size));
      at += size;
    }
    feed.end(true);
    std::vector<Json> fed;
    const JsonListRead fed_read = read_json_list(
        feed, "", [&fed] { fed.clear(); }, [&fed](const Json& e) { fed.push_back(e); });
    EXPECT_EQ(fed_read, whole) << text;
    if (tree.is_discarded()) {
      EXPECT_EQ(whole, JsonListRead::kNotJson) << text;
      ++refused;
    } else if (!tree.is_array()) {
      EXPECT_EQ(whole, JsonListRead::kNoList) << text;
    } else {
      ++read;
      ASSERT_EQ(whole, JsonListRead::kRead) << text;
      EXPECT_EQ(Json(elements), tree) << text;
      EXPECT_EQ(Json(fed), tree) << text;
      // The same types, not only equal values: an unsigned 1 and a double 1.0 compare equal.
      for (std::size_t k = 0; k < elements.size() && k < tree.size(); ++k)
        EXPECT_EQ(elements[k].type(), tree[k].type()) << text;
    }
  }
  EXPECT_GT(read, 3000);
  EXPECT_GT(refused, 3000);
}

// A list is read while its text is still arriving: its first elements are handed on before the
// rest has come, and a text found not to be JSON stops its feed at once.
TEST(BoundsFuzz, AListArrivingInPiecesIsReadAsItComes) {
  TextFeed feed;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Json> elements;
  JsonListRead read = JsonListRead::kNoList;
  bool done = false;
  std::thread reader([&] {
    const JsonListRead r = read_json_list(
        feed, "chats", [] {},
        [&](const Json& e) {
          std::lock_guard lock(mutex);
          elements.push_back(e);
          changed.notify_all();
        });
    std::lock_guard lock(mutex);
    read = r;
    done = true;
    changed.notify_all();
  });
  const auto wait_for = [&](const std::function<bool()>& condition) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), condition);
  };
  feed.add(R"({"total":3,"chats":[{"_id":"a"},)");
  feed.add(R"({"_id":"b","name":"])");
  // Both whole elements are in before the text goes on; the third is half there.
  EXPECT_TRUE(wait_for([&] { return elements.size() == 1; }));
  feed.add(R"(x"},{"_id":"c"}]})");
  EXPECT_TRUE(wait_for([&] { return elements.size() == 3; }));
  EXPECT_FALSE(done);  // the text has not ended: more may follow the object
  feed.end(true);
  EXPECT_TRUE(wait_for([&] { return done; }));
  reader.join();
  EXPECT_EQ(read, JsonListRead::kRead);
  EXPECT_EQ(Json(elements), Json::parse(R"([{"_id":"a"},{"_id":"b","name":"]x"},{"_id":"c"}])"));

  // Past the nesting bound: the reading stops with the text still arriving, and the feed says
  // so to the side that feeds it, which drops what comes after.
  TextFeed deep;
  JsonListRead deep_read = JsonListRead::kRead;
  std::thread deep_reader([&] {
    deep_read = read_json_list(
        deep, "", [] {}, [](const Json&) {});
  });
  deep.add(std::string(kJsonNestingLimit + 1, '['));
  for (int i = 0; i < 2000 && !deep.abandoned(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(deep.abandoned());
  deep.add(std::string(kJsonNestingLimit + 1, ']'));
  deep.end(true);
  deep_reader.join();
  EXPECT_EQ(deep_read, JsonListRead::kNotJson);
}

// A reading that falls behind holds the arriving side back instead of the text piling up in
// memory (a 130 MB answer arrives faster than its chats are read); a feed nobody has started
// to read takes everything (its reading runs once the text is in), and giving up the reading
// lets a held side go on.
TEST(BoundsFuzz, AFeedReadTooSlowlyHoldsTheArrivingSide) {
  const std::string piece(64 * 1024, ' ');
  constexpr int kPieces = 400;  // 25 MB
  const auto add_all = [&piece](TextFeed& feed) {
    for (int i = 0; i < kPieces; ++i) feed.add(piece);
    feed.end(true);
  };
  const auto settled_size = [](const TextFeed& feed) {
    std::size_t last = 0;
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const std::size_t now = feed.size();
      if (now == last) break;
      last = now;
    }
    return last;
  };
  {
    SCOPED_TRACE("not read yet: all taken");
    TextFeed feed;
    add_all(feed);
    EXPECT_EQ(feed.size(), piece.size() * kPieces);
  }
  {
    SCOPED_TRACE("read slowly: held, then let go as it is read");
    TextFeed feed;
    feed.add("[");
    EXPECT_EQ(feed.next_piece(), "[");
    std::thread arriving([&] { add_all(feed); });
    const std::size_t held = settled_size(feed);
    EXPECT_LT(held, std::size_t{16} * 1024 * 1024);
    std::size_t read = 1;
    for (std::string p = feed.next_piece(); !p.empty(); p = feed.next_piece()) read += p.size();
    arriving.join();
    EXPECT_EQ(read, 1 + piece.size() * kPieces);
    EXPECT_TRUE(feed.whole());
  }
  {
    SCOPED_TRACE("the reading gives up: the held side goes on");
    TextFeed feed;
    feed.add("[");
    EXPECT_EQ(feed.next_piece(), "[");
    std::thread arriving([&] { add_all(feed); });
    EXPECT_LT(settled_size(feed), std::size_t{16} * 1024 * 1024);
    feed.abandon();
    arriving.join();
    EXPECT_TRUE(feed.abandoned());
  }
}

TEST(BoundsFuzz, SafeFileNamesFromRandomNames) {
  std::mt19937_64 rng(20240502);  // NOLINT(cert-msc51-cpp): the same inputs in every run, on purpose
  const std::vector<std::string> pieces = {".", " ", "a", "ё", "😀", "/", "\\", ":", "\x01", "\xC2\x85", "\xff", "\t", "..", "\xE2\x80\x83"};
  for (int i = 0; i < 20000; ++i) {
    std::string name;
    const std::size_t n = rng() % 200;
    for (std::size_t k = 0; k < n; ++k) name += pieces[rng() % pieces.size()];
    const std::string safe = safe_file_name(name, "fallback");
    ASSERT_FALSE(safe.empty());
    EXPECT_LE(safe.size(), 255u);
    EXPECT_NE(safe.front(), '.') << name;
    EXPECT_NE(safe.front(), ' ') << name;
    EXPECT_NE(safe.back(), '.') << name;
    EXPECT_NE(safe.back(), ' ') << name;
    EXPECT_EQ(safe.find_first_of("/\\:\x01\t"), std::string::npos) << name;
    EXPECT_EQ(safe_file_name(safe, "fallback"), safe) << name;  // a safe name stays as it is
    const std::string ext = attachment_extension(name, name);
    EXPECT_LE(ext.size(), 5u);
  }
}

TEST(BoundsFuzz, HandshakeRedirectsFromRandomLocations) {
  socket::WssAddress from;
  from.host = "svc.test";
  from.port = "8443";
  from.target = "/socket.io/?EIO=4&transport=websocket";
  // The location that made the redirect read past an empty text: only a fragment.
  for (const char* location : {"#", " # ", "#top", "##", "\t#\t"}) {
    std::string error;
    EXPECT_FALSE(socket::follow_handshake_redirect(from, location, error).has_value()) << location;
    EXPECT_FALSE(error.empty()) << location;
  }
  std::mt19937_64 rng(20240503);  // NOLINT(cert-msc51-cpp): the same inputs in every run, on purpose
  const std::vector<std::string> pieces = {"#", "?", "/", "//", ":", "wss:", "https:", "svc.test", ":8443", "@", " ",
                                           "a", ".", "..", "%", "[", "]", "\xff"};
  for (int i = 0; i < 20000; ++i) {
    std::string location;
    const std::size_t n = rng() % 8;
    for (std::size_t k = 0; k < n; ++k) location += pieces[rng() % pieces.size()];
    std::string error;
    const auto next = socket::follow_handshake_redirect(from, location, error);
    if (!next) {
      EXPECT_FALSE(error.empty()) << location;
      continue;
    }
    // A followed redirect stays on the same endpoint and names a path.
    EXPECT_EQ(next->port, "8443") << location;
    ASSERT_FALSE(next->target.empty()) << location;
    EXPECT_EQ(next->target.front(), '/') << location;
  }
}

}  // namespace
}  // namespace zz::model
