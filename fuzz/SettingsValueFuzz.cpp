// Values of the settings store are text anyone can edit: whatever the text, a value that reads
// as a number writes back as a text that reads as the same number.
#include "SettingsValues.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace kvsettings;
    if (const auto v = ParseLong(text)) Check(ParseLong(LongText(*v)) == v);
    if (const auto v = ParseInt(text)) {
        Check(ParseInt(LongText(*v)) == v);
        Check(ParseLong(text) == int32_t{*v});
    }
    if (const auto v = ParseFlag(text)) Check(ParseFlag(FlagText(*v)) == v);
    if (const auto v = ParseSingle(text)) {
        Check(std::isfinite(*v));
        const auto back = ParseSingle(SingleText(*v));
        Check(back && std::memcmp(&*back, &*v, sizeof(float)) == 0);
    }
    if (const auto v = ParseCurrency(text)) Check(ParseCurrency(CurrencyText(*v)) == v);
    return 0;
}
