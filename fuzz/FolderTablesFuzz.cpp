// The folder and album tables as a loaded catalogue may hold them: any DIDs, VIDs, paths and
// counts (duplicates, negative IDs, a count beyond the array), and any open-folder text. Every
// operation must stay inside the tables; a table without duplicates must keep both lookup
// orders in order through registrations and removals; an open-folder text that reads must be
// written back to a text that reads the same.
#include "modAlbumCtrl.h"
#include "modDataBase.h"
#include "modFolderCtrl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t Next() { return n ? (--n, *p++) : 0; }
    int32_t Small() { return static_cast<int32_t>(Next() % 16) - 2; }
    std::string Name()
    {
        static const char* parts[] = {"a", "B", "\xEF\x80\xBA", "\xF0\xA0\xAE\xB7", "\xE5\x86\x99", "a\\b", ""};
        std::string path = "\\";
        const int depth = Next() % 4;
        for (int i = 0; i < depth; ++i) path += std::string(parts[Next() % 7]) + "\\";
        return path;
    }
};

bool KeysDistinct()
{
    std::set<std::string> keys;
    std::set<int32_t> dids;
    for (int32_t s = 0; s < DataBase.Folders.Count && static_cast<size_t>(s) < DataBase.Folders.Recs.Size(); ++s) {
        const FolderRec& r = DataBase.Folders.Recs[static_cast<size_t>(s)];
        if (r.DID < 0) continue;
        if (r.VID < 0 || !keys.insert(FolderKey(r.VID, r.Path)).second || !dids.insert(r.DID).second) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in{data, size};
    // The open-folder text: the first byte gives its length.
    const size_t textLen = std::min<size_t>(in.Next(), in.n);
    const std::string_view text(reinterpret_cast<const char*>(in.p), textLen);
    in.p += textLen;
    in.n -= textLen;
    std::vector<int32_t> dids;
    const int32_t read = ParseOpenDIDText(text, dids);
    Check(read >= 0 && static_cast<size_t>(read) <= text.size() / 2);
    if (read > 0) {
        std::vector<int32_t> again;
        Check(ParseOpenDIDText(MakeOpenDIDText(dids, read), again) == read && again == dids);
    }

    // A folder table as loaded: the count and array size are chosen apart.
    DataBase.Folders = Table<FolderRec>{};
    const int slots = in.Next() % 12;
    DataBase.Folders.Recs.ReDim(static_cast<size_t>(slots));
    DataBase.Folders.Count = static_cast<int32_t>(in.Next() % 14) - 1;
    for (int s = 0; s < slots; ++s) {
        FolderRec& r = DataBase.Folders.Recs[static_cast<size_t>(s)];
        r.DID = in.Small();
        r.VID = in.Small() % 3;
        r.Path = in.Name();
    }
    DataBase.Albums.Clear();
    const int albums = in.Next() % 4;
    for (int a = 0; a < albums; ++a) {
        const int32_t aid = CreateAlbum("A");
        for (int k = in.Next() % 4; k > 0; --k) AddAlbumDID(aid, in.Small());
        DataBase.Albums.Recs[static_cast<size_t>(GetAlbumIndex(aid))].nDID += in.Next() % 3; // a damaged count
        SetAlbumOpenDIDs(aid, dids, read);
    }
    ResetFolderIndex();
    const bool clean = KeysDistinct();
    if (clean) Check(CheckFolderIndex() == 0);

    std::vector<int32_t> list;
    while (in.n) {
        const int32_t did = in.Small();
        switch (in.Next() % 10) {
        case 0: AddFolder("X:" + in.Name(), in.Next() % 3); break;
        case 1: DeleteFolders({did}, 1); break;
        case 2: DeleteFolderTree(did); break;
        case 3: DeleteMissingFolders({in.Small()}, 1, did); break;
        case 4: {
            const std::vector<std::string> paths = {"X:" + in.Name(), "X:" + in.Name(), ""};
            AddFolders(list, paths, 3, in.Next() % 3);
            break;
        }
        case 5: ListChildFolder(list, did); ListFolderTree(list, did); break;
        case 6: (void)GetFolderName(did); (void)GetParentPath(did); break;
        case 7: ResetFolderIndex(); break;
        case 8: DelAlbumDIDAll(did); ListSearchAlbumDID(list); ListNoSearchAlbumDID(list); break;
        case 9: GetAlbumOpenDIDs(in.Small(), list); SwapAlbumDID(in.Small(), did, in.Small()); break;
        }
        if (clean && KeysDistinct()) Check(CheckFolderIndex() == 0);
    }
    if (KeysDistinct()) {
        ResetFolderIndex();
        for (int32_t s = 0; s < DataBase.Folders.Count && static_cast<size_t>(s) < DataBase.Folders.Recs.Size(); ++s) {
            const FolderRec& r = DataBase.Folders.Recs[static_cast<size_t>(s)];
            if (r.DID >= 0) Check(FolderIndex(r.DID) == s && FolderKeyIndex(r.VID, r.Path) == s);
        }
    }
    return 0;
}
