#include "model/json_stream.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/text.h"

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
      : member_(member), start_(start), element_(&element), limit_(limit), unused_(unused) {}
  // Elements read as their members named in `names` only (see read_json_list_members).
  ListEvents(std::string_view member, const std::function<void()>& start, const ListMembers& names,
             const std::function<void(const Json* const*)>& element, std::size_t limit,
             std::initializer_list<std::string_view> unused)
      : member_(member),
        start_(start),
        members_element_(&element),
        limit_(limit),
        unused_(unused),
        names_(names),
        slots_(names.size()),
        present_(names.size(), nullptr) {}

  bool found() const { return found_; }
  // Whether the next value is kept: inside a skipped value, texts need not be made.
  bool keeps_values() const { return skipping_ == 0; }

  bool null() { return value(Json(nullptr)); }
  bool boolean(bool b) { return value(Json(b)); }
  bool number_integer(Json::number_integer_t n) { return value(Json(n)); }
  bool number_unsigned(Json::number_unsigned_t n) { return value(Json(n)); }
  bool number_float(Json::number_float_t n, const Json::string_t& /*text*/) { return value(Json(n)); }
  bool string(Json::string_t& s) {
    if (skipping_ != 0) return value(Json());  // a text read past is not made into a value
    if (building_.empty() && in_members_) {
      // A member's text goes into its slot's text, whose storage the last element left.
      Json& slot = slots_[slot_index_];
      if (slot.is_string())
        slot.get_ref<Json::string_t&>().assign(s);
      else
        slot = s;
      present_[slot_index_] = &slot;
      return true;
    }
    return value(Json(std::move(s)));
  }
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
    } else if (in_members_) {
      // A member of the element itself: into its slot, or read past when it is not named.
      const auto named = std::find(names_.begin(), names_.end(), std::string_view(k));
      if (named == names_.end())
        skipping_ = depth_;
      else
        slot_index_ = static_cast<std::size_t>(named - names_.begin());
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
    } else if (in_members_) {
      slots_[slot_index_] = std::move(v);
      present_[slot_index_] = &slots_[slot_index_];
    } else if (list_depth_ != 0 && depth_ == list_depth_) {
      if (members_element_)
        (*members_element_)(nullptr);
      else
        (*element_)(v);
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
    } else if (in_members_) {
      Json& slot = slots_[slot_index_];
      slot = Json(kind);
      present_[slot_index_] = &slot;
      building_.push_back(&slot);
    } else if (list_depth_ != 0 && outer == list_depth_ && members_element_) {
      if (kind == Json::value_t::object) {
        in_members_ = true;
        std::fill(present_.begin(), present_.end(), nullptr);
      } else {
        // An element that is no object has no members: it is read past whole.
        (*members_element_)(nullptr);
        skipping_ = outer;
      }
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
      if (building_.empty() && !in_members_) {
        (*element_)(tree_);
        tree_ = Json();
      }
    } else if (in_members_) {
      in_members_ = false;  // the element's own object ends
      (*members_element_)(present_.data());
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
  const std::function<void(const Json&)>* element_ = nullptr;
  const std::function<void(const Json* const*)>* members_element_ = nullptr;
  std::size_t limit_;
  std::initializer_list<std::string_view> unused_;
  ListMembers names_;
  std::vector<Json> slots_;           // the named members' values, kept from one element to the next
  std::vector<const Json*> present_;  // the slots the element being read has filled
  std::size_t slot_index_ = 0;        // the slot of the element's last named key
  bool in_members_ = false;           // directly inside an element read as its members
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

// The JSON text's own reader, in place of nlohmann's lexer: that one takes a character at a
// time through an iterator and keeps a copy of every token's characters for its error
// messages, which made it most of a long list's reading. This one scans a text's plain run at
// once and makes nothing of what its reader skips. It takes and refuses exactly what
// nlohmann's parser takes and refuses (RFC 8259, UTF-8 checked as nlohmann checks it, a byte
// order mark at the start, numbers typed as nlohmann types them, nothing after the value), and
// calls the same events in the same order.
//
// `Reading` gives the text in runs: `at` and `end` bound the current run, and more() is true
// while a character is left, fetching the next run when this one is read.
template <typename Reading, typename Events>
class JsonEventReader {
 public:
  JsonEventReader(Reading& reading, Events& events) : r_(reading), events_(events) {}

  bool read() {
    // A byte order mark is passed over, as nlohmann does; a broken one is no JSON.
    if (r_.more() && static_cast<unsigned char>(*r_.at) == 0xEF) {
      ++r_.at;
      if (next() != 0xBB || next() != 0xBF) return false;
    }
    std::vector<char> open;  // '{' or '[' for each container around the next value
    bool value_due = true;
    while (true) {
      if (value_due) {
        const int c = skip_white_space();
        if (c == '{' || c == '[') {
          ++r_.at;
          const bool object = c == '{';
          if (!(object ? events_.start_object(kUnknownSize) : events_.start_array(kUnknownSize))) return false;
          const int first = skip_white_space();
          if (first == (object ? '}' : ']')) {
            ++r_.at;
            if (!(object ? events_.end_object() : events_.end_array())) return false;
            value_due = false;
          } else {
            if (object && !key()) return false;
            open.push_back(static_cast<char>(c));
          }
          continue;
        }
        if (!scalar(c)) return false;
        value_due = false;
      }
      const int c = skip_white_space();
      if (open.empty()) return c == kEnd;  // nothing but white space after the value
      const bool object = open.back() == '{';
      if (c == ',') {
        ++r_.at;
        if (object && !key()) return false;
        value_due = true;
      } else if (c == (object ? '}' : ']')) {
        ++r_.at;
        open.pop_back();
        if (!(object ? events_.end_object() : events_.end_array())) return false;
      } else {
        return false;
      }
    }
  }

 private:
  static constexpr int kEnd = -1;
  static constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);

  // The next character, taken; kEnd at the text's end.
  int next() {
    if (!r_.more()) return kEnd;
    return static_cast<unsigned char>(*r_.at++);
  }

  // The next character that is no white space, not taken; kEnd at the text's end.
  int skip_white_space() {
    while (r_.more()) {
      const char c = *r_.at;
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return static_cast<unsigned char>(c);
      ++r_.at;
    }
    return kEnd;
  }

  // A member's name, the colon after it and white space: at the name's opening quote.
  bool key() {
    if (skip_white_space() != '"') return false;
    ++r_.at;
    if (!text(key_, events_.keeps_values())) return false;
    if (skip_white_space() != ':') return false;
    ++r_.at;
    return events_.key(key_);
  }

  // A value that is no container, at its first character `c`.
  bool scalar(int c) {
    switch (c) {
      case '"':
        ++r_.at;
        return text(text_, events_.keeps_values()) && events_.string(text_);
      case 't':
        return word("true") && events_.boolean(true);
      case 'f':
        return word("false") && events_.boolean(false);
      case 'n':
        return word("null") && events_.null();
      default:
        return number();
    }
  }

  bool word(std::string_view w) {
    for (const char expected : w)
      if (next() != static_cast<unsigned char>(expected)) return false;
    return true;
  }

  // A text after its opening quote, through its closing one, into `out` when `keep`.
  bool text(std::string& out, bool keep) {
    out.clear();
    while (true) {
      const char* p = r_.at;
      const char* const end = r_.end;
      // The plain run: printable ASCII other than the quote and the backslash.
      while (p != end) {
        const auto ch = static_cast<unsigned char>(*p);
        if (ch == '"' || ch == '\\' || ch < 0x20 || ch >= 0x80) break;
        ++p;
      }
      if (keep) out.append(r_.at, p);
      r_.at = p;
      if (p == end) {
        if (!r_.more()) return false;
        continue;
      }
      const auto ch = static_cast<unsigned char>(*p);
      if (ch == '"') {
        ++r_.at;
        return true;
      }
      if (ch < 0x20) return false;
      if (ch == '\\') {
        ++r_.at;
        if (!escape(out, keep)) return false;
        continue;
      }
      if (!utf8_character(out, keep)) return false;
    }
  }

  // One character of two to four bytes, checked as nlohmann checks it (RFC 3629: no overlong
  // form, no surrogate, nothing past U+10FFFF).
  bool utf8_character(std::string& out, bool keep) {
    const auto lead = static_cast<unsigned char>(*r_.at);
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    char bytes[4];
    if (r_.end - r_.at >= length) {
      std::copy(r_.at, r_.at + length, bytes);
      r_.at += length;
    } else {
      for (int i = 0; i < length; ++i) {
        const int b = next();
        if (b == kEnd) return false;
        bytes[i] = static_cast<char>(b);
      }
    }
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (second < low || second > high) return false;
    for (int i = 2; i < length; ++i)
      if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return false;
    if (keep) out.append(bytes, static_cast<std::size_t>(length));
    return true;
  }

  // Four hexadecimal digits; -1 when they are not.
  int hex4() {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = next();
      int digit = 0;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return -1;
      }
      value = value * 16 + digit;
    }
    return value;
  }

  // After a backslash. A \u escape of a surrogate takes its pair's other half at once.
  bool escape(std::string& out, bool keep) {
    const int c = next();
    char plain = 0;
    switch (c) {
      case '"':
        plain = '"';
        break;
      case '\\':
        plain = '\\';
        break;
      case '/':
        plain = '/';
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u':
        break;
      default:
        return false;
    }
    if (c != 'u') {
      if (keep) out.push_back(plain);
      return true;
    }
    int code = hex4();
    if (code < 0) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (next() != '\\' || next() != 'u') return false;
      const int low = hex4();
      if (low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      return false;
    }
    if (keep) utf8_append(out, static_cast<char32_t>(code));
    return true;
  }

  void take_digits() {
    while (r_.more() && *r_.at >= '0' && *r_.at <= '9') number_.push_back(*r_.at++);
  }

  // Whether the next character is a digit; it is taken when it is.
  bool take_digit() {
    if (!r_.more() || *r_.at < '0' || *r_.at > '9') return false;
    number_.push_back(*r_.at++);
    return true;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, typed as nlohmann types it: an integer that
  // fits 64 bits is unsigned, or signed when negative; any other number is a double, and one
  // beyond the double's range is no JSON.
  bool number() {
    number_.clear();
    if (r_.more() && *r_.at == '-') number_.push_back(*r_.at++);
    if (!r_.more()) return false;
    if (*r_.at == '0') {
      number_.push_back(*r_.at++);
    } else if (take_digit()) {
      take_digits();
    } else {
      return false;
    }
    bool integer = true;
    if (r_.more() && *r_.at == '.') {
      number_.push_back(*r_.at++);
      if (!take_digit()) return false;
      take_digits();
      integer = false;
    }
    if (r_.more() && (*r_.at == 'e' || *r_.at == 'E')) {
      number_.push_back(*r_.at++);
      if (r_.more() && (*r_.at == '+' || *r_.at == '-')) number_.push_back(*r_.at++);
      if (!take_digit()) return false;
      take_digits();
      integer = false;
    }
    const char* first = number_.data();
    const char* last = first + number_.size();
    if (integer) {
      if (number_[0] == '-') {
        Json::number_integer_t n = 0;
        if (const auto [end, error] = std::from_chars(first, last, n); error == std::errc() && end == last)
          return events_.number_integer(n);
      } else {
        Json::number_unsigned_t n = 0;
        if (const auto [end, error] = std::from_chars(first, last, n); error == std::errc() && end == last)
          return events_.number_unsigned(n);
      }
    }
    // from_chars reads in no locale ("1.5" is a number where the decimal mark is a comma too).
    double value = 0;
    if (const auto [end, error] = std::from_chars(first, last, value); error == std::errc::result_out_of_range) {
      // Past the double's range: beyond its largest, no JSON (nlohmann refuses the infinity it
      // reads); below its smallest, zero of its sign, as nlohmann reads it.
      if (huge()) return false;
      value = number_[0] == '-' ? -0.0 : 0.0;
    } else if (error != std::errc() || end != last) {
      return false;
    }
    return events_.number_float(value, number_);
  }

  // Whether the number out of the double's range is too large rather than too small: where
  // its first digit that is not zero stands, counted from the decimal mark, plus its exponent.
  bool huge() const {
    const std::size_t mark = number_.find_first_of(".eE");
    const std::size_t digits_end = number_.find_first_of("eE");
    long long exponent = 0;
    if (digits_end != std::string::npos) {
      std::size_t at = digits_end + 1;
      const bool negative = number_[at] == '-';
      if (number_[at] == '+' || number_[at] == '-') ++at;
      for (; at < number_.size(); ++at) exponent = std::min(exponent * 10 + (number_[at] - '0'), 1'000'000'000LL);
      if (negative) exponent = -exponent;
    }
    const std::size_t int_end = mark == std::string::npos ? number_.size() : mark;
    const std::size_t int_begin = number_[0] == '-' ? 1 : 0;
    long long place = 0;  // of the first digit that is not zero: 1 for "1", 0 for "0.1", -1 for "0.01"
    if (const std::size_t first = number_.find_first_not_of('0', int_begin); first < int_end) {
      place = static_cast<long long>(int_end - first);
    } else if (number_[int_end] == '.') {
      const std::size_t nonzero = number_.find_first_not_of('0', int_end + 1);
      place = -static_cast<long long>(nonzero - int_end - 1);
    }
    return place + exponent > 0;
  }

  Reading& r_;
  Events& events_;
  std::string key_;     // the last member name, its storage kept from one to the next
  std::string text_;    // the last text value's
  std::string number_;  // the last number's characters
};

// A whole text in memory as one run.
struct WholeText {
  const char* at = nullptr;
  const char* end = nullptr;
  bool more() const { return at != end; }
};

}  // namespace

