#include "ProgramStart.h"

#include "XdgFixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(ProgramStart, WhatNamesAProgram)
{
    XdgFixture x; // a folder of its own, and PATH restored afterwards
    x.Put("bin/tool", "#!/bin/sh\n");
    fs::permissions(x.Path("bin/tool"), fs::perms::owner_all);
    x.Put("bin/plain", "not a program");
    fs::create_directories(x.Path("bin/folder"));
    fs::create_symlink(x.Path("bin/tool"), x.Path("bin/link"));
    x.Set("PATH", x.Path("bin"));

    struct Case {
        std::string command;
        std::string found;
    } cases[] = {
        {x.Path("bin/tool"), x.Path("bin/tool")},
        {x.Path("bin//tool"), x.Path("bin/tool")},
        {x.Path("bin/link"), x.Path("bin/link")}, // a link to a program is the program
        {"tool", x.Path("bin/tool")},             // on PATH
        {x.Path("bin/plain"), ""},                // no execute bit
        {"plain", ""},
        {x.Path("bin/folder"), ""},
        {"folder", ""},
        {"bin/tool", ""}, // relative to whatever the current folder is
        {"", ""},
        {"no-such-program", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::FindProgram(c.command), c.found) << c.command;

    // A program beside the running one comes before PATH.
    const std::string name = "kvtool-" + std::to_string(::getpid());
    x.Put("bin/" + name, "#!/bin/sh\n");
    fs::permissions(x.Path("bin/" + name), fs::perms::owner_all);
    EXPECT_EQ(platform::FindProgram(name), x.Path("bin/" + name));
    const std::string beside = QCoreApplication::applicationDirPath().toStdString() + "/" + name;
    std::ofstream(beside) << "#!/bin/sh\n";
    fs::permissions(beside, fs::perms::owner_all);
    EXPECT_EQ(platform::FindProgram(name), beside);
    fs::remove(beside);
    EXPECT_EQ(platform::StartProgram("plain", {}), 0);
    EXPECT_EQ(platform::StartProgram("", {}), 0);
}
