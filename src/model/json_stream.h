#pragma once

// A long list answer read element by element. The tree of a whole answer of 100 000 chats is
// many times the records made from it and most of the time spent reading it; here only one
// element's tree exists at a time, and the answer's text is read once.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "model/json_access.h"
#include "model/json_nesting.h"

namespace zz::model {

enum class JsonListRead {
  kRead,     // the list was found and every element handed on
  kNoList,   // valid JSON, but no list where one belongs
  kNotJson,  // not JSON, or nested deeper than the bound (as parse_bounded_json refuses it)
};

// Reads the list of `text`: the text itself when it is an array, else the array under the key
// `member` of its top object (the last such key when it repeats, as the parsed tree keeps it;
// an empty `member` names none). `start` is called where a list begins, also where a repeated
// key's list replaces an earlier one: what was read until then is to be dropped. `element`
// gets each element, whole, as its own tree. What was handed on before an error is to be
// dropped too: the text counts as one answer, refused or read whole.
JsonListRead read_json_list(std::string_view text, std::string_view member, const std::function<void()>& start,
                            const std::function<void(const Json&)>& element, std::size_t limit = kJsonNestingLimit);

// A text that arrives in pieces on one thread (an answer's body as the network delivers it)
// and is read on another as it comes: the reading waits for the next piece, and a piece is
// freed once read. Once the reading has started, the arriving side waits while 8 MB are
// waiting to be read: a reading slower than the network holds the download back instead of
// the text piling up (a large account's answer is 130 MB, and memory the allocator took for
// it stays with the process long after). Before that, nothing is held back: a reading that
// could not start on its own thread reads the whole text once it is in.
class TextFeed {
 public:
  // The arriving side. A piece is copied; waits while the reading is that far behind.
  void add(std::string_view piece);
  // No more pieces: the text is whole, or it was cut short (its reading then fails, however
  // much of it was JSON).
  void end(bool whole);
  // The reading has stopped (the text was found not to be JSON): later pieces are of no use.
  bool abandoned() const;
  // The bytes added so far.
  std::size_t size() const;

  // The reading side: the next piece, waiting for it; empty at the end of the text.
  std::string next_piece();
  // Whether the text ended whole; only once next_piece has returned the end.
  bool whole() const;
  // When end() was called (the last byte came); only once next_piece has returned the end.
  std::chrono::steady_clock::time_point ended_at() const;
  // When the first piece came (the service's own time to its first byte, a large answer being
  // made whole before it is sent); the clock's zero while none has.
  std::chrono::steady_clock::time_point first_at() const;
  void abandon();

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable taken_;
  std::deque<std::string> pieces_;
  std::size_t waiting_ = 0;  // the bytes of pieces_
  bool reading_ = false;     // next_piece has been called
  bool ended_ = false;
  bool whole_ = false;
  bool abandoned_ = false;
  std::size_t size_ = 0;
  std::chrono::steady_clock::time_point ended_at_;
  std::chrono::steady_clock::time_point first_at_;
};

// The same reading over a text that arrives in pieces, with the same results, the same bound
// and the same calls: a cut text is kNotJson. Returns once the text has ended or was found
// not to be JSON (then the feed is abandoned).
// `unused`: keys whose values, anywhere inside an element, its reader never looks at (a long
// list's elements carry whole user objects of which it reads a few fields): they are read as
// JSON and against the bound as before, but left out of the element's tree, whose building is
// most of a list's reading.
JsonListRead read_json_list(TextFeed& feed, std::string_view member, const std::function<void()>& start,
                            const std::function<void(const Json&)>& element, std::size_t limit = kJsonNestingLimit,
                            std::initializer_list<std::string_view> unused = {});

// The names of the members an element's reader looks at.
using ListMembers = std::span<const std::string_view>;

// The same reading, where the list's elements are objects of which a reader takes a few
// members: no element's own object is built. `element` gets, for each element, the values of
// the members `names` names, in that order (null where the element has none; a repeated key's
// last value), or null in place of the whole when the element is no object. The values of other
// members are read as JSON and against the bound, and never built; those of named members are
// built as before, `unused` keys left out inside them. The values live until the next call.
JsonListRead read_json_list_members(TextFeed& feed, std::string_view member, const std::function<void()>& start,
                                    const ListMembers& names, const std::function<void(const Json* const*)>& element,
                                    std::size_t limit = kJsonNestingLimit,
                                    std::initializer_list<std::string_view> unused = {});

}  // namespace zz::model
