// NOT TO COMMIT: stand-ins until the dialogs and the scanner control are in main.
#include "fomRetouch.h"
void fomRetouch::BuildScanner() {}
void fomRetouch::mnuFileReadScanner_Click() {}
void fomRetouch::mnuFileSelectScanner_Click() {}
