/*
 * Holds the program's one DialogEntryPoints, built on the first call.
 */
#include "DialogEntries.h"

DialogEntryPoints& DialogEntries()
{
    static DialogEntryPoints entries;
    return entries;
}