JsonListRead read_json_list(std::string_view text, std::string_view member, const std::function<void()>& start,
                            const std::function<void(const Json&)>& element, std::size_t limit) {
  ListEvents events(member, start, element, limit);
  WholeText whole{text.data(), text.data() + text.size()};
  if (!JsonEventReader(whole, events).read()) return JsonListRead::kNotJson;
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
    if (size_ == 0) first_at_ = std::chrono::steady_clock::now();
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

std::chrono::steady_clock::time_point TextFeed::first_at() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return first_at_;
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

// The events' reading of a feed's text, as read_json_list gives it.
JsonListRead read_feed(TextFeed& feed, ListEvents& events) {
  FeedReading reading{feed, {}};
  if (!JsonEventReader(reading, events).read()) {
    feed.abandon();
    return JsonListRead::kNotJson;
  }
  // The parse read up to the text's end: a text cut there is refused as an empty one would be.
  if (!feed.whole()) return JsonListRead::kNotJson;
  return events.found() ? JsonListRead::kRead : JsonListRead::kNoList;
}

}  // namespace

JsonListRead read_json_list(TextFeed& feed, std::string_view member, const std::function<void()>& start,
                            const std::function<void(const Json&)>& element, std::size_t limit,
                            std::initializer_list<std::string_view> unused) {
  ListEvents events(member, start, element, limit, unused);
  return read_feed(feed, events);
}

JsonListRead read_json_list_members(TextFeed& feed, std::string_view member, const std::function<void()>& start,
                                    const ListMembers& names, const std::function<void(const Json* const*)>& element,
                                    std::size_t limit, std::initializer_list<std::string_view> unused) {
  ListEvents events(member, start, names, element, limit, unused);
  return read_feed(feed, events);
}

}  // namespace zz::model
