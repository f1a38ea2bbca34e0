// SPDX-License-Identifier: GPL-3.0-or-later
// What the store refuses and what it keeps: folders and links of other users,
// special files at the store path, locks another process holds, the file's
// mode across a commit, and a hand-edited value that does not convert.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "failure.h"
#include "store_folder.h"
#include "temp_dir.h"
#include "trip_store.h"

namespace tb::test {
namespace {

namespace fs = std::filesystem;

// Two users besides root for the cases where the owner is the point: the
// driver whose store it is, and another local user. Plain ids are enough for
// the kernel; no account is needed.
constexpr uid_t kDriver = 64101;
constexpr uid_t kOther = 64102;

// Uses lstat, so a link is judged itself and not its target. The value returned on failure lies
// outside the 07777 permission bits and can never equal an expected mode.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000;
}

// Runs body in a child process, as `uid` when given, and waits for it with a
// generous bound: a child still running then is taken for hung and killed.
// Returns the child's exit status, or -1 when it hung.
template <typename Body>
int RunChild(Body body, std::optional<uid_t> uid = std::nullopt) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: once the user id is given up, the process may no longer change its
        // groups. Exit code 90 means the switch failed, so a case never passes while still running
        // as root.
        if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0))
            _exit(90);
        // Stays 91 when body throws, which keeps an escaped exception apart from the codes body
        // returns.
        int code = 91;
        try {
            code = body();
        } catch (...) {
        }
        // Leaves without running exit handlers or flushing buffers, which the child has copied
        // from the test process.
        _exit(code);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    // With WNOHANG a result of 0 means the child is still running. Any other result ends the loop.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal gives 100 plus its number, for example 111 for a segmentation
    // fault (11).
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// One session: reads the total, tries to add to it; 0 when it read `expected`
// and the write went as `writable` says.
int ReadAndWrite(const std::string& path, double expected, bool writable) {
    TripStore store(path);
    auto s = store.Open();
    if (s.ReadFloat("TripTotal", "Trip") != expected)
        return 1;
    try {
        s.WriteFloat("TripTotal", "Trip", expected + 1);
        s.Release();
    } catch (const StoreWriteError&) {
        return writable ? 2 : 0;
    }
    return writable ? 0 : 3;
}

TEST(StoreFolder, FolderOrLinkOfAnotherUserIsNeitherReadNorWritten) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as the driver and as another local user";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // The driver's private file, and a shared folder both users can write.
    const std::string secret = dir.file("secret");
    WriteWholeFile(secret, "[TripTotal]\r\nTrip=77\r\nprivate bytes\r\n");
    ::chown(secret.c_str(), kDriver, kDriver);
    ::chmod(secret.c_str(), 0600);
    const std::string shared = dir.file("shared");
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);

    struct Case {
        const char* name;
        uid_t folderOwner;
        unsigned folderMode;
        uid_t linkOwner;
    };
    const std::vector<Case> cases = {
        {"folder made by the other user", kOther, 0777, kOther},
        {"the driver's folder left open to others", kDriver, 0777, kOther},
        {"the driver's folder, a link of the other user's", kDriver, 0755, kOther},
    };
    for (const Case& c : cases) {
        const std::string folder = shared + "/tripboard";
        fs::remove_all(folder);
        fs::create_directory(folder);
        ::chown(folder.c_str(), c.folderOwner, c.folderOwner);
        ::chmod(folder.c_str(), c.folderMode);
        const std::string path = folder + "/rashod.ini";
        fs::create_symlink(secret, path);
        ::lchown(path.c_str(), c.linkOwner, c.linkOwner);

        EXPECT_EQ(RunChild([&] { return ReadAndWrite(path, 0, false); }, kDriver), 0) << c.name;
        EXPECT_TRUE(fs::is_symlink(path)) << c.name;
        EXPECT_EQ(ReadWholeFile(secret), "[TripTotal]\r\nTrip=77\r\nprivate bytes\r\n") << c.name;
        EXPECT_EQ(ModeOf(secret), 0600u) << c.name;
        for (const auto& e : fs::directory_iterator(folder))
            EXPECT_TRUE(e.is_symlink() || (ModeOf(e.path()) & 077) == 0)
                << c.name << ": " << e.path() << " is readable by others";
    }
}

