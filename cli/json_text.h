#pragma once
// A UTF-8 text as a JSON string literal.
#include <string>
#include <string_view>

namespace kwcli {

std::string JsonString(std::string_view text);

}  // namespace kwcli
