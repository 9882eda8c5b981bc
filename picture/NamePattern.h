// The name patterns of the file-type table and the Susie plug-ins: which file names a pattern
// such as "*.jp?g" takes. Both the type table and the plug-in manager match through it.
#pragma once

#include <string>
#include <string_view>

// The name that is matched: the file-name part of the path, ASCII letters lower-cased.
std::string PicTypeMatchName(std::string_view path);
// True when the whole name matches the pattern: * any run, ? one character, # one digit,
// [list] / [!list] one character in / not in the list (a-b a range by character code); any
// other character itself. A pattern with an unclosed "[" matches nothing.
bool LikeMatch(std::string_view name, std::string_view pattern);