TEST(StoreFolder, LinkToAFileOfAnotherUserIsNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as the driver and as another local user";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string folder = dir.file("tripboard");
    fs::create_directory(folder);
    ::chown(folder.c_str(), kDriver, kDriver);
    ::chmod(folder.c_str(), 0700);
    // Her file in a folder of the driver's (a shared one would be refused as such).
    const std::string drivers = dir.file("drivers");
    fs::create_directory(drivers);
    ::chown(drivers.c_str(), kDriver, kDriver);
    const std::string hers = drivers + "/hers.ini";
    WriteWholeFile(hers, "[TripTotal]\r\nTrip=5\r\n");
    ::chown(hers.c_str(), kOther, kOther);
    ::chmod(hers.c_str(), 0666);
    const std::string path = folder + "/rashod.ini";
    fs::create_symlink(hers, path);
    ::lchown(path.c_str(), kDriver, kDriver);

    EXPECT_EQ(RunChild([&] { return ReadAndWrite(path, 0, false); }, kDriver), 0);
    EXPECT_EQ(ReadWholeFile(hers), "[TripTotal]\r\nTrip=5\r\n");
    EXPECT_TRUE(fs::is_symlink(path));
}

TEST(StoreFolder, OwnLinkIsFollowedAndItsTargetReplacedInItsOwnFolder) {
    TempDir dir;
    const std::string folder = dir.file("tripboard");
    const std::string elsewhere = dir.file("synced");
    fs::create_directory(folder);
    fs::create_directory(elsewhere);
    const std::string target = elsewhere + "/trips.ini";
    WriteWholeFile(target, "[TripTotal]\r\nTrip=10\r\n");
    ::chmod(target.c_str(), 0640);
    const std::string path = folder + "/rashod.ini";
    fs::create_symlink("../synced/trips.ini", path);

    EXPECT_EQ(RunChild([&] { return ReadAndWrite(path, 10, true); }), 0);
    EXPECT_TRUE(fs::is_symlink(path)) << "the link was replaced by a file";
    EXPECT_EQ(ReadWholeFile(target), "[TripTotal]\r\nTrip=11\r\n");
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_FALSE(fs::exists(elsewhere + "/.trips.ini.tmp"));
}

