#include "model/json_stream.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace zz::model {

namespace {

// The parser's events (nlohmann's SAX interface) turned into the list's elements. Depth counts
// every array and object open around the current event, as json_nesting_within counts them;
// past the bound the parse stops before anything is built from the deeper value. An element
// is built as the parser's own tree builder builds a value: a repeated key keeps its last value.
class ListEvents {
 public:
  ListEvents(std::string_view member, const std::function<void()>& start,
             const std::function<void(const Json&)>& element, std::size_t limit,
             std::initializer_list<std::string_view> unused = {})
      : member_(member), start_(start), element_(element), limit_(limit), unused_(unused) {}

  bool found() const { return found_; }

  bool null() { return value(Json(nullptr)); }
  bool boolean(bool b) { return value(Json(b)); }
  bool number_integer(Json::number_integer_t n) { return value(Json(n)); }
  bool number_unsigned(Json::number_unsigned_t n) { return value(Json(n)); }
  bool number_float(Json::number_float_t n, const Json::string_t& /*text*/) { return value(Json(n)); }
  bool string(Json::string_t& s) { return value(Json(std::move(s))); }
  bool binary(Json::binary_t& b) { return value(Json(Json::binary_t(std::move(b)))); }  // never in a JSON text
  bool start_object(std::size_t /*size*/) { return open(Json::value_t::object); }
  bool start_array(std::size_t /*size*/) { return open(Json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(Json::string_t& k) {
    if (skipping_ != 0) return true;
    if (!building_.empty()) {
      if (std::find(unused_.begin(), unused_.end(), std::string_view(k)) != unused_.end()) {
        skipping_ = depth_;  // its value, whole, is read past
        return true;
      }
      slot_ = &(*building_.back())[k];
    } else if (depth_ == 1 && top_is_object_) {
      list_key_ = !member_.empty() && k == member_;
    }
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Json::exception& /*error*/) {
    return false;
  }

 private:
  // A value that is no container.
  bool value(Json&& v) {
    if (skipping_ != 0) {
      if (depth_ == skipping_) skipping_ = 0;  // the skipped key's value was this one
      return true;
    }
    if (!building_.empty()) {
      place(std::move(v));
    } else if (list_depth_ != 0 && depth_ == list_depth_) {
      element_(v);
    } else if (depth_ == 0 || (depth_ == 1 && top_is_object_ && list_key_)) {
      found_ = false;  // the top value, or the list's key, is no array
      list_key_ = false;
    }
    return true;
  }

  bool open(Json::value_t kind) {
    const std::size_t outer = depth_;
    if (++depth_ > limit_) return false;
    if (skipping_ != 0) return true;
    if (!building_.empty()) {
      building_.push_back(place(Json(kind)));
    } else if (list_depth_ != 0 && outer == list_depth_) {
      tree_ = Json(kind);
      building_.push_back(&tree_);
    } else if (outer == 0) {
      top_is_object_ = kind == Json::value_t::object;
      begin_list_if(kind == Json::value_t::array);
    } else if (outer == 1 && top_is_object_ && list_key_) {
      list_key_ = false;
      begin_list_if(kind == Json::value_t::array);
    }
    return true;
  }

  bool close() {
    if (skipping_ != 0) {
      if (--depth_ == skipping_) skipping_ = 0;  // the skipped value ends here
      return true;
    }
    if (!building_.empty()) {
      building_.pop_back();
      if (building_.empty()) {
        element_(tree_);
        tree_ = Json();
      }
    } else if (depth_ == list_depth_) {
      list_depth_ = 0;
    }
    --depth_;
    return true;
  }

  void begin_list_if(bool array) {
    found_ = array;
    if (!array) return;
    list_depth_ = depth_;
    start_();
  }

  // `v` put where the element under construction takes its next value; the place it took.
  Json* place(Json&& v) {
    Json& into = *building_.back();
    if (into.is_array()) {
      into.push_back(std::move(v));
      return &into.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }

  std::string_view member_;
  const std::function<void()>& start_;
  const std::function<void(const Json&)>& element_;
  std::size_t limit_;
  std::initializer_list<std::string_view> unused_;
  std::size_t skipping_ = 0;    // while a value under an unused key is read past: the depth of its key
  std::size_t depth_ = 0;       // arrays and objects open around the next event
  std::size_t list_depth_ = 0;  // while the list is open: the depth of its elements' events
  bool top_is_object_ = false;
  bool list_key_ = false;  // the top object's next value is under the list's key
  bool found_ = false;
  Json tree_;                    // the element being built
  std::vector<Json*> building_;  // its open arrays and objects, innermost last
  Json* slot_ = nullptr;         // in the innermost object: the value of the last key
};

}  // namespace

JsonListRead read_json_list(std::string_view text, std::string_view member, const std::function<void()>& start,
                            const std::function<void(const Json&)>& element, std::size_t limit) {
  ListEvents events(member, start, element, limit);
  if (!Json::sax_parse(text.begin(), text.end(), &events)) return JsonListRead::kNotJson;
  return events.found() ? JsonListRead::kRead : JsonListRead::kNoList;
}

namespace {

// Pieces are joined up to this size while the reading has not taken them: fewer hand-overs
// than the network's blocks of a few kilobytes.
constexpr std::size_t kJoinedPiece = 64 * 1024;
// The most the arriving side puts in before the reading has taken it.
constexpr std::size_t kMostWaiting = 8 * 1024 * 1024;

}  // namespace

void TextFeed::add(std::string_view piece) {
  if (piece.empty()) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (reading_) taken_.wait(lock, [this] { return waiting_ < kMostWaiting || abandoned_; });
    if (abandoned_ || ended_) return;
    size_ += piece.size();
    waiting_ += piece.size();
    if (!pieces_.empty() && pieces_.back().size() < kJoinedPiece) {
      pieces_.back().append(piece);
      return;  // the reading, if it waits, was woken for that piece already
    }
    pieces_.emplace_back(piece);
  }
  arrived_.notify_one();
}

void TextFeed::end(bool whole) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return;
    ended_ = true;
    whole_ = whole;
    ended_at_ = std::chrono::steady_clock::now();
  }
  arrived_.notify_one();
}

