/*
 * Answers true unconditionally, so a caller's other branch never runs.
 */
#include "modWinVer.h"

bool IsWinNT()
{
    return true;
}
