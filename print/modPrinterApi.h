// The printer functions that the device layer, the print dialog and the printer setup
// dialog share: the printable area of a printer, the paper table of a printer, and the
// printer's settings.
#pragma once

#include "PrinterBackend.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QWidget;

// The printable area of the printer as it is set now, device pixels.
PrintableArea GetPrintableArea(const PrinterDevice& printer);

// The printer's papers: names (at most 64 CP932 bytes), paper codes and sizes (width, height
// in tenths of a millimetre), in the printer's order. The count, -1 when the printer cannot be
// asked. The port is the queue's location; the queue is found by its name.
int32_t GetPaperList(std::vector<std::string>& names, std::vector<int16_t>& codes,
                     std::vector<std::pair<int32_t, int32_t>>& sizes, const std::string& DeviceName,
                     const std::string& Port);

// The port (the queue's location) of the printer of that device name, the last such printer when
// several share it; "" when the name is empty or no printer bears it.
std::string GetPrinterPort(const std::string& DeviceName);

// Opens the desktop's settings of the printer (there is no driver sheet to show modally): 0
// when a settings program was started, -1 when none can be.
int32_t ShowPrinterProperties(QWidget* owner, const std::string& DeviceName);
