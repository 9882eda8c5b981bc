#include "Printers.h"

#include <QPrinterInfo>

#include <atomic>

namespace platform {

namespace {

SystemPrinters g_system;
std::atomic<PrinterList*> g_current{nullptr};

} // namespace

std::string SystemPrinters::CurrentPrinterName() const
{
    return QPrinterInfo::defaultPrinterName().toUtf8().toStdString();
}

PrinterList* SetPrinters(PrinterList* printers)
{
    PrinterList* old = g_current.exchange(printers);
    return old ? old : &g_system;
}

std::string CurrentPrinterName()
{
    PrinterList* p = g_current.load();
    return (p ? p : &g_system)->CurrentPrinterName();
}

} // namespace platform
