#include "SealedRecord.h"

#include <gtest/gtest.h>

#include <string>

TEST(SealedRecord, KnownChecksum)
{
    // The check value of CRC-32/ISO-HDLC.
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32(""), 0u);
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
