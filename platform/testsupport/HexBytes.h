// Bytes as upper-case hex pairs separated by spaces ("EA 84 5C"), for readable failure
// messages and for comparing byte strings in tests.
#pragma once

#include <string>
#include <string_view>

namespace kavrel_test {

inline std::string Hex(std::string_view s)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace kavrel_test