// The store on a partition of its own: the store folder is the driver's link
// to a folder of the driver's. It is used and stays a link; the folder it
// names passes the same checks, and only that one link is followed.
TEST(StoreFolder, DriversOwnLinkedFolderIsUsedAndStaysALink) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        unsigned targetMode;
        uid_t linkOwner;    // with root: the driver or the other user
        uid_t targetOwner;  // likewise
        bool used;
    };
    std::vector<Case> cases = {
        {"the driver's link to the driver's 0700 folder", 0700, kDriver, kDriver, true},
        {"the driver's link to a folder open to others", 0777, kDriver, kDriver, false},
    };
    if (root) {
        cases.push_back({"the other user's link to the driver's folder", 0700, kOther, kDriver, false});
        cases.push_back({"the driver's link to the other user's folder", 0700, kDriver, kOther, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const std::string share = dir.file("share");
        const std::string partition = dir.file("partition");
        fs::create_directory(share);
        fs::create_directory(partition);
        const std::string target = partition + "/tripboard";
        fs::create_directory(target);
        WriteWholeFile(target + "/rashod.ini", "[TripTotal]\r\nTrip=10\r\n");
        ::chmod(target.c_str(), c.targetMode);
        const std::string link = share + "/tripboard";
        fs::create_symlink("../partition/tripboard", link);
        if (root) {
            for (const std::string& p : {share, partition, target, target + "/rashod.ini"})
                ::lchown(p.c_str(), kDriver, kDriver);
            ::lchown(target.c_str(), c.targetOwner, c.targetOwner);
            ::lchown(link.c_str(), c.linkOwner, c.linkOwner);
        }
        const std::optional<uid_t> as = root ? std::optional<uid_t>(kDriver) : std::nullopt;
        EXPECT_EQ(RunChild([&] { return ReadAndWrite(link + "/rashod.ini", c.used ? 10 : 0, c.used); },
                           as),
                  0);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(ReadWholeFile(target + "/rashod.ini"),
                  c.used ? "[TripTotal]\r\nTrip=11\r\n" : "[TripTotal]\r\nTrip=10\r\n");
    }
}

// A link whose folder is not there (the partition not mounted) or that names
// another link is refused, and nothing is made in place of either.
TEST(StoreFolder, LinkedFolderThatIsMissingOrALinkAgainIsRefused) {
    TempDir dir;
    const std::string missing = dir.file("unmounted/tripboard");
    fs::create_directory(dir.file("unmounted"));
    const std::string real = dir.file("real");
    fs::create_directory(real);
    ::chmod(real.c_str(), 0700);
    fs::create_symlink(real, dir.file("hop"));
    struct Case {
        const char* name;
        std::string target;
    };
    for (const Case& c : {Case{"missing", missing}, Case{"a link again", dir.file("hop")}}) {
        SCOPED_TRACE(c.name);
        const std::string link = dir.file(std::string("store-") + (c.target == missing ? "1" : "2"));
        fs::create_symlink(c.target, link);
        EXPECT_EQ(RunChild([&] { return ReadAndWrite(link + "/rashod.ini", 0, false); }), 0);
        EXPECT_TRUE(fs::is_symlink(link));
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_empty(real));
}

TEST(StoreFolder, CommitKeepsTheFileModeAndANewFileIsPrivate) {
    TempDir dir;
    struct Case {
        const char* name;
        std::optional<unsigned> before;  // none: no file yet
        unsigned after;
    };
    const std::vector<Case> cases = {
        {"new file", std::nullopt, 0600},
        {"private file", 0600, 0600},
        {"file shared with the group", 0640, 0640},
        {"file readable by all", 0644, 0644},
    };
    // A lax umask must not widen a new file either.
    const mode_t umaskBefore = ::umask(0);
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.name) + "/rashod.ini");
        if (c.before) {
            fs::create_directory(dir.file(c.name));
            ::chmod(dir.file(c.name).c_str(), 0700);
            WriteWholeFile(path, "[TripTotal]\r\nTrip=1\r\n");
            ::chmod(path.c_str(), *c.before);
        }
        TripStore store(path);
        auto s = store.Open();
        s.WriteFloat("TripTotal", "Trip", 2);
        EXPECT_NO_THROW(s.Release()) << c.name;
        EXPECT_EQ(ModeOf(path), c.after) << c.name;
        EXPECT_EQ(ModeOf(dir.file(std::string(c.name) + "/.rashod.ini.lock")), 0600u) << c.name;
    }
    ::umask(umaskBefore);
}

TEST(StoreFolder, ALockHeldByAnotherProcessOutsideTheStoreCannotStallASession) {
    TempDir dir;
    // A fresh account: the store folder does not exist yet, and someone holds
    // a lock on the folder it would be made in, or on a lock file left open
    // to others in an existing folder.
    const std::string home = dir.file("home");
    fs::create_directory(home);
    ::chmod(home.c_str(), 0755);
    const std::string open = dir.file("open");
    fs::create_directory(open);
    ::chmod(open.c_str(), 0755);
    const std::string openLock = open + "/.rashod.ini.lock";
    WriteWholeFile(openLock, "");
    ::chmod(openLock.c_str(), 0644);

    struct Case {
        const char* name;
        std::string held;
        std::string store;
    };
    const std::vector<Case> cases = {
        {"the home folder", home, home + "/.local/share/tripboard/rashod.ini"},
        {"a lock file open to others", openLock, open + "/rashod.ini"},
    };
    for (const Case& c : cases) {
        const int held = ::open(c.held.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0) << c.name;
        ASSERT_EQ(::flock(held, LOCK_SH), 0) << c.name;
        EXPECT_EQ(RunChild([&] { return ReadAndWrite(c.store, 0, true); }), 0)
            << c.name << ": the session was stalled";
        ::close(held);
        EXPECT_EQ(ReadWholeFile(c.store), "[TripTotal]\r\nTrip=1\r\n") << c.name;
        EXPECT_EQ(ModeOf(ParentOf(c.store) + "/.rashod.ini.lock"), 0600u) << c.name;
    }
    EXPECT_EQ(ModeOf(home + "/.local/share/tripboard"), 0700u);
}

