// The picture services the catalogue store asks of picture input and the thumbnail store
// (built in picture/): analysing a picture file, storing, copying, reading, measuring and
// deleting thumbnails, compacting the thumbnail data files, and the "Info.txt" memo of a
// picture. The catalogue calls through this interface; picture/ implements it and the programs
// install it at start-up (BindPictureServices). The catalogue's own tests run without picture/:
// for them a stand-in answers that nothing can be read or stored.
#pragma once

#include "DataBaseRec.h"
#include "KavrelApi.h"

#include <cstdint>
#include <string>

class IPicServices {
public:
    virtual ~IPicServices() = default;
    // Reads the picture at the full path by the enabled picture types whose patterns match its
    // name and fills the record (values 3 to 6 and SID set to -1, 9 to 11 and the reserved ones
    // to 0 first; FID, PicTypeNo, MaxLevel and MinLevel keep what the caller set unless the
    // analysis fills them). A new 24-bit thumbnail DIB fitted into 64 pixels, owned by the
    // caller (PicIO_DibFree); 0 when the file is missing or no type can read it.
    virtual DibHandle AnalizePicFile(const std::string& path, PicInfoRec& rec) = 0;
    // The same, with memoryShort telling whether no picture came only because memory was short
    // (a read refused or a wait for memory given up): that says nothing of the file, which is to
    // be read again when memory allows. By default AnalizePicFile, short of nothing.
    virtual DibHandle AnalizePicFileOrWait(const std::string& path, PicInfoRec& rec, bool& memoryShort)
    {
        memoryShort = false;
        return AnalizePicFile(path, rec);
    }
    // Stores the DIB's thumbnail under a new SID (the store picks it; the record is not read for
    // it) and returns it; -1 when it cannot be stored. The DIB stays the caller's.
    virtual int32_t AddSumnail(DibHandle dib, const PicInfoRec& rec) = 0;
    // Frees the thumbnail's index record; an SID not in the store changes nothing.
    virtual void DeleteSumnail(int32_t SID) = 0;
    // A duplicate of the thumbnail under a new SID; -1 when the SID is not stored or the copy fails.
    virtual int32_t CopySumnail(int32_t SID) = 0;
    // A new 24-bit DIB of the thumbnail fitted by the picture's proportions into 64 pixels,
    // owned by the caller; 0 when missing or unreadable.
    virtual DibHandle GetSumnailDib(int32_t SID, int32_t picWidth, int32_t picHeight) = 0;
    // The thumbnail's stored byte count plus 40; 0 when the SID is not in the store.
    virtual int32_t GetSumnailSize(int32_t SID) = 0;
    // Compacts the thumbnail data files (after the catalogue's optimise).
    virtual void OptimizeSumnailFiles() = 0;
    // The picture's paragraph of "Info.txt" in its folder when memoType is 2, else ""; the
    // memo's length.
    virtual int32_t ReadInfoTxtMemo(std::string& memo, const std::string& path, int32_t memoType) = 0;
};

// Installs the services (nullptr: the stand-in again); returns the one replaced (nullptr for
// the stand-in).
IPicServices* SetPicServices(IPicServices* services);
// The services installed now.
IPicServices& PicServices();

// Stand-in until picture/ installs the real services (tests of the catalogue alone): no file can be analysed, no thumbnail is
// stored or found, and there is no "Info.txt" memo.
class StandInPicServices : public IPicServices {
public:
    DibHandle AnalizePicFile(const std::string& path, PicInfoRec& rec) override;
    int32_t AddSumnail(DibHandle dib, const PicInfoRec& rec) override;
    void DeleteSumnail(int32_t SID) override;
    int32_t CopySumnail(int32_t SID) override;
    DibHandle GetSumnailDib(int32_t SID, int32_t picWidth, int32_t picHeight) override;
    int32_t GetSumnailSize(int32_t SID) override;
    void OptimizeSumnailFiles() override;
    int32_t ReadInfoTxtMemo(std::string& memo, const std::string& path, int32_t memoType) override;
};
