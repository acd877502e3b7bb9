#pragma once

// A long list answer read element by element. The tree of a whole answer of 100 000 chats is
// many times the records made from it and most of the time spent reading it; here only one
// element's tree exists at a time, and the answer's text is read once.

#include <cstddef>
#include <functional>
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

}  // namespace zz::model
