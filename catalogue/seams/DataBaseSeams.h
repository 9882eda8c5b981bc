// What the catalogue's defaults, load and reset need of the picture input, which is built
// later: the file-type and program rows (their record resets and the storing of a type), the
// picture types of new Susie plug-ins, and the rebuild of the thumbnail index after a load.
// The picture input implements the interface and is installed by the program at start-up;
// until then (and in the catalogue's own tests) a stand-in records the calls.
#pragma once

#include "DataBaseRec.h"

#include <string>
#include <vector>

class IDataBasePictureInput {
public:
    virtual ~IDataBasePictureInput() = default;
    // A file-type row reset to a free, enabled row without program, texts or patterns.
    virtual void InitPicTypeRec(PicTypeRec& rec) = 0;
    // Stores the row under its own ID in the running catalogue's file-type table.
    virtual void PutPicType(const PicTypeRec& rec) = 0;
    // A program row reset: ID -1, window style 4, long-name flag 0, empty texts.
    virtual void InitProgramRec(ProgramRec& rec) = 0;
    // Picture types for the Susie plug-ins the table does not know yet (when the setting is on).
    virtual void AddSusiePicTypes() = 0;
    // Rebuilds the thumbnail index after the catalogue was read.
    virtual void ResetSumnailStore() = 0;
};

// Stand-in: remembers every call in order ("PutPicType", "AddSusiePicTypes",
// "ResetSumnailStore") and the rows it was given; the record resets fill the rows as the real
// ones do, so the defaults around them can be checked.
class DataBasePictureInputStandIn : public IDataBasePictureInput {
public:
    std::vector<std::string> calls;
    std::vector<PicTypeRec> putTypes;
    void InitPicTypeRec(PicTypeRec& rec) override;
    void PutPicType(const PicTypeRec& rec) override;
    void InitProgramRec(ProgramRec& rec) override;
    void AddSusiePicTypes() override { calls.push_back("AddSusiePicTypes"); }
    void ResetSumnailStore() override { calls.push_back("ResetSumnailStore"); }
};

// The installed picture input (the stand-in until one is installed).
IDataBasePictureInput& DataBasePictureInput();
// Install (nullptr: the stand-in again); returns the one replaced (nullptr for the stand-in).
IDataBasePictureInput* SetDataBasePictureInput(IDataBasePictureInput* input);
