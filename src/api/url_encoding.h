#pragma once

// Percent-encoding of one URL component (a path segment or a query value).

#include <string>
#include <string_view>

namespace zz::api {

// Keeps A-Z a-z 0-9 - _ . ~ and writes every other byte (UTF-8 text byte by byte) as %XX
// with upper-case hexadecimal digits. "/", "?", "&", "#", "+", "=" and spaces are all
// encoded, so a value can never change the shape of the URL it is placed in.
std::string url_encode_component(std::string_view text);

}  // namespace zz::api
