// A dropped file list ("text/uri-list") comes from any program: any bytes give a list of
// URLs, each a host path or none, never a crash. Any name goes into a file URL and comes back
// as the same bytes.
//
// Input: the bytes of a uri-list; the same bytes are also taken as one file name.
#include "TextCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    for (const std::string& url : platform::UriListItems(in)) {
        if (url.empty() || url.front() == '#' || url.find('\n') != std::string::npos) std::abort();
        const std::string path = platform::HostPathOfFileUrl(url);
        if (path.empty()) continue;
        if (path.front() != '/' || path.find('\0') != std::string::npos) std::abort();
        // A path read from a URL is written back as a URL that reads the same.
        if (platform::HostPathOfFileUrl(platform::FileUrl(path)) != path) std::abort();
    }
    // Any name (a NUL cannot be one) survives the trip through a URL and a list.
    std::string name(in.substr(0, in.find('\0')));
    const std::string path = "/d/" + name;
    const std::string url = platform::FileUrl(path);
    const auto items = platform::UriListItems(platform::UriList({url}));
    if (items.size() != 1 || items[0] != url || platform::HostPathOfFileUrl(url) != path) std::abort();
    if (platform::PercentDecode(platform::PercentEncode(in, "/")) != in) std::abort();
    return 0;
}
