// The folder for local sockets: the runtime folder when it is this user's alone and short enough,
// else a folder of the program's own under a short parent, never one another user could enter or
// have made.
#include "SocketFolder.h"

#include "HostFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// A short parent for the fallback (the test run's folder may be long): under /tmp, named after
// the run's unique folder, removed at the end.
class ShortParent {
public:
    ShortParent()
    {
        const std::string run = platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp/kavrel-test-x");
        path_ = "/tmp/kvsf-" + fs::path(run).filename().string();
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ShortParent()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

fs::perms Perms(const std::string& path) { return fs::symlink_status(path).permissions() & fs::perms::all; }

} // namespace

TEST(SocketFolder, TheRuntimeFolderWhenItIsUsableElseAFolderOfOurOwn)
{
    const ShortParent parent;
    const std::string own = parent.Path() + "/kavrel-" + std::to_string(platform::host::EffectiveUserId());
    const std::string privateRuntime = parent.Path() + "/run";
    fs::create_directories(privateRuntime);
    fs::permissions(privateRuntime, fs::perms::owner_all, fs::perm_options::replace);
    const std::string openRuntime = parent.Path() + "/run-open";
    fs::create_directories(openRuntime);
    fs::permissions(openRuntime, fs::perms::owner_all | fs::perms::others_exec, fs::perm_options::replace);
    const std::string linkRuntime = parent.Path() + "/run-link";
    fs::create_directory_symlink(privateRuntime, linkRuntime);
    std::string longRuntime = platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp") + "/run-";
    if (longRuntime.size() < 120) longRuntime += std::string(120 - longRuntime.size(), 'x');
    fs::create_directories(longRuntime);
    fs::permissions(longRuntime, fs::perms::owner_all, fs::perm_options::replace);

    struct Case {
        const char* what;
        std::optional<std::string> runtime;
        std::string folder;
        bool runtimePassedOver;
    };
    const Case cases[] = {
        {"unset", std::nullopt, own, false},
        {"empty", std::string(), own, false},
        {"usable", privateRuntime, privateRuntime, false},
        {"open to others", openRuntime, own, true},
        {"a link", linkRuntime, own, true},
        {"120 characters", longRuntime, own, true},
        {"relative", std::string("run"), own, true},
        {"missing", parent.Path() + "/gone", own, true},
    };
    const std::optional<std::string> saved = platform::host::GetEnv("XDG_RUNTIME_DIR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(own);
        if (c.runtime) platform::host::SetEnv("XDG_RUNTIME_DIR", *c.runtime);
        else platform::host::UnsetEnv("XDG_RUNTIME_DIR");
        const platform::SocketFolder got = platform::PrivateSocketFolder(40, parent.Path());
        EXPECT_EQ(got.folder, c.folder);
        EXPECT_EQ(got.why.find("XDG_RUNTIME_DIR") != std::string::npos, c.runtimePassedOver) << got.why;
        if (c.folder == own) {
            EXPECT_EQ(Perms(own), fs::perms::owner_all) << "made for this user alone";
        }
    }
    // A name that fits nowhere below the runtime folder nor the fallback.
    platform::host::SetEnv("XDG_RUNTIME_DIR", privateRuntime);
    const platform::SocketFolder none = platform::PrivateSocketFolder(platform::kSocketPathBytes, parent.Path());
    EXPECT_EQ(none.folder, "");
    EXPECT_NE(none.why.find(own), std::string::npos) << none.why;
    if (saved) platform::host::SetEnv("XDG_RUNTIME_DIR", *saved);
    else platform::host::UnsetEnv("XDG_RUNTIME_DIR");
}

// What stands under the fallback's name is taken only when it is a folder of this user's that
// nobody else may enter: anything else is refused with its reason and left as it is.
TEST(SocketFolder, AFallbackThatIsNotOursAloneIsRefusedAndLeftAlone)
{
    const ShortParent parent;
    const std::string own = parent.Path() + "/kavrel-" + std::to_string(platform::host::EffectiveUserId());
    const std::string elsewhere = parent.Path() + "/elsewhere";
    struct Case {
        const char* what;
        void (*make)(const std::string& own, const std::string& elsewhere);
    };
    const Case cases[] = {
        {"open to others",
         [](const std::string& o, const std::string&) {
             fs::create_directories(o);
             fs::permissions(o, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all,
                             fs::perm_options::replace);
         }},
        {"a link to a folder of ours",
         [](const std::string& o, const std::string& e) {
             fs::create_directories(e);
             fs::permissions(e, fs::perms::owner_all, fs::perm_options::replace);
             fs::create_directory_symlink(e, o);
         }},
        {"a file", [](const std::string& o, const std::string&) { platform::host::CreateNewFile(o); }},
    };
    const std::optional<std::string> saved = platform::host::GetEnv("XDG_RUNTIME_DIR");
    platform::host::UnsetEnv("XDG_RUNTIME_DIR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(own);
        fs::remove_all(elsewhere);
        c.make(own, elsewhere);
        const fs::file_status before = fs::symlink_status(own);
        const platform::SocketFolder got = platform::PrivateSocketFolder(40, parent.Path());
        EXPECT_EQ(got.folder, "");
        EXPECT_NE(got.why.find(own), std::string::npos) << got.why;
        EXPECT_EQ(fs::symlink_status(own).type(), before.type());
        EXPECT_EQ(fs::symlink_status(own).permissions(), before.permissions());
    }
    fs::remove_all(own);
    if (saved) platform::host::SetEnv("XDG_RUNTIME_DIR", *saved);
}