TEST(StoreFolder, SpecialFileAtTheStorePathIsRefusedWithoutBlocking) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"fifo", dir.file("fifo")},
        {"link to a device", dir.file("device")},
        {"folder", dir.file("folder")},
    };
    for (const Case& c : cases)
        fs::create_directory(c.folder);
    // Opening a fifo for reading normally blocks until a writer comes, and none does here. Reading
    // /dev/zero, the next case, would never reach an end.
    ASSERT_EQ(::mkfifo((cases[0].folder + "/rashod.ini").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", cases[1].folder + "/rashod.ini");
    fs::create_directory(cases[2].folder + "/rashod.ini");
    for (const Case& c : cases) {
        const std::string path = c.folder + "/rashod.ini";
        EXPECT_EQ(RunChild([&] { return ReadAndWrite(path, 0, false); }), 0)
            << c.name << " (-1: the session hung)";
        // Looks at the path without following links: the session must not have put a regular file
        // in place of the special one.
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(path))) << c.name;
    }
}

TEST(StoreFolder, OverwrittenUnconvertibleValueIsKeptInADatedCopyOnce) {
    TempDir dir;
    const std::string path = dir.file("rashod.ini");
    const std::string edited =
        "[TripTotal]\r\nTrip=123456,7\r\nFuel=1e400\r\n[TripA]\r\nTrip=abc\r\n";
    WriteWholeFile(path, edited);
    std::vector<std::string> notices;
    SetStoreNoticeHandler([&](const std::string& text) { notices.push_back(text); });
    TripStore store(path);
    const auto session = [&](bool overwrite) {
        auto s = store.Open();
        const double trip = s.ReadFloat("TripTotal", "Trip");
        s.ReadFloat("TripTotal", "Fuel");
        s.ReadFloat("TripA", "Trip");
        if (overwrite)
            s.WriteFloat("TripTotal", "Trip", trip + 0.5);
        s.Release();
    };
    session(false);
    EXPECT_TRUE(notices.empty()) << "nothing was overwritten yet";
    session(true);
    session(true);
    SetStoreNoticeHandler(nullptr);

    std::vector<fs::path> copies;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().starts_with("rashod.ini.unreadable-"))
            copies.push_back(e.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadWholeFile(copies[0]), edited);
    EXPECT_EQ(ModeOf(copies[0]), 0600u);
    ASSERT_EQ(notices.size(), 1u) << "one notice for the one value overwritten";
    EXPECT_NE(notices[0].find("[TripTotal] Trip=123456,7"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find(copies[0].string()), std::string::npos) << notices[0];
    EXPECT_NE(ReadWholeFile(path)->find("Fuel=1e400"), std::string::npos)
        << "untouched values stay";
}