bool TextFeed::abandoned() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return abandoned_;
}

std::string TextFeed::next_piece() {
  std::string piece;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    reading_ = true;
    arrived_.wait(lock, [this] { return !pieces_.empty() || ended_; });
    if (pieces_.empty()) return {};
    piece = std::move(pieces_.front());
    pieces_.pop_front();
    waiting_ -= piece.size();
  }
  taken_.notify_one();
  return piece;
}

std::size_t TextFeed::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return size_;
}

bool TextFeed::whole() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_ && whole_ && pieces_.empty();
}

std::chrono::steady_clock::time_point TextFeed::ended_at() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_at_;
}

void TextFeed::abandon() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
    pieces_.clear();
    waiting_ = 0;
  }
  taken_.notify_all();
}

namespace {

// The piece being read and the place in it.
struct FeedReading {
  TextFeed& feed;
  std::string piece;
  const char* at = nullptr;
  const char* end = nullptr;

  // Whether a character is left, waiting for the next piece when this one is read.
  bool more() {
    if (at != end) return true;
    piece = feed.next_piece();
    at = piece.data();
    end = at + piece.size();
    return at != end;
  }
};

// The parser's input: the feed's characters, equal to the end iterator (a default one) once
// the text has ended. Copies share the reading, so only the parser's own copy moves on.
class FeedIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  FeedIterator() = default;
  explicit FeedIterator(FeedReading* reading) : reading_(reading) {}

  const char& operator*() const { return *reading_->at; }
  FeedIterator& operator++() {
    ++reading_->at;
    return *this;
  }
  bool operator==(const FeedIterator& other) const { return at_end() == other.at_end(); }
  bool operator!=(const FeedIterator& other) const { return !(*this == other); }

 private:
  bool at_end() const { return reading_ == nullptr || !reading_->more(); }
  FeedReading* reading_ = nullptr;
};

}  // namespace

JsonListRead read_json_list(TextFeed& feed, std::string_view member, const std::function<void()>& start,
                            const std::function<void(const Json&)>& element, std::size_t limit,
                            std::initializer_list<std::string_view> unused) {
  ListEvents events(member, start, element, limit, unused);
  FeedReading reading{feed, {}};
  if (!Json::sax_parse(FeedIterator(&reading), FeedIterator(), &events)) {
    feed.abandon();
    return JsonListRead::kNotJson;
  }
  // The parse read up to the text's end: a text cut there is refused as an empty one would be.
  if (!feed.whole()) return JsonListRead::kNotJson;
  return events.found() ? JsonListRead::kRead : JsonListRead::kNoList;
}

}  // namespace zz::model
