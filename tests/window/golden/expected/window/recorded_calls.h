// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zz::window {

// A setter call as a recording fake saw it: strings quoted, lists as their size.
struct RecordedCall {
  std::string property;
  std::string value;
  bool operator==(const RecordedCall&) const = default;
};

// What the tests' recording views keep: every write and window operation, in order.
class RecordedCalls {
 public:
  const std::vector<RecordedCall>& calls() const { return calls_; }
  void clear_calls() { calls_.clear(); }
  // Writes of one property (or calls of one operation) so far.
  std::size_t times_set(std::string_view property) const;
  bool was_set(std::string_view property) const { return times_set(property) > 0; }
  // The last value written to a property, as recorded; empty when never written.
  std::string last_value(std::string_view property) const;

 protected:
  ~RecordedCalls() = default;
  void record(std::string property, std::string value);
  static std::string shown(const std::string& v) { return '"' + v + '"'; }
  static std::string shown(bool v) { return v ? "true" : "false"; }
  static std::string shown(int v) { return std::to_string(v); }
  static std::string shown(double v);
  static std::string shown(float v) { return shown(static_cast<double>(v)); }
  template <typename T>
  static std::string shown(const std::vector<T>& v) { return "[" + std::to_string(v.size()) + "]"; }

 private:
  std::vector<RecordedCall> calls_;
};

}  // namespace zz::window
