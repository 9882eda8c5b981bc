/*
 * Tests the Shift and Ctrl bits of the platform's current key modifiers.
 */
#include "modShiftCtrl.h"

#include "SystemServices.h"

bool IsShiftDown()
{
    return (platform::KeyModifiers() & platform::vbShiftMask) != 0;
}

bool IsCtrlDown()
{
    return (platform::KeyModifiers() & platform::vbCtrlMask) != 0;
}
