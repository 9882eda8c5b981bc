#include "SocketFolder.h"

#include "HostFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

bool Fits(const std::string& folder, size_t nameBytes) { return folder.size() + 1 + nameBytes <= kSocketPathBytes; }

// Why the folder is not one of this user's own that nobody else may enter; "" when it is.
std::string NotPrivate(const std::string& folder)
{
    host::EntryStat st;
    if (const int e = host::StatPath(folder, st, false)) return std::strerror(e);
    if (st.type == host::EntryType::Link) return "シンボリックリンクです";
    if (!st.IsFolder()) return "フォルダではありません";
    if (st.uid != host::EffectiveUserId()) return "他のユーザーのフォルダです";
    if ((st.mode & 077) != 0) return "他のユーザーも入れるフォルダです";
    return {};
}

} // namespace

SocketFolder PrivateSocketFolder(size_t nameBytes, const std::string& fallbackParent)
{
    SocketFolder out;
    const std::string runtime = host::GetEnv("XDG_RUNTIME_DIR").value_or("");
    if (!runtime.empty()) {
        std::string why;
        if (runtime[0] != '/') why = "絶対パスではありません";
        else if (!Fits(runtime, nameBytes)) why = "ソケットのパスに長すぎます";
        else why = NotPrivate(runtime);
        if (why.empty()) {
            out.folder = runtime;
            return out;
        }
        out.why = "XDG_RUNTIME_DIR (" + runtime + ") は使いません: " + why;
    }
    // Made only for this user, whatever the umask: mkdir never widens the mode it is given, and
    // a folder someone else made under the name first is refused below, not taken.
    const std::string own = fallbackParent + "/kavrel-" + std::to_string(host::EffectiveUserId());
    std::string why;
    if (!Fits(own, nameBytes)) {
        why = "ソケットのパスに長すぎます";
    } else {
        if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) why = std::strerror(errno);
        if (why.empty()) why = NotPrivate(own);
    }
    if (why.empty()) {
        out.folder = own;
        return out;
    }
    if (!out.why.empty()) out.why += "; ";
    out.why += own + " は使えません: " + why;
    return out;
}

} // namespace platform
