// The host-file module: the regular-file opener, the atomic writer and its faults, folders,
// the environment and libraries.
#include "HostFaults.h"
#include "HostFile.h"

#include "FileSizeLimit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
namespace host = platform::host;

namespace {

// Gives a test an empty folder under KAVREL_TEST_ROOT, or under /tmp when that is not set. What an
// earlier run left is removed first, because many tests compare the folder's whole listing through
// Names. Calling it again with the same name wipes the folder, so two tests that share a name must
// not run at the same time.
fs::path Scratch(const std::string& name)
{
    const fs::path p = fs::path(host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp")) / "hostfile" / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// The stream is a temporary that closes at the end of the statement, so the bytes can be read by
// the next line. An existing file is truncated in place and keeps its permission bits.
void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison with the expected text.
std::string Get(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Follows links, so a link gives its target's mode. The failure value has bits outside 07777 and
// therefore never equals a real mode.
uint32_t ModeOf(const fs::path& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFFFFF;
}

// Lists one level only, by name and whatever the kind: links, FIFOs, folders and dot-files are
// included. A leftover ".kv" temporary therefore breaks an exact comparison with the expected set.
std::set<std::string> Names(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The process umask as the kernel reports it, read without changing it.
int CurrentUmask()
{
    // The umask() call can only tell the mask by setting a new one, which would disturb the very
    // thing the thread test measures.
    std::ifstream in("/proc/self/status");
    std::string line;
    // The value is octal text after the label: for "Umask:" followed by a tab and 0022, the part
    // from position 6 is parsed in base 8, the leading blank is skipped, and the result is 022.
    while (std::getline(in, line))
        if (line.rfind("Umask:", 0) == 0) return std::stoi(line.substr(6), nullptr, 8);
    // No mask is negative, so a status file without the line cannot pass for a real answer.
    return -1;
}

// Sets the umask for one test and puts the old one back.
struct UmaskScope {
    mode_t saved;
    // umask() returns the mask it replaces, so saving the old one and setting the new one are a
    // single call.
    explicit UmaskScope(mode_t m) : saved(::umask(m)) {}
    // The mask belongs to the whole process, so threads started inside the scope have to be joined
    // before it ends. The destructor also runs when an ASSERT leaves the test early.
    ~UmaskScope() { ::umask(saved); }
};

// Finds out by trying: O_TMPFILE makes a file without a name, which is gone once its descriptor is
// closed, so the probe leaves no entry behind. The answer holds for the file system of this folder
// only.
bool HasTmpFile(const fs::path& dir)
{
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

} // namespace

// Each path is opened under a time limit and compared with the errno expected, then one good file
// is read by position, in sequence and whole.
TEST(HostRead, OnlyRegularFilesOpenAndNothingElseBlocks)
{
    const fs::path dir = Scratch("read");
    Put(dir / "a.bin", "abcdef");
    // A plain read-only open of a FIFO without a writer waits for one, which is the blocking the
    // test's name speaks of.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    struct Case { fs::path path; int error; };
    // An error of 0 means the path opens. Folders are told apart from other things that are no
    // files: EISDIR for the folder, ENODEV for the FIFO and the device. The last case uses a file
    // as if it were a folder.
    const Case cases[] = {
        {dir / "a.bin", 0}, {dir / "pipe", ENODEV}, {dir, EISDIR}, {"/dev/zero", ENODEV},
        {dir / "missing", ENOENT}, {dir / "a.bin/x", ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto start = std::chrono::steady_clock::now();
        host::ReadFile f;
        EXPECT_EQ(f.Open(c.path), c.error);
        EXPECT_EQ(f.IsOpen(), c.error == 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    host::ReadFile f;
    ASSERT_EQ(f.Open(dir / "a.bin"), 0);
    EXPECT_EQ(f.Size(), 6);
    char buf[8] = {};
    // Eight bytes are asked for from offset 2 of a six-byte file, so only the four that are left
    // come back.
    EXPECT_EQ(f.ReadAt(2, buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    // The sequential read still starts at the first byte: ReadAt does not move the position that
    // Read uses.
    EXPECT_EQ(f.Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    std::string whole;
    EXPECT_EQ(host::ReadWholeFile(dir / "a.bin", whole, 100), 0);
    EXPECT_EQ(whole, "abcdef");
    // The last argument is the largest size accepted. Six bytes against a limit of 5 are refused
    // with EFBIG rather than cut short.
    EXPECT_EQ(host::ReadWholeFile(dir / "a.bin", whole, 5), EFBIG);
    EXPECT_EQ(host::ReadWholeFile(dir / "pipe", whole, 100), ENODEV);
    // The descriptor is not inherited by programs we start.
    EXPECT_TRUE(::fcntl(::fileno(std::unique_ptr<FILE, int (*)(FILE*)>(f.ReleaseToStream(), std::fclose).get()), F_GETFD) &
                FD_CLOEXEC);
}

// Writes into the existing file at an offset, in contrast to the atomic writer, which replaces the
// file.
TEST(HostWriteAt, WritesInPlaceCreatesAndRefusesWhatIsNoFile)
{
    const fs::path dir = Scratch("writeat");
    Put(dir / "a.bin", "abcdef");
    EXPECT_EQ(host::WriteFileAt(dir / "a.bin", 2, "XY", 2), 0);
    EXPECT_EQ(Get(dir / "a.bin"), "abXYef");
    // Offset 8 lies two bytes past the end of the six-byte file, so the gap at 6 and 7 is filled
    // with zero bytes and the size becomes 9.
    EXPECT_EQ(host::WriteFileAt(dir / "a.bin", 8, "Z", 1), 0);
    // The length is passed because a string made from the literal alone would end at its first
    // zero byte.
    EXPECT_EQ(Get(dir / "a.bin"), std::string("abXYef\0\0Z", 9));
    EXPECT_EQ(host::WriteFileAt(dir / "new.bin", 0, "new", 3), 0);
    EXPECT_EQ(Get(dir / "new.bin"), "new");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    struct Case { fs::path path; int64_t offset; int error; };
    // A negative offset is refused before anything is written, and a missing parent folder is
    // reported, not made.
    const Case cases[] = {
        {dir / "pipe", 0, ENODEV}, {dir, 0, EISDIR}, {dir / "a.bin", -1, EINVAL}, {dir / "none" / "x", 0, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(host::WriteFileAt(c.path, c.offset, "q", 1), c.error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    // The refused write at offset -1 has left the bytes and the size as they were.
    EXPECT_EQ(Get(dir / "a.bin"), std::string("abXYef\0\0Z", 9));
}

// The umask is shared by all threads of the process. A writer that learnt it by setting and
// restoring it could let two saves interleave, leaving a wrong mask behind or files with the wrong
// mode; two threads with 200 saves each give that a chance to show.
TEST(AtomicSave, TwoThreadsSavingLeaveTheUmaskAlone)
{
    UmaskScope scope(022);
    const fs::path dir = Scratch("umask");
    const auto saveMany = [&](int thread) {
        // The thread number in the name keeps the two threads off each other's files, which is why
        // exactly 400 files are expected below.
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(host::WriteFileAtomic(dir / (std::to_string(thread) + "-" + std::to_string(i)), "x"), 0);
    };
    std::thread a(saveMany, 0), b(saveMany, 1);
    a.join();
    b.join();
    EXPECT_EQ(CurrentUmask(), 022);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        ++files;
        // A new file gets 0666 less the mask: with 022 that is 0644. One save made under a changed
        // mask would differ here.
        EXPECT_EQ(ModeOf(e.path()), 0644u) << e.path();
    }
    EXPECT_EQ(files, 400u);
}

// A replaced file hands its mode on to the new content whatever the umask is, while a file that
// did not exist takes 0666 less the umask.
TEST(AtomicSave, PermissionBitsOfTheReplacedFileStay)
{
    const fs::path dir = Scratch("mode");
    struct Case { const char* name; mode_t umask; uint32_t before; uint32_t after; };
    // A "before" of 0 means that no file is there yet. The "script" row keeps 0755 although a
    // umask of 077 would strip the group and other bits; "new-027" has no old mode to keep and
    // gets 0666 & ~027 = 0640.
    const Case cases[] = {
        {"private", 022, 0600, 0600}, {"group", 022, 0640, 0640}, {"script", 077, 0755, 0755},
        {"new-022", 022, 0, 0644},    {"new-027", 027, 0, 0640},  {"new-000", 0, 0, 0666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UmaskScope scope(c.umask);
        const fs::path p = dir / c.name;
        if (c.before) {
            Put(p, "old");
            // The mode is set explicitly because the file Put creates is subject to the umask of
            // the case.
            ASSERT_EQ(::chmod(p.c_str(), c.before), 0);
        }
        EXPECT_EQ(host::WriteFileAtomic(p, "new"), 0);
        EXPECT_EQ(Get(p), "new");
        EXPECT_EQ(ModeOf(p), c.after);
    }
}

TEST(AtomicSave, ASaveSyncsTheFileAndItsFolderOnceEach)
{
    const fs::path dir = Scratch("syncs");
    // The repeated name covers both ways of saving: the first "new.ini" creates the file and the
    // second replaces it, and both must cost the same two syncs.
    for (const char* name : {"new.ini", "new.ini", "other.ini"}) {
        SCOPED_TRACE(name);
        const uint64_t before = host::SyncCount();
        EXPECT_EQ(host::WriteFileAtomic(dir / name, "text"), 0);
        EXPECT_EQ(host::SyncCount() - before, 2u);
    }
    // A save that fails before its data reach the disk syncs nothing.
    host::FailNextSave(host::SaveStep::Write, ENOSPC);
    // The count is taken anew after the loop, so that only the failing save is measured.
    const uint64_t before = host::SyncCount();
    EXPECT_EQ(host::WriteFileAtomic(dir / "new.ini", "more"), ENOSPC);
    EXPECT_EQ(host::SyncCount(), before);
}

TEST(AtomicSave, ReadOnlyFileIsRefusedAndLeftWhole)
{
    // Root may write anywhere, so the owner's write bit decides, not access().
    const fs::path dir = Scratch("readonly");
    // None of these modes has the owner's write bit; 0555 shows that execute bits make no
    // difference.
    for (const uint32_t mode : {0444u, 0555u, 0400u}) {
        SCOPED_TRACE(mode);
        const fs::path p = dir / "ro.jpg";
        Put(p, "keep me");
        ASSERT_EQ(::chmod(p.c_str(), mode), 0);
        EXPECT_EQ(host::WriteFileAtomic(p, "replaced"), EACCES);
        host::AtomicFile f;
        // The refusal comes from Open already, before a caller has produced any content.
        EXPECT_EQ(f.Open(p), EACCES);
        EXPECT_EQ(Get(p), "keep me");
        EXPECT_EQ(ModeOf(p), mode);
        EXPECT_EQ(Names(dir), std::set<std::string>{"ro.jpg"});
        ::chmod(p.c_str(), 0644);
        // Every mode starts from a file made anew; Put could not reopen a read-only one unless run
        // as root.
        fs::remove(p);
    }
}

// The save has to resolve the link first: a rename onto the link's own name would replace the link
// with a plain file and leave the target with its old content.
TEST(AtomicSave, SavingThroughALinkWritesItsTarget)
{
    const fs::path dir = Scratch("link");
    fs::create_directories(dir / "real");
    Put(dir / "real" / "a.jpg", "old");
    ::chmod((dir / "real" / "a.jpg").c_str(), 0600);
    // A relative target counts from the folder that holds the link, not from the working
    // directory, so the writer must resolve it there.
    fs::create_symlink("real/a.jpg", dir / "rel.jpg");          // relative
    fs::create_symlink(dir / "real" / "a.jpg", dir / "abs.jpg"); // absolute
    fs::create_symlink("rel.jpg", dir / "chain.jpg");            // a link to a link
    fs::create_symlink("real/new.jpg", dir / "dangling.jpg");    // names a file not made yet
    for (const char* link : {"rel.jpg", "abs.jpg", "chain.jpg"}) {
        SCOPED_TRACE(link);
        const std::string text = std::string("via ") + link;
        EXPECT_EQ(host::WriteFileAtomic(dir / link, text), 0);
        EXPECT_TRUE(fs::is_symlink(dir / link));
        EXPECT_EQ(Get(dir / "real" / "a.jpg"), text);
        // The kept mode is the target's 0600, not that of the link.
        EXPECT_EQ(ModeOf(dir / "real" / "a.jpg"), 0600u);
    }
    EXPECT_EQ(host::WriteFileAtomic(dir / "dangling.jpg", "made"), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.jpg"));
    EXPECT_EQ(Get(dir / "real" / "new.jpg"), "made");
    // The target's folder holds just the two saved files, so no temporary was left beside them
    // either.
    EXPECT_EQ(Names(dir / "real"), (std::set<std::string>{"a.jpg", "new.jpg"}));
    // A loop of links is no file.
    fs::create_symlink("loop2", dir / "loop1");
    // The second link closes the circle, loop1 to loop2 and back, so resolving it never reaches a
    // file and must end with ELOOP.
    fs::create_symlink("loop1", dir / "loop2");
    EXPECT_EQ(host::WriteFileAtomic(dir / "loop1", "x"), ELOOP);
}

// A name may have 255 bytes on the usual Linux file systems. A temporary named by adding to the
// file's own name would pass that limit and fail, so its name must not grow with the target's.
TEST(AtomicSave, LongNamesSaveWithShortTemporaries)
{
    const fs::path dir = Scratch("long");
    std::string name;
    for (int i = 0; i < 82; ++i) name += "漢";
    name += ".jpg";
    // The character takes three bytes in UTF-8: 82 * 3 + 4 for ".jpg" makes 250. The limit counts
    // bytes, not characters.
    ASSERT_EQ(name.size(), 250u);
    for (const std::string& n : {name, std::string(255, 'a')}) {
        EXPECT_EQ(host::WriteFileAtomic(dir / n, "first"), 0);
        EXPECT_EQ(host::WriteFileAtomic(dir / n, "second"), 0);
        EXPECT_EQ(Get(dir / n), "second");
    }
    EXPECT_EQ(Names(dir).size(), 2u);
}

// Injects an error at each step of a save in turn, then lets real writes fail at a size limit. In
// every case the caller gets the error, the old content stays and the folder holds no extra name.
TEST(AtomicSave, AFailureAtAnyStepLeavesTheOldFileAndNoTemporary)
{
    const fs::path dir = Scratch("fail");
    const fs::path p = dir / "keep.dat";
    struct Case { host::SaveStep step; int error; };
    std::vector<Case> cases = {
        {host::SaveStep::Create, EMFILE}, {host::SaveStep::Write, ENOSPC},
        {host::SaveStep::Sync, EIO},      {host::SaveStep::Rename, EXDEV},
    };
    // Giving a name to an unnamed temporary is a step of its own only where O_TMPFILE works;
    // elsewhere the injected fault would have nothing to hit.
    if (HasTmpFile(dir)) cases.push_back({host::SaveStep::Link, EMLINK});
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        Put(p, "old");
        host::FailNextSave(c.step, c.error);
        EXPECT_EQ(host::WriteFileAtomic(p, std::string(100000, 'n')), c.error);
        // Clears the fault in case the save did not reach that step, so that it cannot strike a
        // later save.
        host::FailNextSave(host::SaveStep::None, 0);
        EXPECT_EQ(Get(p), "old");
        EXPECT_EQ(Names(dir), std::set<std::string>{"keep.dat"});
    }
    // A disk that fills up part-way, whole and streamed in pieces.
    int rc = 0;
    // The result is carried out through rc and checked after the limit is lifted.
    kavrel_test::WithFileSizeLimit([&] { rc = host::WriteFileAtomic(p, std::string(100000, 'n')); });
    EXPECT_EQ(rc, EFBIG);
    {
        host::AtomicFile f;
        ASSERT_EQ(f.Open(p), 0);
        kavrel_test::WithFileSizeLimit([&] {
            // The results of the single writes are left unread on purpose: the first failure has
            // to stick, so that a caller who checks only Commit still learns of it.
            for (int i = 0; i < 20; ++i) f.Write(std::string(1000, 'n'));
            rc = f.Commit();
        });
        EXPECT_EQ(rc, EFBIG);
        EXPECT_EQ(f.Error(), EFBIG);
    }
    EXPECT_EQ(Get(p), "old");
    EXPECT_EQ(Names(dir), std::set<std::string>{"keep.dat"});
    // Nothing to replace: a folder or a FIFO in the file's place, or no folder at all.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    EXPECT_EQ(host::WriteFileAtomic(dir / "pipe", "x"), ENODEV);
    EXPECT_EQ(host::WriteFileAtomic(dir, "x"), EISDIR);
    EXPECT_EQ(host::WriteFileAtomic(dir / "nodir" / "a", "x"), ENOENT);
    // The trailing separator asks for a folder, so the answer is the same EISDIR as for the folder
    // itself.
    EXPECT_EQ(host::WriteFileAtomic(dir.string() + "/", "x"), EISDIR);
    EXPECT_EQ(Names(dir), (std::set<std::string>{"keep.dat", "pipe"}));
}

// Write and the stdio stream can be mixed, and the content shows under the real name only at
// Commit. Destroying the object without Commit must drop the temporary and leave the old file.
TEST(AtomicSave, PiecesThroughWritesAndAStreamAndAnAbandonedSave)
{
    const fs::path dir = Scratch("pieces");
    const fs::path p = dir / "cat.dat";
    Put(p, "old");
    {
        host::AtomicFile f;
        ASSERT_EQ(f.Open(p), 0);
        EXPECT_EQ(f.Write("never "), 0);
        // Destroyed without Commit: the save is abandoned.
    }
    EXPECT_EQ(Get(p), "old");
    EXPECT_EQ(Names(dir), std::set<std::string>{"cat.dat"});
    host::AtomicFile f;
    ASSERT_EQ(f.Open(p), 0);
    EXPECT_EQ(f.Write("one "), 0);
    // Text put into the stream must come out between the two Write calls, in the order of the
    // calls, although stdio buffers it.
    std::fputs("two ", f.Stream());
    EXPECT_EQ(f.Write("three"), 0);
    EXPECT_EQ(Get(p), "old") << "nothing shows before the commit";
    EXPECT_EQ(f.Commit(), 0);
    EXPECT_EQ(Get(p), "one two three");
    EXPECT_EQ(Names(dir), std::set<std::string>{"cat.dat"});
    EXPECT_EQ(f.Commit(), EBADF) << "a committed save is over";
}

// Kills child processes in the middle of a save and looks at what is left. One undisturbed save is
// timed first, so that later kills can be aimed inside the commit.
TEST(AtomicSave, AKilledSaveLeavesTheOldFileWholeAndNoTemporary)
{
    // On the real disk of the test folder (O_TMPFILE where the file system offers it).
    const fs::path dir = Scratch("killed");
    const fs::path p = dir / "big.jpg";
    // The old file has 1 MiB and the new one 100 MiB, so the size alone tells which is there, and
    // any third size means a torn file.
    const std::string old(1 << 20, 'o');
    const std::vector<char> piece(1 << 20, 'n');
    constexpr int kPieces = 100; // 100 MB
    const bool unnamed = HasTmpFile(dir);
    // One save in a child process, which reports each piece written ('w') through a pipe, then
    // ('c') that it waits for the word to commit, and ends with status 0 when the save
    // succeeded. Until that word it never reaches the commit, however late the kill comes.
    struct Child {
        pid_t pid;
        int progress;
        int go;
    };
    // Forks a child that saves in step with the parent over two pipes: "up" carries its progress
    // marks and "down" the word to commit. A pid of -1 tells the caller that a pipe or the fork
    // failed.
    const auto startSave = [&] {
        int up[2], down[2];
        if (::pipe2(up, O_CLOEXEC) != 0) return Child{-1, -1, -1};
        if (::pipe2(down, O_CLOEXEC) != 0) return Child{-1, -1, -1};
        // The child leaves through _exit on each path, so it never runs the rest of the test
        // program or flushes output buffers copied from the parent.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            host::AtomicFile f;
            bool ok = f.Open(p) == 0;
            // After a failed write the loop stops but the 'c' mark is still sent; the failure then
            // shows as exit status 1.
            for (int i = 0; ok && i < kPieces; ++i) {
                ok = f.Write(piece.data(), piece.size()) == 0;
                (void)!::write(up[1], "w", 1);
            }
            (void)!::write(up[1], "c", 1);
            char word;
            // A read of 0 bytes means the parent closed its end without giving the word, so the
            // child quits without committing.
            if (::read(down[0], &word, 1) != 1) ::_exit(2);
            ::_exit(ok && f.Commit() == 0 ? 0 : 1);
        }
        ::close(up[1]);
        ::close(down[0]);
        // The parent has closed its copies of the child's ends. Were up[1] still open here, a read
        // in waitFor would not see the end of the pipe when the child dies, and would wait for
        // good.
        return Child{pid, up[0], down[1]};
    };
    // Waits until the child reported `marks` marks (or ended).
    const auto waitFor = [](int fd, int marks) {
        char c;
        for (int seen = 0; seen < marks && ::read(fd, &c, 1) == 1;) ++seen;
    };
    // Whatever is in the folder besides the saved file counts as a temporary, whatever its name.
    const auto temporaries = [&] {
        std::set<std::string> names = Names(dir);
        names.erase("big.jpg");
        return names;
    };
    // How long the commit (sync, name, rename) takes here.
    Put(p, old);
    Child calib = startSave();
    ASSERT_GT(calib.pid, 0);
    // One mark for each of the 100 pieces plus the final 'c': after 101 marks the child is waiting
    // just before its commit.
    waitFor(calib.progress, kPieces + 1);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(::write(calib.go, "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(calib.pid, &status, 0), calib.pid);
    // The time runs from the word to the reaped child, so it includes the child's exit and is
    // slightly longer than the commit alone.
    const auto commit = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    ::close(calib.progress);
    ::close(calib.go);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(fs::file_size(p), piece.size() * kPieces);

    // Moments: after a random number of pieces, or inside the first part of the commit.
    std::mt19937 random(12345);
    // The generator has a fixed seed, so each run draws the same series of moments; only the
    // timing of the processes varies.
    std::uniform_real_distribution<double> moment(0.0, 1.0);
    int killed = 0, inCommit = 0, leftInCommit = 0;
    // An attempt counts only when the kill arrived in time, so up to 100 are allowed to collect 30
    // kills.
    for (int attempt = 0; killed < 30 && attempt < 100; ++attempt) {
        Put(p, old);
        const double m = moment(random);
        // The draw is split at 0.75. Below it the kill follows a number of pieces: 0.375 gives
        // 0.375 / 0.75 * 100 = 50. From 0.75 on it falls into the commit.
        const bool duringCommit = m >= 0.75;
        Child child = startSave();
        ASSERT_GT(child.pid, 0);
        if (!duringCommit) {
            waitFor(child.progress, static_cast<int>(m / 0.75 * kPieces));
        } else {
            waitFor(child.progress, kPieces + 1);
            ASSERT_EQ(::write(child.go, "g", 1), 1);
            // Spreads the kill over the first 80% of the measured commit time: a draw of 0.875
            // gives 0.125 / 0.25 * 0.8 = 0.4, so the parent sleeps 40% of it.
            std::this_thread::sleep_for(commit * ((m - 0.75) / 0.25 * 0.8));
        }
        ::kill(child.pid, SIGKILL);
        ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
        ::close(child.progress);
        ::close(child.go);
        if (!WIFSIGNALED(status)) continue; // it finished before the kill: another moment
        ++killed;
        const auto size = fs::file_size(p);
        const std::set<std::string> left = temporaries();
        if (!duringCommit) {
            EXPECT_EQ(size, old.size()) << "the old file is gone after a kill at piece " << static_cast<int>(m / 0.75 * kPieces);
            EXPECT_EQ(Get(p), old);
            // Without O_TMPFILE the named temporary stays until the next save.
            if (unnamed) {
                EXPECT_EQ(left, std::set<std::string>{}) << "a temporary was left behind";
            }
        } else {
            // Inside the commit the file is whole: the old one, or the new one after the rename.
            ++inCommit;
            // Either size is right, since the rename may or may not have happened before the kill;
            // it swaps the whole file at once.
            EXPECT_TRUE(size == old.size() || size == piece.size() * kPieces) << "a torn file after a kill";
            if (size == old.size()) {
                EXPECT_EQ(Get(p), old);
            }
            // A kill between naming the temporary and the rename leaves that one temporary,
            // whole and beside the old file.
            if (!left.empty()) {
                ++leftInCommit;
                ASSERT_EQ(left.size(), 1u);
                // The name is ".kv" and twelve more characters, 15 bytes in all, the form that a
                // later save recognises as a leftover.
                EXPECT_EQ(left.begin()->size(), 15u);
                EXPECT_EQ(left.begin()->rfind(".kv", 0), 0u);
                // By the time the commit starts all 100 pieces have been written, so even the
                // leftover must have its full size.
                EXPECT_EQ(fs::file_size(dir / *left.begin()), piece.size() * kPieces);
                EXPECT_EQ(size, old.size());
            }
        }
        // The next save into the folder removes what a killed one left.
        EXPECT_EQ(host::WriteFileAtomic(p, old), 0);
        EXPECT_EQ(Names(dir), std::set<std::string>{"big.jpg"}) << "the next save kept a temporary";
        // Clears anything the save above failed to remove, so that one failure does not spoil the
        // attempts that follow.
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path() != p) fs::remove(e.path());
    }
    EXPECT_EQ(killed, 30);
    // How many kills land in the commit depends on the machine's timing, so the numbers are
    // recorded with the result and not checked.
    RecordProperty("killed_in_commit", inCommit);
    RecordProperty("temporary_left_in_commit", leftInCommit);
}

// The lock is how a sweep tells the temporary of a running save from one left by a killed process,
// so it has to last until the commit is over.
TEST(AtomicSave, ASaveHoldsItsTemporaryLockedUntilTheCommitIsOver)
{
    const fs::path dir = Scratch("locked");
    const fs::path p = dir / "a.dat";
    host::AtomicFile f;
    ASSERT_EQ(f.Open(p), 0);
    EXPECT_EQ(f.Write("content"), 0);
    // The stream's descriptor is the temporary's own; opening it anew gives another holder.
    const int fd = ::fileno(f.Stream());
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    // A flock lock belongs to the open file description. A dup of the descriptor would share the
    // save's lock and be let in; opening through /proc makes a separate description, as another
    // process would have.
    const int other = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // LOCK_NB makes the attempt fail at once with EWOULDBLOCK; without it the test would wait for
    // a lock that it holds itself.
    EXPECT_EQ(::flock(other, LOCK_SH | LOCK_NB), -1) << "the temporary of a running save is not locked";
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(f.Commit(), 0);
    // Over: the saved file is free to anyone.
    EXPECT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
    ::close(other);
    EXPECT_EQ(Get(p), "content");
}

// A leftover is removed only when everything fits: the exact name form, a regular file with no
// second name, and no lock held on it. The folder is filled with one stale file and many entries
// that each miss one condition.
TEST(AtomicSave, ASaveRemovesOnlyTheStaleTemporariesOfOurs)
{
    const fs::path dir = Scratch("sweep");
    fs::create_directories(dir / "elsewhere");
    Put(dir / "elsewhere" / "target", "t");
    // What a killed save leaves, and one a running save holds.
    Put(dir / ".kv0123456789ab", "stale");
    Put(dir / ".kvfedcba987654", "held");
    const int holder = ::open((dir / ".kvfedcba987654").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // The lock stands in for a save still running in another process.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // Everything else stays, whatever its name looks like.
    std::set<std::string> kept = {".kvfedcba987654", "elsewhere", "a.jpg"};
    // Near misses of ".kv" plus twelve lowercase hex digits: 11 or 13 characters after the prefix,
    // letters that are not hex, capitals, no leading dot, and text before or after the pattern.
    for (const char* name : {".kvnothex00000", ".kvnothex000000", ".kv0123456789abc", ".kv0123456789a",
                             ".kv0123456789AB", "kv0123456789abc", "x.kv0123456789ab", ".kv0123456789ab.jpg"}) {
        Put(dir / name, "user");
        kept.insert(name);
    }
    fs::create_directories(dir / ".kv111111111111");             // a folder
    fs::create_symlink("elsewhere/target", dir / ".kv222222222222"); // a link to a file nobody holds
    ASSERT_EQ(::mkfifo((dir / ".kv333333333333").c_str(), 0644), 0); // opening it would wait
    Put(dir / "twice", "two names");
    // The link makes the file's name count 2. A temporary of the writer has a single name, so a
    // file with two belongs to someone else.
    fs::create_hard_link(dir / "twice", dir / ".kv444444444444"); // a file with another name
    kept.insert({".kv111111111111", ".kv222222222222", ".kv333333333333", "twice", ".kv444444444444"});

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host::WriteFileAtomic(dir / "a.jpg", "saved"), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Of all the names made above, only ".kv0123456789ab" is missing from the expected set: the
    // single stale file.
    EXPECT_EQ(Names(dir), kept);
    EXPECT_EQ(Get(dir / "elsewhere" / "target"), "t");
    EXPECT_EQ(Get(dir / "twice"), "two names");
    for (const char* name : {".kvnothex00000", ".kv0123456789AB"}) EXPECT_EQ(Get(dir / name), "user");

    // Once its holder is gone, the next save removes it too.
    ::close(holder);
    EXPECT_EQ(host::WriteFileAtomic(dir / "a.jpg", "again"), 0);
    kept.erase(".kvfedcba987654");
    EXPECT_EQ(Names(dir), kept);
}

TEST(AtomicSave, ALargeFolderIsSweptWithinAFewSaves)
{
    // Listing costs a save as much as listing 256 entries at most, on average: a folder of
    // 1,000 entries is listed on every fourth save of this process.
    const fs::path dir = Scratch("sweep-large");
    for (int i = 0; i < 1000; ++i) Put(dir / ("IMG_" + std::to_string(i) + ".jpg"), "");
    EXPECT_EQ(host::WriteFileAtomic(dir / "IMG_0.jpg", "first"), 0);
    // Placed after the first save, which may already have listed the folder, so the loop counts
    // the saves until the next listing.
    Put(dir / ".kv00000000abcd", "stale");
    int saves = 0;
    // The cap of 10 ends the loop when the leftover is never swept; the checks below then fail
    // instead of the test hanging.
    while (fs::exists(dir / ".kv00000000abcd") && saves < 10) {
        EXPECT_EQ(host::WriteFileAtomic(dir / "IMG_0.jpg", "again"), 0);
        ++saves;
    }
    EXPECT_FALSE(fs::exists(dir / ".kv00000000abcd"));
    // At 256 entries a save, 1,000 entries are paid for after 1000 / 256 = 3.9 saves, so the
    // fourth at the latest must list the folder.
    EXPECT_LE(saves, 4);
    // IMG_0.jpg was replaced and not added, so with the leftover gone the number is back to 1,000.
    EXPECT_EQ(Names(dir).size(), 1000u);
}

TEST(HostFolders, ListStatRenameRemove)
{
    const fs::path dir = Scratch("folders");
    EXPECT_EQ(host::MakeFolders((dir / "a" / "b" / "c").string()), 0);
    // Asking again for folders that exist is a success for MakeFolders, while MakeFolder below
    // reports EEXIST for the same situation.
    EXPECT_EQ(host::MakeFolders((dir / "a" / "b" / "c").string()), 0);
    EXPECT_EQ(host::MakeFolder((dir / "a").string()), EEXIST);
    Put(dir / "f.txt", "12345");
    Put(dir / "g.txt", "x");
    fs::create_symlink("a", dir / "link");
    host::EntryStat st;
    ASSERT_EQ(host::StatPath(dir / "f.txt", st), 0);
    EXPECT_TRUE(st.IsFile());
    EXPECT_EQ(st.size, 5u);
    // The last argument says whether a link is followed: false describes the link itself, true the
    // folder it points to.
    EXPECT_EQ(host::StatPath(dir / "link", st, false), 0);
    EXPECT_EQ(st.type, host::EntryType::Link);
    EXPECT_EQ(host::StatPath(dir / "link", st, true), 0);
    EXPECT_TRUE(st.IsFolder());
    EXPECT_EQ(host::StatPath(dir / "gone", st), ENOENT);

    host::Dir d;
    ASSERT_EQ(d.Open(dir), 0);
    std::set<std::string> seen;
    host::DirEntry e;
    while (d.Next(e)) seen.insert(e.name);
    // Next returns false both at the end and on a read error, so only this check shows that the
    // listing is complete.
    EXPECT_EQ(d.ListError(), 0);
    EXPECT_EQ(seen, (std::set<std::string>{"a", "f.txt", "g.txt", "link"}));
    host::Dir sub;
    EXPECT_EQ(d.OpenSub("a", sub), 0);
    EXPECT_NE(d.OpenSub("link", sub), 0) << "a link is never entered";
    EXPECT_FALSE(d.IsMountRoot("a"));

    // With true as the last argument an existing target is refused and both files stay; the
    // default, used two lines on, replaces it.
    EXPECT_EQ(host::Rename(dir / "g.txt", dir / "f.txt", true), EEXIST);
    EXPECT_EQ(Get(dir / "f.txt"), "12345");
    EXPECT_EQ(host::Rename(dir / "g.txt", dir / "f.txt"), 0);
    EXPECT_EQ(Get(dir / "f.txt"), "x");
    EXPECT_EQ(host::CreateNewFile(dir / "f.txt"), EEXIST);
    EXPECT_EQ(host::CreateNewFile(dir / "n.txt"), 0);
    EXPECT_EQ(host::RemoveFile(dir / "n.txt"), 0);
    EXPECT_EQ(host::RemoveFile(dir / "n.txt"), ENOENT);
    // "a" still holds "b": RemoveFolder takes empty folders only and never a whole tree.
    EXPECT_EQ(host::RemoveFolder(dir / "a"), ENOTEMPTY);
}

// A folder whose listing takes many reads: every entry once with its kind, entries looked at
// through the folder while it is listed, the listing carried on by a moved folder, and an end
// that stays the end.
TEST(HostFolders, ALongListingComesWholeInPieces)
{
    const fs::path dir = Scratch("long-listing");
    std::set<std::string> made;
    for (int i = 0; i < 1500; ++i) {
        // The last letter carries the kind: entry 7 is a file and ends in 'f', entry 8 a folder
        // and ends in 'd'. The 60 letters of padding make the listing too long for a few reads.
        const std::string name = "entry " + std::to_string(i) + std::string(60, i % 2 ? 'f' : 'd');
        if (i % 2) Put(dir / name, "");
        else fs::create_directory(dir / name);
        made.insert(name);
    }
    host::Dir d;
    ASSERT_EQ(d.Open(dir), 0);
    std::set<std::string> seen;
    host::DirEntry e;
    int checked = 0;
    while (d.Next(e)) {
        const std::string name = e.name;
        EXPECT_TRUE(seen.insert(name).second) << name;
        const bool folder = name.back() == 'd';
        // Some file systems do not tell the kind in a listing, so Unknown is accepted here; the
        // Stat below has to give the right kind in any case.
        if (e.type != host::EntryType::Unknown) {
            EXPECT_EQ(e.type, folder ? host::EntryType::Folder : host::EntryType::File) << name;
        }
        host::EntryStat st;
        ASSERT_EQ(d.Stat(e.name, st), 0) << name;
        EXPECT_EQ(st.IsFolder(), folder) << name;
        // Moves the open folder away and back in mid-listing. Entries read but not yet handed out
        // must travel with it, or names would be lost or come twice.
        if (++checked == 700) {
            host::Dir moved(std::move(d));
            d = std::move(moved);
        }
    }
    EXPECT_EQ(d.ListError(), 0);
    EXPECT_EQ(seen, made);
    // Asking again after the end gives neither an entry nor an error.
    EXPECT_FALSE(d.Next(e));
    EXPECT_EQ(d.ListError(), 0);
}

TEST(HostFolders, WrittenTimeIsSetAndAccessTimeStays)
{
    const fs::path dir = Scratch("times");
    Put(dir / "a", "x");
    fs::create_symlink("a", dir / "link");
    host::EntryStat before;
    ASSERT_EQ(host::StatPath(dir / "a", before), 0);
    // The time is set through the link and checked on "a", so the link has to be followed.
    EXPECT_EQ(host::SetWrittenTime(dir / "link", {1000000000, 123000000}), 0);
    host::EntryStat after;
    ASSERT_EQ(host::StatPath(dir / "a", after), 0);
    EXPECT_EQ(after.written.seconds, 1000000000);
    EXPECT_EQ(after.written.nanoseconds, 123000000);
    EXPECT_EQ(after.accessed.seconds, before.accessed.seconds);
    // Nanoseconds run from 0 to 999,999,999, so a full 1,000,000,000 is the first value refused.
    EXPECT_EQ(host::SetWrittenTime(dir / "a", {0, 1000000000}), EINVAL);
    EXPECT_EQ(host::SetWrittenTime(dir / "missing", {0, 0}), ENOENT);
}

TEST(HostCopy, CopiesWithModeAndDateAndNeverReplacesUnlessAsked)
{
    const fs::path dir = Scratch("copy");
    Put(dir / "a", "abc");
    ::chmod((dir / "a").c_str(), 0604);
    // The first entry is the access time and the second the written time. The odd 7 nanoseconds
    // catch a copy that keeps whole seconds only.
    const struct timespec times[2] = {{1000, 0}, {2000, 7}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a").c_str(), times, 0), 0);
    EXPECT_EQ(host::CopyFile(dir / "a", dir / "b"), 0);
    EXPECT_EQ(Get(dir / "b"), "abc");
    // 0604 is not what a new file gets from a usual umask, so it can only come from the source's
    // mode.
    EXPECT_EQ(ModeOf(dir / "b"), 0604u);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 2000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 7);

    Put(dir / "c", "old");
    EXPECT_EQ(host::CopyFile(dir / "a", dir / "c"), EEXIST);
    EXPECT_EQ(Get(dir / "c"), "old");
    EXPECT_EQ(host::CopyFile(dir / "a", dir / "c", true), 0);
    EXPECT_EQ(Get(dir / "c"), "abc");

    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The source must be a regular file; reading from the FIFO would wait for a writer.
    EXPECT_EQ(host::CopyFile(dir / "fifo", dir / "d"), ENODEV);
    EXPECT_EQ(host::CopyFile(dir / "gone", dir / "d"), ENOENT);
    EXPECT_EQ(Names(dir), (std::set<std::string>{"a", "b", "c", "fifo"})) << "no temporary stays behind";
}

TEST(HostCopy, AMoveAcrossFileSystemsCopiesThenRemovesTheSource)
{
    const fs::path dir = Scratch("move");
    Put(dir / "a", "abc");
    Put(dir / "t", "there");
    fs::create_directories(dir / "f");
    // Makes renames answer as if the two paths lay on different file systems, so that the copying
    // branch of a move runs inside a single folder.
    host::SimulateCrossDevice(true);
    // Rename passes the error on; only MoveFile falls back to copying.
    EXPECT_EQ(host::Rename(dir / "a", dir / "x"), EXDEV);
    EXPECT_EQ(host::MoveFile(dir / "a", dir / "t"), EEXIST);
    EXPECT_EQ(host::MoveFile(dir / "f", dir / "g"), EXDEV) << "folders are never copied by a move";
    EXPECT_EQ(host::MoveFile(dir / "a", dir / "b"), 0);
    // The switch outlives the calls above, so it is turned off before the test ends.
    host::SimulateCrossDevice(false);
    EXPECT_EQ(Get(dir / "b"), "abc");
    EXPECT_EQ(Get(dir / "t"), "there");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"b", "f", "t"}));
}

// What a command renamed, moved or removed is noted by folder, and each such folder is synced
// once when asked (before the record that depends on it is written); a folder gone meanwhile is
// skipped. A copy killed part-way leaves a temporary that the sweep of killed saves removes.
TEST(HostCopy, ChangedFoldersAreSyncedOnceEachWhenAsked)
{
    const fs::path dir = Scratch("changed");
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    fs::create_directories(dir / "gone");
    Put(dir / "a" / "1", "1");
    Put(dir / "a" / "2", "2");
    Put(dir / "gone" / "3", "3");
    (void)host::SyncChangedFolders();
    EXPECT_EQ(host::Rename(dir / "a" / "1", dir / "a" / "x"), 0);
    // A rename between two folders changes both, so "a" (already noted) and "b" are noted.
    EXPECT_EQ(host::Rename(dir / "a" / "2", dir / "b" / "2"), 0);
    host::Dir b;
    ASSERT_EQ(b.Open(dir / "b"), 0);
    // A change made through an open folder counts like one made by path; "b" is noted already and
    // stays one entry.
    EXPECT_EQ(b.Rename("2", "y"), 0);
    EXPECT_EQ(host::RemoveFile(dir / "gone" / "3"), 0);
    EXPECT_EQ(host::RemoveFolder(dir / "gone"), 0);
    EXPECT_EQ(host::ChangedFolderCount(), 4u) << "a, b, gone and the folder that held it";
    const uint64_t before = host::SyncCount();
    EXPECT_EQ(host::SyncChangedFolders(), 0);
    // Four folders were noted, but "gone" no longer exists, which leaves three syncs and is no
    // error.
    EXPECT_EQ(host::SyncCount() - before, 3u);
    EXPECT_EQ(host::ChangedFolderCount(), 0u);
    EXPECT_EQ(host::SyncChangedFolders(), 0);
    // The total has not moved: the second call found an empty list and synced nothing.
    EXPECT_EQ(host::SyncCount() - before, 3u);

    // A copy's temporary has the atomic writer's form: one left by a killed copy is swept.
    Put(dir / "b" / ".kv00112233aabb", "half");
    EXPECT_EQ(host::CopyFile(dir / "a" / "x", dir / "b" / "z"), 0);
    // The result is the number of files removed. It is 1, so the copy into the folder had not
    // swept the leftover itself.
    EXPECT_EQ(host::RemoveSaveLeftovers((dir / "b").string()), 1);
    EXPECT_EQ(Names(dir / "b"), (std::set<std::string>{"y", "z"}));
}

// A folder made is a new entry of the folder that holds it: that folder is synced with the
// others a command changed, so that the new folder (and what was renamed into it) is on the disk
// before a record that names it. MakeFolders notes the parent of each folder it made, and
// nothing for the folders that were there.
TEST(HostCopy, AFolderMadeIsSyncedInItsParent)
{
    const fs::path dir = Scratch("made");
    fs::create_directories(dir / "old");
    (void)host::SyncChangedFolders();
    // Folders noted by earlier tests in the same process would spoil the counts below, so the list
    // has to start empty.
    ASSERT_EQ(host::ChangedFolderCount(), 0u);
    EXPECT_EQ(host::MakeFolder((dir / "one").string()), 0);
    EXPECT_EQ(host::ChangedFolderCount(), 1u) << "the folder that holds it";
    EXPECT_EQ(host::MakeFolder((dir / "one").string()), EEXIST);
    // Makes "m" inside "old" and "n" inside "m", which notes "old" and "m" as the parents. The
    // separator at the end must not count as one more folder.
    EXPECT_EQ(host::MakeFolders((dir / "old" / "m" / "n").string() + "/"), 0);
    EXPECT_EQ(host::MakeFolders((dir / "old").string()), 0);
    // "dir" comes from the folder "one"; the refused second attempt and the MakeFolders call on
    // the existing "old" add nothing.
    EXPECT_EQ(host::ChangedFolderCount(), 3u) << "dir, old and m; dir only once";
    const uint64_t before = host::SyncCount();
    EXPECT_EQ(host::SyncChangedFolders(), 0);
    EXPECT_EQ(host::SyncCount() - before, 3u);
    EXPECT_EQ(host::ChangedFolderCount(), 0u);
}

// Tests make a folder read-only where permissions do not stop them (they run as root): every
// call that would make, rename, remove or write an entry directly in it is refused as on a
// read-only mount, and nothing there changes. A sub-folder's entries are not in it.
TEST(HostCopy, AFolderMadeReadOnlyForATestRefusesChangesInIt)
{
    const fs::path root = Scratch("readonly");
    const fs::path dir = root / "ro";
    fs::create_directories(dir / "sub");
    fs::create_directories(root / "out");
    Put(dir / "a", "abc");
    Put(dir / ".kv00112233aabb", "left by a killed save");
    Put(root / "out" / "o", "outside");
    ::chmod((dir / "a").c_str(), 0644);
    const std::set<std::string> before = Names(dir);
    // Opened before the folder turns read-only, so the Dir cases show that a handle already held
    // is refused too.
    host::Dir open;
    ASSERT_EQ(open.Open(dir.string()), 0);

    struct Case {
        const char* what;
        std::function<int()> call;
    };
    // The calls share one set of files, which works because each must be refused and so leaves
    // everything in place for the next. Renames are tried in both directions, since leaving a
    // folder changes it as much as entering it.
    const std::vector<Case> cases = {
        {"Rename within", [&] { return host::Rename(dir / "a", dir / "b"); }},
        {"Rename out", [&] { return host::Rename(dir / "a", root / "out" / "a"); }},
        {"Rename in", [&] { return host::Rename(root / "out" / "o", dir / "o"); }},
        {"MoveFile in", [&] { return host::MoveFile(root / "out" / "o", dir / "o"); }},
        {"CopyFile in", [&] { return host::CopyFile(root / "out" / "o", dir / "c"); }},
        {"CopyFile over", [&] { return host::CopyFile(root / "out" / "o", dir / "a", true); }},
        {"RemoveFile", [&] { return host::RemoveFile(dir / "a"); }},
        {"RemoveFolder", [&] { return host::RemoveFolder(dir / "sub"); }},
        {"RemoveFolder with a separator", [&] { return host::RemoveFolder((dir / "sub").string() + "/"); }},
        {"WriteFileAtomic", [&] { return host::WriteFileAtomic((dir / "a").string(), "new"); }},
        {"WriteFileAt", [&] { return host::WriteFileAt((dir / "a").string(), 0, "new", 3); }},
        {"CreateNewFile", [&] { return host::CreateNewFile(dir / "n"); }},
        {"Dir::RemoveFile", [&] { return open.RemoveFile("a"); }},
        {"Dir::RemoveFolder", [&] { return open.RemoveFolder("sub"); }},
        {"Dir::Rename", [&] { return open.Rename("a", "b"); }},
        {"Dir::SetMode", [&] { return open.SetMode("a", 0600); }},
    };
    // Given with a separator at the end, while the cases name the folder without one; both
    // spellings must mean the same folder.
    host::SimulateReadOnlyFolder(dir.string() + "/");
    for (const Case& c : cases) EXPECT_EQ(c.call(), EROFS) << c.what;
    // The leftover with a matching name stays, and the number removed is 0.
    EXPECT_EQ(host::RemoveSaveLeftovers(dir.string()), 0);
    EXPECT_EQ(host::WriteFileAtomic((dir / "sub" / "x").string(), "x"), 0) << "not directly in the folder";
    host::SimulateReadOnlyFolder("");

    EXPECT_EQ(Names(dir), before);
    EXPECT_EQ(Get(dir / "a"), "abc");
    EXPECT_EQ(ModeOf(dir / "a"), 0644u);
    EXPECT_EQ(Get(root / "out" / "o"), "outside");
    // With the simulation ended the same kinds of calls succeed, so the refusals above came from
    // it and not from the paths.
    EXPECT_EQ(host::Rename(dir / "a", dir / "b"), 0);
    // The file saved into "sub" has to go first, as the folder can only be removed when empty.
    EXPECT_EQ(host::RemoveFile(dir / "sub" / "x"), 0);
    EXPECT_EQ(host::RemoveFolder(dir / "sub"), 0);
}

// Some file systems do not support the rename flag that refuses to replace. The promise not to
// overwrite must then be kept in another way, for renames and copies alike.
TEST(HostCopy, WithoutRenameFlagsNothingIsReplacedEither)
{
    const fs::path dir = Scratch("noflags");
    Put(dir / "a", "abc");
    Put(dir / "t", "there");
    host::SimulateNoRenameFlags(true);
    EXPECT_EQ(host::Rename(dir / "a", dir / "t", true), EEXIST);
    EXPECT_EQ(host::CopyFile(dir / "a", dir / "t"), EEXIST);
    // A free target still works, so the fallback refuses only names that are taken.
    EXPECT_EQ(host::Rename(dir / "a", dir / "b", true), 0);
    EXPECT_EQ(host::CopyFile(dir / "b", dir / "c"), 0);
    host::SimulateNoRenameFlags(false);
    EXPECT_EQ(Get(dir / "t"), "there");
    EXPECT_EQ(Get(dir / "b"), "abc");
    EXPECT_EQ(Get(dir / "c"), "abc");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"b", "c", "t"}));
}

TEST(HostEnvironment, ReadSetAndUnset)
{
    EXPECT_EQ(host::SetEnv("KAVREL_HOSTFILE_TEST", "値"), 0);
    EXPECT_EQ(host::GetEnv("KAVREL_HOSTFILE_TEST"), std::optional<std::string>("値"));
    EXPECT_EQ(host::SetEnv("KAVREL_HOSTFILE_TEST", ""), 0);
    // A variable set to nothing is still set: the result holds an empty string, unlike the empty
    // optional after UnsetEnv.
    EXPECT_EQ(host::GetEnv("KAVREL_HOSTFILE_TEST"), std::optional<std::string>(""));
    EXPECT_EQ(host::UnsetEnv("KAVREL_HOSTFILE_TEST"), 0);
    EXPECT_FALSE(host::GetEnv("KAVREL_HOSTFILE_TEST").has_value());
}

TEST(HostProcessor, UsableCoresFollowTheAffinityMask)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    // A pid of 0 means the calling thread, so this is the mask the test itself was started with,
    // which may be narrower than the machine.
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> allowed;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) allowed.push_back(c);
    EXPECT_EQ(host::UsableCores(), static_cast<int32_t>(allowed.size()));
    EXPECT_LE(host::UsableCores(), ::sysconf(_SC_NPROCESSORS_CONF));
    // On a thread of its own (the mask is a thread's), narrowed as taskset narrows a program.
    for (const size_t n : {size_t{1}, size_t{2}, allowed.size()}) {
        // On a machine with a single usable core the case of two is skipped. The last case uses
        // the full set again.
        if (n > allowed.size()) continue;
        SCOPED_TRACE(n);
        // Stays at -1 when the mask cannot be set, so the comparison below fails instead of
        // passing by chance.
        int32_t seen = -1;
        // The narrowed mask ends with the thread and the main thread keeps its own. Joining at
        // once makes the captured references valid for as long as the thread runs.
        std::thread([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (size_t i = 0; i < n; ++i) CPU_SET(allowed[i], &some);
            if (::sched_setaffinity(0, sizeof some, &some) == 0) seen = host::UsableCores();
        }).join();
        EXPECT_EQ(seen, static_cast<int32_t>(n));
    }
}

TEST(HostLibraries, LoadLookUpAndReportWhy)
{
    std::string error;
    void* lib = host::LoadLibrary(KAVREL_BIN_DIR "/libKavrel.so", &error);
    ASSERT_NE(lib, nullptr) << error;
    // A looked-up symbol carries no type, so the signature written here must match the exported
    // function's; the compiler cannot check it.
    const auto version = reinterpret_cast<int32_t (*)()>(host::LibrarySymbol(lib, "KavrelGetVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version(), 0x10500);
    EXPECT_EQ(host::LibrarySymbol(lib, "NoSuchExport"), nullptr);
    // The function pointer above must not be called after this, as its code may be unmapped.
    host::UnloadLibrary(lib);
    EXPECT_EQ(host::LoadLibrary("/nonexistent/libNone.so", &error), nullptr);
    // The message has to name the library, so that a user can tell which one failed to load.
    EXPECT_NE(error.find("libNone.so"), std::string::npos) << error;
}
