// The platform test the default catalogue asks.
#pragma once

// True: the programs run on the NT line of the system's platforms.
bool IsWinNT();
