#include "SealedRecord.h"

#include <gtest/gtest.h>

#include <string>

TEST(SealedRecord, KnownChecksum)
{
    // The check value of CRC-32/ISO-HDLC.
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32(""), 0u);
    // Continued over the pieces of one input, it is the input's.
    EXPECT_EQ(Crc32("56789", Crc32("1234")), 0xCBF43926u);
}

namespace {
std::string SealedHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[(static_cast<unsigned char>(c) >> 4) & 15];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}
} // namespace

// The bytes on the disk stay what every earlier version wrote and reads, however they are made:
// sealed from a copy or where the payload was built behind the seal's room.
TEST(SealedRecord, TheBytesAreTheStoredLayout)
{
    struct Case {
        const char* magic;
        std::string payload;
        const char* hex;
    };
    const Case cases[] = {
        {"KVTEST01", "abc", "4b565445535430310300000000000000616263647dacb0"},
        {"KV", "", "4b560000000000000000000000000000d2a67d34"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SealedHex(SealRecord(c.magic, c.payload)), c.hex) << c.magic;
        std::string inPlace = std::string(kSealHeadBytes, '\x5A') + c.payload;
        SealInPlace(c.magic, inPlace);
        EXPECT_EQ(SealedHex(inPlace), c.hex) << c.magic << " sealed in place";
    }
}

TEST(SealedRecord, RoundTripsAndRefusesEveryDamage)
{
    const std::string payload("names\0and bytes\xFF", 16);
    const std::string sealed = SealRecord("KVTEST01", payload);
    ASSERT_EQ(OpenSealedRecord("KVTEST01", sealed), payload);
    EXPECT_EQ(OpenSealedRecord("KVTEST01", SealRecord("KVTEST01", "")), std::string());

    EXPECT_FALSE(OpenSealedRecord("KVTEST02", sealed)) << "another magic";
    for (size_t cut = 0; cut < sealed.size(); ++cut)
        EXPECT_FALSE(OpenSealedRecord("KVTEST01", sealed.substr(0, cut))) << "cut at " << cut;
    EXPECT_FALSE(OpenSealedRecord("KVTEST01", sealed + "x")) << "a byte more";
    for (size_t at = 0; at < sealed.size(); ++at) {
        std::string bad = sealed;
        bad[at] = static_cast<char>(bad[at] ^ 0x10);
        EXPECT_FALSE(OpenSealedRecord("KVTEST01", bad)) << "flipped at " << at;
    }
}
