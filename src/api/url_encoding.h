#pragma once

// Percent-encoding of one URL component (a path segment or a query value).

#include <optional>
#include <string>
#include <string_view>

namespace zz::api {

// Keeps A-Z a-z 0-9 - _ . ~ and writes every other byte (UTF-8 text byte by byte) as %XX
// with upper-case hexadecimal digits. "/", "?", "&", "#", "+", "=" and spaces are all
// encoded, so a value can never change the shape of the URL it is placed in.
std::string url_encode_component(std::string_view text);

// An id as one path segment ("/chats/" + segment): percent-encoded; nothing for an empty id and
// for "." and "..", which the HTTP library would resolve away ("/users/sessions/.." reaches
// "/users/"). Every id placed in a request path goes through here.
std::optional<std::string> id_path_segment(std::string_view id);

}  // namespace zz::api
