/*
 * Selects the picture services in use and supplies a fallback whose answers all mean that nothing
 * was read or stored.
 */
#include "PicServices.h"

namespace {

StandInPicServices g_standIn;
IPicServices* g_services = nullptr;

} // namespace

IPicServices* SetPicServices(IPicServices* services)
{
    IPicServices* old = g_services;
    g_services = services;
    return old;
}

IPicServices& PicServices()
{
    return g_services ? *g_services : g_standIn;
}

DibHandle StandInPicServices::AnalizePicFile(const std::string&, PicInfoRec& rec)
{
    // These fields are reset although no picture comes back, so a reused record keeps none of
    // their values from an earlier file.
    rec.AvgLevel = rec.AvgRed = rec.AvgGreen = rec.AvgBlue = -1;
    rec.SID = -1;
    rec.PicWidth = rec.PicHeight = rec.PicBits = 0;
    rec.Reserved1 = rec.Reserved2 = rec.Reserved3 = 0;
    return 0;
}

int32_t StandInPicServices::AddSumnail(DibHandle, const PicInfoRec&) { return -1; }
void StandInPicServices::DeleteSumnail(int32_t) {}
int32_t StandInPicServices::CopySumnail(int32_t) { return -1; }
DibHandle StandInPicServices::GetSumnailDib(int32_t, int32_t, int32_t) { return 0; }
int32_t StandInPicServices::GetSumnailSize(int32_t) { return 0; }
void StandInPicServices::OptimizeSumnailFiles() {}

int32_t StandInPicServices::ReadInfoTxtMemo(std::string& memo, const std::string&, int32_t)
{
    // Clearing the text keeps it in step with the returned length 0 when the caller passes a used
    // string.
    memo.clear();
    return 0;
}
