// libFuzzer target for the weighing of a thumbnail's read from a file's header (the queue's
// workers set huge pictures aside by it): any bytes, as a BMP, JPEG or PNG. The answer must agree
// with IsHugePicture (the whole reads' turn), only a JPEG may need the turn for its thumbnail,
// and nothing is read beyond the header.
//
// Input: the type (first byte modulo 3: 0 BMP, 1 JPEG, 2 PNG), then the file's bytes.
#include "FuzzSupport.h"
#include "modPicLoad.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kavrel_fuzz::OwnFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const std::string path = kavrel_fuzz::OwnFolder() + "/picture";
    const int32_t types[] = {1, 2, 6};
    const int32_t type = types[data[0] % 3];
    // A plain rewrite: the header readers see exactly these bytes.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, f) != size - 1) std::abort();
    std::fclose(f);

    const SumnailReadWeight weight = WeighSumnailRead(path, type);
    if (weight != SumnailReadWeight::Ordinary && weight != SumnailReadWeight::Huge &&
        weight != SumnailReadWeight::HugeWithTurn)
        std::abort();
    if (weight == SumnailReadWeight::HugeWithTurn && type != 2) std::abort();
    if ((weight != SumnailReadWeight::Ordinary) != IsHugePicture(path, type)) std::abort();
    return 0;
}
