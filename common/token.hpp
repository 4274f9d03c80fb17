#pragma once
// Random tokens from getrandom and their comparison in constant time.
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace ulvo {

// 32 random bytes as 64 lower-case hexadecimal digits.
Result<std::string> random_token();

// True when both texts are equal; the time taken depends only on their lengths.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace ulvo
