#include "DataBaseSeams.h"

namespace {

IDataBasePictureInput* g_input = nullptr;

DataBasePictureInputStandIn& StandIn()
{
    // Built on first use and kept for the rest of the process, so its recorded calls accumulate
    // across installs.
    static DataBasePictureInputStandIn standIn;
    return standIn;
}

} // namespace

void DataBasePictureInputStandIn::InitPicTypeRec(PicTypeRec& rec)
{
    // SpiFlg alone survives the reset, so it is read before the row is overwritten.
    const int32_t spiFlg = rec.SpiFlg;
    rec = PicTypeRec{};
    rec.ID = -1;
    rec.SpiFlg = spiFlg;
    rec.EnableFlg = 1;
    rec.StdProg = -1;
    rec.NoProgs.ReDim(1);
    rec.SfxList.ReDim(1);
}

void DataBasePictureInputStandIn::PutPicType(const PicTypeRec& rec)
{
    calls.push_back("PutPicType");
    putTypes.push_back(rec);
}

void DataBasePictureInputStandIn::InitProgramRec(ProgramRec& rec)
{
    rec = ProgramRec{};
    rec.ID = -1;
    rec.WinStyle = 4;
}

IDataBasePictureInput& DataBasePictureInput() { return g_input ? *g_input : StandIn(); }

IDataBasePictureInput* SetDataBasePictureInput(IDataBasePictureInput* input)
{
    IDataBasePictureInput* old = g_input;
    g_input = input;
    return old;
}
