// Stand-in for the free-name search of the copy and move module, until that module is built:
// the path itself when nothing exists there, else stem + " (n)" + extension for the first free
// n from 1 to 9999; "" when none is free. Replace this pair with the module's own GetFreePath.
#pragma once

#include <string>
#include <string_view>

std::string GetFreePath(std::string_view path);
