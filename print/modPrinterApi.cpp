/*
 * The functions that take a device name ask whichever backend Printers() returns at that moment,
 * and turn an exception into -1 or an empty port, so it never reaches the caller.
 */
#include "modPrinterApi.h"

PrintableArea GetPrintableArea(const PrinterDevice& printer) { return printer.Area(); }

int32_t GetPaperList(std::vector<std::string>& names, std::vector<int16_t>& codes,
                     std::vector<std::pair<int32_t, int32_t>>& sizes, const std::string& DeviceName,
                     const std::string& Port)
{
    (void)Port;
    // Emptied before the printer is asked, so a failure leaves no papers of an earlier call.
    names.clear();
    codes.clear();
    sizes.clear();
    std::vector<PaperInfoRec> papers;
    int32_t n = -1;
    try {
        n = Printers().Papers(DeviceName, papers);
    } catch (...) {
        return -1;
    }
    if (n < 0) return -1;
    for (const PaperInfoRec& p : papers) {
        // The three lists grow together: PrnLoadPaperList reads one paper from the same index in
        // each.
        names.push_back(CutPaperName(p.Name));
        codes.push_back(p.Code);
        sizes.emplace_back(p.Width, p.Height);
    }
    // The length of the lists, not n, since callers index up to it.
    return static_cast<int32_t>(papers.size());
}

std::string GetPrinterPort(const std::string& DeviceName)
{
    std::string port;
    if (DeviceName.empty()) return port;
    try {
        for (const PrinterQueue& q : Printers().Printers())
            if (q.Name == DeviceName) port = q.Location;
    } catch (...) {
    }
    return port;
}

int32_t ShowPrinterProperties(QWidget* owner, const std::string& DeviceName)
{
    (void)owner; // the desktop's settings program opens its own window
    try {
        // Any nonzero result, positive too, becomes -1.
        return Printers().ShowProperties(DeviceName) == 0 ? 0 : -1;
    } catch (...) {
        return -1;
    }
}
