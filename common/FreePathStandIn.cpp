/*
 * Tests names in turn and reserves none, so the answer holds only for the moment of the call.
 */
#include "FreePathStandIn.h"

#include "modStdLib.h"

std::string GetFreePath(std::string_view path)
{
    if (path.empty()) return {};
    if (!IsPathExist(path)) return std::string(path);
    const std::string stem = PathNoExt(path);
    // For "a.txt" with stem "a" this is ".txt"; an uncut path gives "".
    const std::string ext = stem.size() < path.size() ? std::string(path.substr(stem.size())) : std::string();
    for (int n = 1; n <= 9999; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        if (!IsPathExist(candidate)) return candidate;
    }
    return {};
}
