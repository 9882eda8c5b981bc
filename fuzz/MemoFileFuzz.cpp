// libFuzzer target for the folder memo files: a picture's paragraph found in any text lies
// inside it and starts with the name line; a memo written for a name is found again.
//
// Input: the name's length (1 byte), the name, the memo's length (1 byte), the memo, then the
// text of the memo file.
#include "modPicAnalize.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void CheckFound(std::string_view text, std::string_view name)
{
    size_t start = 0, length = 0;
    if (!FindMemoParagraph(text, name, start, length)) return;
    if (start > text.size() || length > text.size() - start) std::abort();
    const std::string_view para = text.substr(start, length);
    if (para.substr(0, name.size()) != name || para.substr(name.size(), 2) != "\r\n") std::abort();
    const bool plainName = name.find_first_of("\r\n") == std::string_view::npos;
    if (plainName && para.find("\r\n\r\n") != std::string_view::npos) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view in(reinterpret_cast<const char*>(data), size);
    if (in.empty()) return 0;
    const size_t nameLen = std::min<size_t>(static_cast<uint8_t>(in[0]), in.size() - 1);
    const std::string_view name = in.substr(1, nameLen);
    in.remove_prefix(1 + nameLen);
    if (in.empty()) return 0;
    const size_t memoLen = std::min<size_t>(static_cast<uint8_t>(in[0]), in.size() - 1);
    const std::string_view memo = in.substr(1, memoLen);
    const std::string_view text = in.substr(1 + memoLen);

    CheckFound(text, name);
    const std::string written = PutMemoParagraph(text, name, memo);
    CheckFound(written, name);
    const bool plainName = !name.empty() && name.find_first_of("\r\n") == std::string_view::npos;
    size_t start = 0, length = 0;
    if (plainName && !memo.empty() && !FindMemoParagraph(written, name, start, length)) std::abort();
    return 0;
}
