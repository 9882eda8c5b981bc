/*
 * Checks that registry-style reads and listings are served from the settings store. The tests
 * write entries through Store, then call RegReadValue, RegEnumKeys or RegEnumValues and compare
 * the result, or the untouched default or array. They share one store and the same top-level
 * "Software" name, so each test deletes that name as its last step; entries left behind would show
 * up in a later listing.
 */
#include "modRegIO3.h"

#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The full backslash path serves unchanged as the section name, which is why the direct GetSetting
// call finds the same entry.
const char* const kSusieKey = "Software\\Velhorne\\Susie\\Plug-in";

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper. The
// calling test runs on, so a failed save also shows up in the expectations after it, and the
// cleanup is still reached.
void Store(const std::string& section, const std::string& key, const std::string& value)
{
    ASSERT_TRUE(platform::SaveSetting(kRegUserStore, section, key, value));
}

} // namespace

TEST(RegReadValue, UserHiveReadsTheSettingsStore)
{
    Store(kSusieKey, "Path", "/opt/susie/プラグイン");
    EXPECT_EQ(RegReadValue(HKEY_CURRENT_USER, kSusieKey, "Path", REG_SZ, std::string()),
              RegValue(std::string("/opt/susie/プラグイン")));
    // The store is the one the programs' settings live in, under its own application.
    EXPECT_EQ(platform::GetSetting("HKEY_CURRENT_USER", kSusieKey, "Path"), "/opt/susie/プラグイン");
    platform::DeleteSetting(kRegUserStore, "Software");
}

