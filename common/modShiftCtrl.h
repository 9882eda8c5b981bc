// The Shift and Ctrl keys.
#pragma once

// True while the key is held.
bool IsShiftDown();
bool IsCtrlDown();
