// The entry points of SANE's library that the scanner helper calls.
#pragma once

#include <sane/sane.h>

namespace twain {

struct SaneApi {
    decltype(&::sane_init) init = nullptr;
    decltype(&::sane_exit) exit = nullptr;
    decltype(&::sane_get_devices) getDevices = nullptr;
    decltype(&::sane_open) openDevice = nullptr;
    decltype(&::sane_close) close = nullptr;
    decltype(&::sane_get_parameters) getParameters = nullptr;
    decltype(&::sane_start) start = nullptr;
    decltype(&::sane_read) read = nullptr;
    decltype(&::sane_cancel) cancel = nullptr;
};

} // namespace twain
