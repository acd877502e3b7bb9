/*
 * Turns raw bytes into text fit for one URL component, with a stricter entry for ids that rejects
 * unusable ones before encoding.
 */
#include "api/url_encoding.h"

namespace zz::api {

std::string url_encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) {
    // Where char is signed, 0xD0 would be negative and b >> 4 would index before kHex.
    const auto b = static_cast<unsigned char>(c);
    const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                      b == '-' || b == '_' || b == '.' || b == '~';
    if (keep) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
  return out;
}

std::optional<std::string> id_path_segment(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return std::nullopt;
  return url_encode_component(id);
}

}  // namespace zz::api