// A commit that failed after its copy was made keeps that copy for the next
// commit of the same bytes, which does not tell of it again; a copy the
// driver removed in between is made again and told again, with its name.
TEST(StoreFolder, ACopyRemovedAfterAFailedCommitIsMadeAndToldAgain) {
    TempDir dir;
    const std::string path = dir.file("rashod.ini");
    const std::string edited = "[TripTotal]\r\nTrip=123456,7\r\n";
    WriteWholeFile(path, edited);
    // In a child process: the file size limit lets the copy of the file be
    // written but not the longer file the commit writes, so it fails.
    const int code = RunChild([&] {
        std::vector<std::string> notices;
        SetStoreNoticeHandler([&](const std::string& text) { notices.push_back(text); });
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{edited.size() + 4, edited.size() + 4};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 80;
        TripStore store(path);
        const auto failingCommit = [&] {
            auto s = store.Open();
            s.WriteFloat("TripTotal", "Trip", s.ReadFloat("TripTotal", "Trip") + 0.5);
            s.WriteString("TripB", "Trip", "a text long enough to pass the limit");
            try {
                s.Release();
            } catch (const StoreWriteError&) {
                return true;
            }
            return false;
        };
        const auto copies = [&] {
            std::vector<fs::path> out;
            for (const auto& e : fs::directory_iterator(dir.path()))
                if (e.path().filename().string().starts_with("rashod.ini.unreadable-"))
                    out.push_back(e.path());
            return out;
        };
        if (!failingCommit() || notices.size() != 1 || copies().size() != 1)
            return 81;
        if (!failingCommit() || notices.size() != 1)
            return 82;  // the kept copy is not told of again
        const fs::path first = copies().at(0);
        fs::remove(first);
        if (!failingCommit() || notices.size() != 2 || copies().size() != 1)
            return 83;  // made again: told again
        if (notices[1].find(copies().at(0).string()) == std::string::npos ||
            ReadWholeFile(copies().at(0)) != edited)
            return 84;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadWholeFile(path), edited) << "no commit went through";
}

// Every overwrite of a value that did not convert gets a copy of its own that
// holds it, also the second bad edit of a day, and the notice names that
// copy; a name already taken by anything is never written through.
TEST(StoreFolder, EachOverwrittenUnconvertibleValueIsKeptInACopyThatHoldsIt) {
    TempDir dir;
    const std::string path = dir.file("rashod.ini");
    std::vector<std::string> notices;
    SetStoreNoticeHandler([&](const std::string& text) { notices.push_back(text); });
    // What another user could not plant here, the driver's own slip can:
    // a link, a FIFO and a folder at the copy names of the next seconds.
    const std::string elsewhere = dir.file("elsewhere");
    WriteWholeFile(elsewhere, "not the store\n");
    std::vector<std::string> planted;
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now; t < now + 4; ++t) {
        std::tm local{};
        ::localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
        const std::string name = path + ".unreadable-" + stamp;
        fs::create_symlink(elsewhere, name);
        ASSERT_EQ(::mkfifo((name + "-2").c_str(), 0600), 0);
        fs::create_directory(name + "-3");
        planted.push_back(name);
    }
    TripStore store(path);
    for (const char* bad : {"123456,7", "654321,0"}) {
        WriteWholeFile(path, std::string("[TripTotal]\r\nTrip=") + bad +
                                 "\r\nFuel=1e400\r\n[TripA]\r\nTrip=abc\r\n");
        auto s = store.Open();
        for (const char* section : {"TripTotal", "TripA"}) {
            s.WriteFloat(section, "Trip", s.ReadFloat(section, "Trip") + 0.5);
            s.ReadFloat(section, "Trip");
        }
        s.ReadFloat("TripTotal", "Fuel");
        s.Release();
    }
    SetStoreNoticeHandler(nullptr);

    ASSERT_EQ(notices.size(), 2u) << "one notice for each commit";
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string bad = i == 0 ? "123456,7" : "654321,0";
        const std::string& notice = notices[i];
        EXPECT_NE(notice.find("[TripTotal] Trip=" + bad + " and [TripA] Trip=abc"),
                  std::string::npos)
            << notice;
        EXPECT_EQ(notice.find("Fuel=1e400"), std::string::npos) << "not overwritten: " << notice;
        const auto at = notice.rfind(" kept in ");
        ASSERT_NE(at, std::string::npos) << notice;
        const std::string copy = notice.substr(at + 9);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy))) << copy;
        EXPECT_EQ(ModeOf(copy), 0600u) << copy;
        const auto held = ReadWholeFile(copy);
        ASSERT_TRUE(held) << copy;
        EXPECT_NE(held->find("Trip=" + bad + "\r\n"), std::string::npos) << copy;
    }
    EXPECT_EQ(ReadWholeFile(elsewhere), "not the store\n");
    for (const std::string& name : planted) {
        EXPECT_TRUE(fs::is_symlink(name)) << name;
        EXPECT_TRUE(fs::is_fifo(name + "-2")) << name;
        EXPECT_TRUE(fs::is_directory(name + "-3") && fs::is_empty(name + "-3")) << name;
    }
}

}  // namespace
}  // namespace tb::test
