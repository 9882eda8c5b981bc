// A desktop of its own for one test: XDG data and config folders with desktop entries,
// mimeapps.list files and a Templates folder, the system's MIME database still reachable,
// and recording programs that write down the arguments they were started with.
#pragma once

#include "FormShots.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <stdlib.h>

class XdgFixture {
public:
    XdgFixture()
    {
        const char* base = std::getenv("KAVREL_TEST_ROOT");
        std::string tmpl = std::string(base ? base : "/tmp") + "/xdg-XXXXXX";
        root_ = ::mkdtemp(tmpl.data());
        namespace fs = std::filesystem;
        for (const char* d : {"data/applications", "sys/applications", "config", "sysconfig", "Templates", "bin", "rec"})
            fs::create_directories(root_ + "/" + d);
        // The MIME database comes from the system, the applications only from here. The
        // database's folder outlives each fixture: Qt keeps the folders it found for a while.
        const std::string mimeShare = std::string(base ? base : "/tmp") + "/mimeshare";
        std::error_code ec;
        fs::create_directories(mimeShare, ec);
        fs::create_directory_symlink("/usr/share/mime", mimeShare + "/mime", ec);
        Set("XDG_DATA_HOME", root_ + "/data");
        Set("XDG_DATA_DIRS", root_ + "/sys:" + mimeShare);
        Set("XDG_CONFIG_HOME", root_ + "/config");
        Set("XDG_CONFIG_DIRS", root_ + "/sysconfig");
        Set("XDG_CURRENT_DESKTOP", "Test:Other");
        Set("DBUS_SESSION_BUS_ADDRESS", "");
        Put("config/user-dirs.dirs", "XDG_TEMPLATES_DIR=\"" + root_ + "/Templates\"\n");
    }
    ~XdgFixture()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    XdgFixture(const XdgFixture&) = delete;
    XdgFixture& operator=(const XdgFixture&) = delete;

    const std::string& Root() const { return root_; }
    std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
    void Put(const std::string& rel, const std::string& text) const
    {
        const std::string p = Path(rel);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // Sets a variable for the test's lifetime ("" unsets it).
    void Set(const std::string& var, const std::string& value)
    {
        const char* old = std::getenv(var.c_str());
        saved_.emplace_back(var, old ? std::optional<std::string>(old) : std::nullopt);
        if (value.empty()) ::unsetenv(var.c_str());
        else ::setenv(var.c_str(), value.c_str(), 1);
    }

    // A program that writes its working folder and arguments, NUL-separated, to Record(name).
    std::string Recorder(const std::string& name) const
    {
        const std::string prog = Path("bin/" + name);
        const std::string out = Path("rec/" + name);
        std::ofstream(prog) << "#!/bin/sh\n{ printf '%s\\0' \"$PWD\"; printf '%s\\0' \"$@\"; } > '" << out
                            << ".part' && /bin/mv '" << out << ".part' '" << out << "'\n";
        std::filesystem::permissions(prog, std::filesystem::perms::owner_all);
        return prog;
    }
    // The working folder and arguments a recorder was started with; nullopt when it has not
    // run within the timeout.
    std::optional<std::vector<std::string>> Recorded(const std::string& name, int timeoutMs = 10000) const
    {
        const std::string out = Path("rec/" + name);
        for (int waited = 0; !std::filesystem::exists(out); waited += 20) {
            if (waited >= timeoutMs) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream f(out, std::ios::binary);
        std::vector<std::string> items;
        std::string item;
        while (std::getline(f, item, '\0')) items.push_back(item);
        return items;
    }

private:
    std::string root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Saves a window's picture under the test run's form-shots/, for a person to look at.
inline QImage SaveShot(QWidget* w, const std::string& name) { return SaveFormShot(w, name); }
