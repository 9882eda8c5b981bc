// The printers the desktop offers (CUPS through Qt's print support). Tests install a fake list,
// so that what they see does not depend on the machine's printers.
#pragma once

#include <string>

namespace platform {

class PrinterList {
public:
    virtual ~PrinterList() = default;
    // The device name of the current (default) printer; "" when there is none.
    virtual std::string CurrentPrinterName() const = 0;
};

class SystemPrinters : public PrinterList {
public:
    std::string CurrentPrinterName() const override;
};

class FakePrinters : public PrinterList {
public:
    explicit FakePrinters(std::string current = "") : current_(std::move(current)) {}
    void SetCurrent(std::string name) { current_ = std::move(name); }
    std::string CurrentPrinterName() const override { return current_; }

private:
    std::string current_;
};

// Installs a list (nullptr: the system's again) and returns the one it replaces.
PrinterList* SetPrinters(PrinterList* printers);
std::string CurrentPrinterName();

} // namespace platform
