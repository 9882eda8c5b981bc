// NOT TO COMMIT: stand-ins until the dialogs and the scanner control are in main.
#include "fomRetouch.h"
void fomRetouch::mnuToolResize_Click() {}
void fomRetouch::mnuToolFrame_Click() {}
void fomRetouch::mnuToolValue_Click() {}
void fomRetouch::mnuToolContrast_Click() {}
void fomRetouch::mnuToolShade_Click() {}
void fomRetouch::mnuToolSharp_Click() {}
void fomRetouch::mnuToolMonotone_Click() {}
void fomRetouch::mnuToolPoster_Click() {}
void fomRetouch::mnuToolEnbos_Click() {}
void fomRetouch::mnuToolNoise_Click() {}
void fomRetouch::mnuToolHist_Click() {}
void fomRetouch::mnuToolLevel_Click() {}
void fomRetouch::mnuToolHSV_Click() {}
void fomRetouch::BuildScanner() {}
void fomRetouch::mnuFileReadScanner_Click() {}
void fomRetouch::mnuFileSelectScanner_Click() {}
