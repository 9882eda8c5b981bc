// The scanner commands while the program is built without its scanner control: a scan cannot
// start, which the scan command's event reports as any failed start is reported.
#include "fomRetouch.h"

void fomRetouch::BuildScanner() {}

void fomRetouch::mnuFileReadScanner_Click() { ctlTwain_ScanSuccess(-1, 0); }

void fomRetouch::mnuFileSelectScanner_Click() {}
