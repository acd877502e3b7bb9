#pragma once

// A typed row (a struct of texts, flags, numbers and lists of smaller rows) packed into one
// string of bytes, for the window's long lists: a row struct keeps 32 bytes for every text
// field, empty or not (a message row has 24 of them), where packed an empty text takes one
// byte and the row one block. The fields are named by a visitor, `visit(row, f)` calling f
// on each field in a fixed order (the generated window code makes one per row type), so
// packing and unpacking stay in step; two equal rows pack to equal bytes.
//
// Layout, field by field: a text as its length (7 bits a byte) and its bytes; a flag as one
// byte; a whole number zig-zagged as a length is; a fraction as its 4 bytes; a list as its
// length and then its rows, each packed the same way.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zz::ui::packed_rows {

template <typename Visit>
struct Writer {
  std::string& out;
  Visit visit;

  void number(std::uint64_t v) {
    for (; v >= 0x80; v >>= 7) out.push_back(static_cast<char>(v | 0x80));
    out.push_back(static_cast<char>(v));
  }
  void operator()(const std::string& v) {
    number(v.size());
    out.append(v);
  }
  void operator()(bool v) { out.push_back(v ? '\1' : '\0'); }
  void operator()(int v) {
    const auto u = static_cast<std::uint32_t>(v);
    number((u << 1) ^ (v < 0 ? 0xFFFFFFFFu : 0u));
  }
  void operator()(float v) {
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    out.append(bytes, sizeof v);
  }
  template <typename Sub>
  void operator()(const std::vector<Sub>& v) {
    number(v.size());
    for (const Sub& r : v) visit(r, *this);
  }
};

template <typename Visit>
struct Reader {
  const char* at;
  Visit visit;

  std::uint64_t number() {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      const auto b = static_cast<unsigned char>(*at++);
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (b < 0x80) return v;
    }
  }
  void operator()(std::string& v) {
    const auto n = static_cast<std::size_t>(number());
    v.assign(at, n);
    at += n;
  }
  void operator()(bool& v) { v = *at++ != '\0'; }
  void operator()(int& v) {
    const auto u = static_cast<std::uint32_t>(number());
    v = static_cast<int>((u >> 1) ^ (0u - (u & 1u)));
  }
  void operator()(float& v) {
    std::memcpy(&v, at, sizeof v);
    at += sizeof v;
  }
  template <typename Sub>
  void operator()(std::vector<Sub>& v) {
    v.resize(static_cast<std::size_t>(number()));
    for (Sub& r : v) visit(r, *this);
  }
};

// `row` packed into `out` (which it replaces).
template <typename Row, typename Visit>
void pack(const Row& row, std::string& out, Visit visit) {
  out.clear();
  Writer<Visit> w{out, visit};
  visit(row, w);
}

// The row `bytes` hold, into `row` (its texts' storage reused).
template <typename Row, typename Visit>
void unpack(std::string_view bytes, Row& row, Visit visit) {
  Reader<Visit> r{bytes.data(), visit};
  visit(row, r);
}

// The first field of a packed row when it is a text (a keyed row visits its id first).
inline std::string_view first_text(std::string_view bytes) {
  std::uint64_t n = 0;
  std::size_t i = 0;
  for (int shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(bytes[i++]);
    n |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (b < 0x80) break;
  }
  return bytes.substr(i, static_cast<std::size_t>(n));
}

}  // namespace zz::ui::packed_rows