TEST(RegReadValue, FailuresGiveTheDefaultInItsOwnType)
{
    Store("Software\\Test", "Number", "-123");
    Store("Software\\Test", "Text", "abc");
    // One above the largest int32_t, 2147483647, so the REG_DWORD row for it expects the default
    // 7.
    Store("Software\\Test", "Big", "2147483648");
    struct Case { int32_t hive; const char* key; const char* value; int32_t type; RegValue def; RegValue want; };
    // The default need not match the requested type: a missing REG_SZ value with default 5 gives
    // the number 5, and an empty RegValue comes back empty. Type 3 gives the default although the
    // text exists. The rows for other hives name entries that do exist under the user hive, so a
    // default there shows that the hive is checked.
    const Case cases[] = {
        {HKEY_CURRENT_USER, "Software\\Test", "Number", REG_DWORD, RegValue(7), RegValue(-123)},
        {HKEY_CURRENT_USER, "Software\\Test", "Number", REG_SZ, RegValue(std::string()), RegValue(std::string("-123"))},
        {HKEY_CURRENT_USER, "Software\\Test", "Text", REG_DWORD, RegValue(7), RegValue(7)},
        {HKEY_CURRENT_USER, "Software\\Test", "Big", REG_DWORD, RegValue(7), RegValue(7)},
        {HKEY_CURRENT_USER, "Software\\Test", "Missing", REG_SZ, RegValue(std::string()), RegValue(std::string())},
        {HKEY_CURRENT_USER, "Software\\Test", "Missing", REG_SZ, RegValue(5), RegValue(5)},
        {HKEY_CURRENT_USER, "Software\\Missing", "Text", REG_SZ, RegValue(std::string("d")), RegValue(std::string("d"))},
        {HKEY_CURRENT_USER, "Software\\Missing", "Number", REG_DWORD, RegValue(-1), RegValue(-1)},
        {HKEY_CURRENT_USER, "Software\\Test", "Text", 3, RegValue(std::string("d")), RegValue(std::string("d"))},
        {HKEY_CURRENT_USER, "Software\\Test", "Text", REG_SZ, RegValue(), RegValue(std::string("abc"))},
        {HKEY_CURRENT_USER, "Software\\Test", "Missing", REG_SZ, RegValue(), RegValue()},
        {HKEY_CLASSES_ROOT, "Software\\Test", "Text", REG_SZ, RegValue(std::string("d")), RegValue(std::string("d"))},
        {HKEY_LOCAL_MACHINE, "Software\\Test", "Number", REG_DWORD, RegValue(1), RegValue(1)},
        {0, "Software\\Test", "Number", REG_DWORD, RegValue(1), RegValue(1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegReadValue(c.hive, c.key, c.value, c.type, c.def), c.want) << c.key << " " << c.value << " " << c.type;
    platform::DeleteSetting(kRegUserStore, "Software");
}

TEST(RegReadValue, TextsUpTo255Cp932BytesComeBackWhole)
{
    const std::string def = "default";
    struct Case { std::string text; bool whole; };
    // The limit counts CP932 bytes, not the UTF-8 bytes held in the string: 253 letters and 漢 are
    // 256 bytes in UTF-8 but 255 in CP932, so they pass. A longer text is not cut; the default
    // replaces it.
    const Case cases[] = {
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {std::string(253, 'a') + "漢", true},   // 253 + 2 bytes in CP932
        {std::string(254, 'a') + "漢", false},  // 256 bytes
        {std::string(254, 'a') + "ｱ", true},    // half-width katakana: one byte
    };
    for (const Case& c : cases) {
        // Each pass overwrites the same entry, so one delete after the loop is enough.
        Store("Software\\Long", "Text", c.text);
        EXPECT_EQ(RegReadValue(HKEY_CURRENT_USER, "Software\\Long", "Text", REG_SZ, def),
                  RegValue(c.whole ? c.text : def))
            << c.text.size();
    }
    platform::DeleteSetting(kRegUserStore, "Software");
}

TEST(RegEnum, ListsSubkeysAndValueNamesInOrder)
{
    // Beta is stored before Alpha and Zeta before Eta, so the expected lists show sorted order,
    // not order of storing.
    Store("Software\\Enum\\Beta", "x", "1");
    // Alpha holds no value of its own and exists only as part of this path. It must still be
    // listed, while Deep, one level further down, must not.
    Store("Software\\Enum\\Alpha\\Deep", "y", "2");
    Store("Software\\Enum", "Zeta", "3");
    Store("Software\\Enum", "Eta", "4");
    // Three old names against two results: the array has to shrink. The single old name used for
    // the values below makes it grow instead.
    std::vector<std::string> names = {"old1", "old2", "old3"};
    EXPECT_EQ(RegEnumKeys(HKEY_CURRENT_USER, "Software\\Enum", names), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta"}));
    names = {"old"};
    EXPECT_EQ(RegEnumValues(HKEY_CURRENT_USER, "Software\\Enum", names), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"Eta", "Zeta"}));
    platform::DeleteSetting(kRegUserStore, "Software");
}

TEST(RegEnum, NothingToListLeavesTheArrayAsItWas)
{
    Store("Software\\Leaf", "x", "1");
    const std::vector<std::string> old = {"kept", "as", "is"};
    struct Case { int32_t hive; const char* key; bool keys; };
    // Leaf does hold a value, so its first row fails only for want of subkeys, and its second only
    // because of the hive.
    const Case cases[] = {
        {HKEY_CURRENT_USER, "Software\\Missing", true},
        {HKEY_CURRENT_USER, "Software\\Missing", false},
        {HKEY_CURRENT_USER, "Software\\Leaf", true}, // a key without subkeys
        {HKEY_CLASSES_ROOT, "Software\\Leaf", false},
        {HKEY_LOCAL_MACHINE, "Software", true},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps a change made by one call from reaching the next.
        std::vector<std::string> names = old;
        const int32_t n = c.keys ? RegEnumKeys(c.hive, c.key, names) : RegEnumValues(c.hive, c.key, names);
        EXPECT_EQ(n, 0) << c.key;
        EXPECT_EQ(names, old) << c.key;
    }
    platform::DeleteSetting(kRegUserStore, "Software");
}

TEST(RegEnum, StopsBeforeANameTooLongForTheSystemsBuffer)
{
    Store("Software\\Names", "a", "1");
    // This name sorts between "a" and "c", which tells stopping from skipping: skipping it would
    // give 2 names, "a" and "c", where 1 is expected.
    Store("Software\\Names", "b" + std::string(255, 'x'), "2"); // 256 bytes
    Store("Software\\Names", "c", "3");
    std::vector<std::string> names;
    EXPECT_EQ(RegEnumValues(HKEY_CURRENT_USER, "Software\\Names", names), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"a"}));
    platform::DeleteSetting(kRegUserStore, "Software");
}
