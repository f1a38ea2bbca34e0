// SPDX-License-Identifier: GPL-3.0-or-later
// TripStore sessions on real files: one read per session, nested opens joining,
// one atomic commit, refused writes, killed writers and concurrent processes.
#include "trip_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "coarse_time_folder.h"
#include "failure.h"
#include "number_text.h"
#include "profile.h"
#include "temp_dir.h"

namespace tb::test {
namespace {

namespace fs = std::filesystem;

// Gives the exact text a StoreWriteError must carry for a path, spelled just as it was handed to
// TripStore. Tests compare the whole of what() with it; the reason and the advice are looked for
// in Detail() instead.
std::string UnableToWrite(const std::string& path) {
    return "Unable to write to " + path;
}

TEST(TripStore, FreshSystemReadsDefaultsAndCreatesNothing) {
    TempDir dir;
    const std::string folder = dir.file("tripboard");
    TripStore store(folder + "/rashod.ini");
    auto s = store.Open();
    // ReadFloat takes no default and gives 0 for a missing key, while ReadString gives back the
    // default its caller passes.
    EXPECT_EQ(s.ReadFloat("TripTotal", "Trip"), 0);
    EXPECT_EQ(s.ReadFloat("TripTank", "FuelLevel"), 0);
    EXPECT_EQ(s.ReadString("TripDay", "Date", "01.01.2013"), "01.01.2013");
    EXPECT_EQ(s.ReadString("TripMonth", "Date", "01.2013"), "01.2013");
    s.EraseSection("TripDay");
    s.Release();
    // The check is on the folder and not just the file: a session that only reads, or erases a
    // section that is not there, must leave no trace on disk.
    EXPECT_FALSE(fs::exists(folder));
}

TEST(TripStore, WritesReachTheFileAsProfileLinesAndReadBack) {
    TempDir dir;
    const std::string path = dir.file("data/tripboard/rashod.ini");
    TripStore store(path);
    {
        auto s = store.Open();
        s.WriteFloat("TripA", "Trip", 12.5);
        s.WriteString("TripDay", "Date", "02.03.2024");
        s.WriteFloat("TripA", "Fuel", 0.75);
        s.Release();
    }
    // Sections and keys stand in the order they were first written, and a key joins its section
    // wherever that is: Fuel was written after the TripDay date but lands under [TripA]. Lines the
    // store writes itself end in CRLF.
    EXPECT_EQ(ReadWholeFile(path),
              "[TripA]\r\nTrip=12.5\r\nFuel=0.75\r\n[TripDay]\r\nDate=02.03.2024\r\n");
    // The commit makes the missing folders on the way, and the store's own one is open to its
    // owner alone (0700).
    EXPECT_EQ(fs::status(dir.file("data/tripboard")).permissions() & fs::perms::all,
              fs::perms::owner_all);
    auto s = store.Open();
    // Section and key names match without regard to case, so "tripa" and "TRIP" find the line
    // Trip=12.5 under [TripA].
    EXPECT_EQ(s.ReadFloat("tripa", "TRIP"), 12.5);
    EXPECT_EQ(s.ReadString("TripDay", "Date", "01.01.2013"), "02.03.2024");
}

TEST(TripStore, UnconvertibleOrEmptyValuesReadAsZero) {
    TempDir dir;
    const std::string path = dir.file("rashod.ini");
    // Each line is a different kind of odd value: text that is no number, nothing after the equals
    // sign, spaces around an exponent form, and a key with no equals sign.
    WriteWholeFile(path, "[TripA]\nFuel=abc\nTrip=\nEngineTime= 1e5 \nbare\n");
    TripStore store(path);
    auto s = store.Open();
    EXPECT_EQ(s.ReadFloat("TripA", "Fuel"), 0);
    EXPECT_EQ(s.ReadFloat("TripA", "Trip"), 0);
    // The blanks around a value do not count and an exponent is accepted, so " 1e5 " reads as
    // 100000.
    EXPECT_EQ(s.ReadFloat("TripA", "EngineTime"), 100000);
    EXPECT_EQ(s.ReadFloat("TripA", "bare"), 0);
    // Only a missing key gives the default.
    EXPECT_EQ(s.ReadString("TripA", "Trip", "d"), "");
    // A line without an equals sign still counts as a key that is present with an empty value, so
    // the default "d" is not used.
    EXPECT_EQ(s.ReadString("TripA", "bare", "d"), "");
    EXPECT_EQ(s.ReadString("TripA", "Missing", "d"), "d");
}

TEST(TripStore, FileSavedWithAByteOrderMarkIsReadAndWrittenInPlace) {
    TempDir dir;
    const std::string path = dir.file("rashod.ini");
    // The three bytes of the mark stand directly before the first bracket. Taken as part of that
    // line they would hide [TripA], and the later write would add a second section instead of
    // changing the first.
    WriteWholeFile(path, "\xEF\xBB\xBF[TripA]\r\nTrip=12.5\r\nFuel=1\r\n");
    TripStore store(path);
    auto s = store.Open();
    EXPECT_EQ(s.ReadFloat("TripA", "Trip"), 12.5);
    s.WriteFloat("TripA", "Trip", 13);
    s.Release();
    // The mark survives the commit, and only the Trip line differs from what was stored.
    EXPECT_EQ(ReadWholeFile(path), "\xEF\xBB\xBF[TripA]\r\nTrip=13\r\nFuel=1\r\n");
}

TEST(TripStore, SessionReadsTheFileOnceAndLeavesItUntouchedWithoutChanges) {
    TempDir dir;
    const std::string path = dir.file("rashod.ini");
    WriteWholeFile(path, "[TripA]\nTrip=1\n");
    TripStore store(path);
    auto s = store.Open();
    EXPECT_EQ(s.ReadFloat("TripA", "Trip"), 1);
    // This write goes past the store and its lock while the session is open. The session must go
    // on answering from what it has already read, so that all its reads agree with each other.
    WriteWholeFile(path, "[TripA]\nTrip=2\n");
    EXPECT_EQ(s.ReadFloat("TripA", "Trip"), 1);
    s.WriteFloat("TripA", "Trip", 1);  // the same value changes nothing
    s.EraseSection("TripB");
    s.Release();
    // A Release that wrote would have put Trip=1 back. Finding the 2 here shows that writing an
    // equal value and erasing a missing section both leave the session with nothing to commit.
    EXPECT_EQ(ReadWholeFile(path), "[TripA]\nTrip=2\n");
}

TEST(TripStore, NestedOpenSeesOuterWritesAndOnlyTheOutermostReleaseCommits) {
    TempDir dir;
    const std::string path = dir.file("rashod.ini");
    TripStore store(path);
    TripStore sameFile(path);  // a second object on the same path joins too
    auto outer = store.Open();
    outer.WriteFloat("TripA", "Trip", 5);
    {
        auto inner = sameFile.Open();
        EXPECT_EQ(inner.ReadFloat("TripA", "Trip"), 5);
        inner.WriteFloat("TripB", "Trip", 6);
        auto innermost = store.Open();
        // Erases what the outermost session wrote and has not committed. All the nested handles
        // work on one set of pending changes, so Trip=5 never reaches the file.
        innermost.EraseSection("TripA");
        innermost.Release();
        inner.Release();
    }
    // Two releases have happened by now, but the outer session is still open, so nothing may be on
    // disk yet.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(outer.ReadFloat("TripB", "Trip"), 6);
    outer.Release();
    EXPECT_EQ(ReadWholeFile(path), "[TripB]\r\nTrip=6\r\n");
}

// Work recorded after a commit runs once the outermost release has committed,
// with the new file in place, and never after a commit that failed.
TEST(TripStore, AfterCommitRunsOnlyOnceTheOutermostCommitHasSucceeded) {
    TempDir dir;
    const std::string path = dir.file("data/rashod.ini");
    TripStore store(path);
    std::vector<std::string> seen;
    auto outer = store.Open();
    outer.WriteFloat("TripA", "Trip", 5);
    {
        auto inner = store.Open();
        inner.AfterCommit([&] { seen.push_back(ReadWholeFile(path).value_or("<none>")); });
        inner.Release();
    }
    // Releasing the inner session leaves its recorded work waiting for the outer one.
    EXPECT_TRUE(seen.empty());
    outer.Release();
    EXPECT_EQ(seen, std::vector<std::string>{"[TripA]\r\nTrip=5\r\n"});

    const std::string folder = dir.file("data");
    auto refused = store.Open();
    refused.WriteFloat("TripA", "Trip", 6);
    refused.AfterCommit([&] { seen.push_back("after a failed commit"); });
    fs::remove_all(folder);  // the commit has nowhere to go
    EXPECT_THROW(refused.Release(), StoreWriteError);
    auto next = store.Open();
    next.WriteFloat("TripA", "Trip", 7);
    next.Release();
    // The later session commits successfully, yet the count stays at 1: work recorded by a session
    // whose commit failed is dropped, not passed on to the next commit.
    EXPECT_EQ(seen.size(), 1u);
}

// Work recorded before a commit is given the exact bytes the commit puts in
// place, while the old file is still there; never when nothing changed or the
// commit fails before the file is written.
TEST(TripStore, BeforeCommitSeesTheBytesAboutToBeCommittedWhileTheOldFileStands) {
    TempDir dir;
    const std::string path = dir.file("data/rashod.ini");
    fs::create_directories(dir.file("data"));
    WriteWholeFile(path, "[TripA]\nTrip=1\n; kept\n");
    TripStore store(path);
    // Filled in pairs by the callback: the bytes it was handed, and what the file held at that
    // same moment.
    std::vector<std::string> given, fileThen;
    const auto note = [&](std::string_view bytes) {
        given.emplace_back(bytes);
        fileThen.push_back(ReadWholeFile(path).value_or("<none>"));
    };
    auto outer = store.Open();
    outer.WriteFloat("TripA", "Trip", 5);
    {
        auto inner = store.Open();
        inner.BeforeCommit(note);
        inner.Release();
    }
    EXPECT_TRUE(given.empty());
    outer.Release();
    ASSERT_EQ(given.size(), 1u);
    // The bytes handed over before the commit equal the whole file after it, including the comment
    // line the session never touched, while fileThen still shows the old version.
    EXPECT_EQ(given[0], ReadWholeFile(path));
    EXPECT_EQ(fileThen[0], "[TripA]\nTrip=1\n; kept\n");

    auto unchanged = store.Open();
    // The file already holds Trip=5, so there is nothing to commit and the callback must stay
    // silent.
    unchanged.WriteFloat("TripA", "Trip", 5);
    unchanged.BeforeCommit(note);
    unchanged.Release();
    EXPECT_EQ(given.size(), 1u);

    auto refused = store.Open();
    refused.WriteFloat("TripA", "Trip", 6);
    refused.BeforeCommit(note);
    // With the folder gone the commit fails before it has anything to put in place, so the
    // callback is not run for bytes that will never be stored.
    fs::remove_all(dir.file("data"));
    EXPECT_THROW(refused.Release(), StoreWriteError);
    EXPECT_EQ(given.size(), 1u);
}

// The open hook runs at the start of each outermost session, under the
// lock, and reads the file as it is then, which the session's cached copy
// may not have read again.
TEST(TripStore, OpenHookRunsOncePerOutermostSessionAndReadsTheFileAsItIs) {
    TempDir dir;
    const std::string path = dir.file("rashod.ini");
    TripStore store(path);
    std::vector<std::optional<std::string>> seen;
    std::vector<bool> locked;
    store.SetOpenHook([&](const StoreAtOpen& at) {
        // Each run of the hook adds two entries to this list: what the store says about the lock,
        // and whether a second attempt to take it was turned away. Two outermost sessions
        // therefore give four values.
        locked.push_back(at.locked);
        seen.push_back(at.bytes());
        // Another session of this store cannot take the lock meanwhile.
        const int fd = ::open(dir.file(".rashod.ini.lock").c_str(), O_RDWR);
        // A flock belongs to the open file description, not to the process, so a fresh open of the
        // lock file conflicts with the session's lock even from here. LOCK_NB makes the attempt
        // fail at once; without it the hook would wait for the very session that is running it.
        locked.push_back(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0);
        if (fd >= 0)
            ::close(fd);
    });
    auto first = store.Open();
    first.WriteFloat("TripA", "Trip", 1);
    first.Release();
    auto outer = store.Open();
    auto inner = store.Open();
    inner.Release();
    outer.Release();
    // Three sessions were opened, but the inner one joined the outer one and did not run the hook.
    ASSERT_EQ(seen.size(), 2u);
    // A file that does not exist yet is given as empty bytes, not as a missing value.
    EXPECT_EQ(seen[0], std::string());  // no file yet
    EXPECT_EQ(seen[1], "[TripA]\r\nTrip=1\r\n");
    EXPECT_EQ(locked, (std::vector<bool>{true, true, true, true}));

    // An empty function takes the hook away, so the session that follows adds nothing to the list.
    store.SetOpenHook({});
    store.Open().Release();
    EXPECT_EQ(seen.size(), 2u);
}

TEST(TripStore, SessionLeftByAFailureCommitsTheStepsBeforeIt) {
    TempDir dir;
    const std::string path = dir.file("rashod.ini");
    TripStore store(path);
    try {
        auto s = store.Open();
        s.WriteFloat("TripTank", "FuelLevel", 36);
        // Leaves the block without a Release. The session is destroyed as the stack unwinds, and
        // that destruction has to commit the fuel level written just before.
        throw ConversionError("'x' is not a valid floating point value");
    } catch (const ConversionError&) {
    }
    EXPECT_EQ(ReadWholeFile(path), "[TripTank]\r\nFuelLevel=36\r\n");
    // The store is free again for the next session.
    auto s = store.Open();
    EXPECT_EQ(s.ReadFloat("TripTank", "FuelLevel"), 36);
}

TEST(TripStore, UnwritableFolderReportsUnableToWriteAtTheFirstWrite) {
    TempDir dir;
    WriteWholeFile(dir.file("plainfile"), "x");
    struct Case {
        const char* name;
        std::string path;
        // Set for cases that rest on permission bits, which do not stop root; the path that runs
        // through a plain file fails for every user.
        bool needsPermissions;
    };
    fs::create_directory(dir.file("readonly"));
    fs::permissions(dir.file("readonly"), fs::perms::owner_read | fs::perms::owner_exec);
    const std::vector<Case> cases = {
        {"folder path runs through a file", dir.file("plainfile/tripboard/rashod.ini"), false},
        {"read-only folder", dir.file("readonly/rashod.ini"), true},
    };
    for (const Case& c : cases) {
        if (c.needsPermissions && geteuid() == 0)
            continue;  // root writes anywhere
        TripStore store(c.path);
        auto s = store.Open();
        s.EraseSection("TripA");  // erasing in a missing file is no write
        // A store that cannot be written can still be read, and answers as if it were empty.
        EXPECT_EQ(s.ReadFloat("TripA", "Trip"), 0) << c.name;
        try {
            s.WriteFloat("TripA", "Trip", 1);
            ADD_FAILURE() << c.name << ": the write was not refused";
        } catch (const StoreWriteError& e) {
            EXPECT_EQ(e.what(), UnableToWrite(c.path)) << c.name;
        }
        // The refused value is not kept in the session either: the read gives 0, not 1.
        EXPECT_EQ(s.ReadFloat("TripA", "Trip"), 0) << c.name;
        EXPECT_THROW(s.WriteString("TripB", "Date", "x"), StoreWriteError) << c.name;
        // Both writes were refused, so the session holds no change, and Release has nothing left
        // to fail on or to report a second time.
        EXPECT_NO_THROW(s.Release()) << c.name;
    }
    fs::permissions(dir.file("readonly"), fs::perms::owner_all);
}

// A commit that cannot be made says why, once, on standard error (a
// service's journal), and gives the box the reason and what to do.
TEST(TripStore, UnwritableStoreSaysWhyAndWhatToDo) {
    // One way for a commit to fail. `before` brings the fault about and `after` undoes it, either
    // may be empty, and `why` and `advice` are pieces of text that the error's Detail() must
    // contain.
    struct Case {
        const char* name;
        std::string path;
        std::function<void()> before, after;
        const char* why;
        const char* advice;
    };
    TempDir dir;
    WriteWholeFile(dir.file("plainfile"), "x");
    std::vector<Case> cases = {
        {"a folder path through a file", dir.file("plainfile/tripboard/rashod.ini"), {}, {},
         "it is not used: it is not a folder", "refusals.md"},
    };
    // A file system of its own can be remounted or filled up without touching the one the other
    // tests run on. Where it cannot be mounted, only the plain file case runs, and the reason is
    // printed at the end.
    CoarseTimeFolder disk;
    if (disk.Mounted()) {
        const std::string store = disk.file("tripboard/rashod.ini");
        cases.push_back({"a read-only disk", store, [&] { ASSERT_TRUE(disk.Remount("ro")); },
                         [&] { disk.Remount("rw"); }, "Read-only file system",
                         "mounted read-only"});
        cases.push_back({"a full disk", store,
                         [&] {
                             // Fill every block the file system has left.
                             const int fd = ::open(disk.file("filler").c_str(),
                                                   O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                             // Large blocks take nearly all the space quickly; the single bytes
                             // after them use up what is left, until a write of even one byte
                             // fails.
                             const std::string block(65536, 'x');
                             while (::write(fd, block.data(), block.size()) > 0) {
                             }
                             const std::string bit(1, 'x');
                             while (::write(fd, bit.data(), 1) > 0) {
                             }
                             ::close(fd);
                         },
                         [&] { std::remove(disk.file("filler").c_str()); },
                         "No space left on device", "The disk is full"});
        // Commits once while the disk is still in order, so that the folder and the file exist and
        // the later failures come from the disk itself, not from a store that was never made.
        TripStore made(store);
        auto s = made.Open();
        s.WriteString("TripDay", "Date", "01.01.2013");
        s.Release();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before)
            c.before();
        const std::string err = dir.file(std::string("stderr-") + c.name);
        // Standard error is redirected at the descriptor, which catches the message however it is
        // written. The saved copy is put back before the text is checked.
        const int saved = ::dup(2);
        const int file = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, 2);
        // Each cycle uses a new TripStore on the same path. One message is expected from all
        // three, so the rule of saying it once has to hold across store objects, not just within
        // one.
        for (int cycle = 0; cycle < 3; ++cycle) {
            TripStore store(c.path);
            auto s = store.Open();
            try {
                // The long value makes the new file need space a full disk does not have. The
                // write and the release share one try block because the refusal may come from
                // either.
                s.WriteString("TripA", "Trip", std::string(40000, '1'));
                s.Release();
                ADD_FAILURE() << "the write was not refused";
            } catch (const StoreWriteError& e) {
                EXPECT_EQ(e.what(), UnableToWrite(c.path));
                EXPECT_NE(e.Detail().find(c.why), std::string::npos) << e.Detail();
                EXPECT_NE(e.Detail().find(c.advice), std::string::npos) << e.Detail();
            }
        }
        ::dup2(saved, 2);
        ::close(saved);
        ::close(file);
        if (c.after)
            c.after();
        const auto said = ReadWholeFile(err);
        ASSERT_TRUE(said);
        EXPECT_NE(said->find(c.path + " cannot be written: "), std::string::npos) << *said;
        EXPECT_NE(said->find(c.why), std::string::npos) << *said;
        // Counts how often the phrase occurs. Moving `at` on by one after each hit keeps find from
        // returning the same place for ever. Three refused cycles must give a count of 1.
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = said->find("cannot be written", at)) != std::string::npos;
             ++at)
            ++lines;
        EXPECT_EQ(lines, 1u) << "said once: " << *said;
    }
    if (!disk.Mounted())
        std::cout << "read-only and full disk not tried: " << disk.Why() << "\n";
}

TEST(TripStore, FailedCommitKeepsTheStoredFileAndTheNextSessionWrites) {
    TempDir dir;
    const std::string folder = dir.file("tripboard");
    const std::string path = folder + "/rashod.ini";
    fs::create_directory(folder);
    const std::string stored = "[TripTotal]\nTrip=100\n";
    WriteWholeFile(path, stored);
    TripStore store(path);
    auto s = store.Open();
    s.WriteFloat("TripTotal", "Trip", 101);
    // The folder goes away under the session: the rename cannot be made.
    fs::rename(folder, dir.file("moved"));
    // A plain file now bears the folder's name, so the store's path runs through something that is
    // not a folder.
    WriteWholeFile(folder, "in the way");
    try {
        s.Release();
        ADD_FAILURE() << "the commit did not fail";
    } catch (const StoreWriteError& e) {
        EXPECT_EQ(e.what(), UnableToWrite(path));
    }
    // The moved folder still holds the old bytes: a failed commit must not have touched the stored
    // file.
    EXPECT_EQ(ReadWholeFile(dir.file("moved/rashod.ini")), stored);

    fs::remove(folder);
    fs::rename(dir.file("moved"), folder);
    ASSERT_TRUE(fs::exists(folder + "/.rashod.ini.tmp"));  // left by the failed commit
    auto next = store.Open();
    // Reads 100, not 101: the value of the failed session is neither in the file nor carried over
    // in memory.
    EXPECT_EQ(next.ReadFloat("TripTotal", "Trip"), 100);
    next.WriteFloat("TripTotal", "Trip", 102);
    next.Release();
    // Only the rewritten line gets a CRLF ending; the section line keeps the bare LF it was stored
    // with.
    EXPECT_EQ(ReadWholeFile(path), "[TripTotal]\nTrip=102\r\n");
    // The leftover temporary file did not get in the way of this commit and is gone after it.
    EXPECT_FALSE(fs::exists(folder + "/.rashod.ini.tmp"));
}

// The file a cycle of the killed writer below commits for counter n.
std::string CycleFile(int n) {
    // Built with Profile alone, without a TripStore, so it can serve as the expected text. The
    // keys and their order must stay in step with CommitCyclesForever, because the two are
    // compared byte for byte.
    Profile p;
    for (int k = 0; k < 8; ++k)
        p.Set("Cycle", "K" + std::to_string(k), FloatText(n));
    // The letter follows from the counter, for example n = 27 gives 'b', so a file with the
    // numbers of one cycle and the padding of another does not match.
    p.Set("Pad", "Text", std::string(3000, static_cast<char>('a' + n % 26)));
    return p.Serialize();
}

// Runs `body` in a child process that never returns into the test framework.
template <typename Body>
pid_t Spawn(Body body) {
    const pid_t child = fork();
    // Also reached in the parent when fork fails, with -1; that is why callers check that the
    // result is above 0 before they wait for it.
    if (child != 0)
        return child;
    try {
        body();
    } catch (...) {
        _exit(2);
    }
    // _exit ends the child without running destructors or exit handlers, so the copies it has of
    // the parent's objects, such as a TempDir, clean nothing up.
    _exit(0);
}

TEST(TripStore, UnreadableFileIsNeverReplaced) {
    TempDir dir;
    const std::string path = dir.file("rashod.ini");
    const std::string stored = "[TripTotal]\nTrip=100\n";
    WriteWholeFile(path, stored);
    fs::permissions(path, fs::perms::none);
    fs::permissions(dir.path(), fs::perms::all);  // the folder itself stays writable
    // The exit status tells where the child stopped: 3 when it could not give up root, 4 when the
    // read gave something other than 0, 5 when the write was accepted, and 2, from Spawn, for an
    // exception that got out.
    const pid_t child = Spawn([&] {
        // Root reads every file: the store's user here is an ordinary one.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        TripStore store(path);
        auto s = store.Open();
        if (s.ReadFloat("TripTotal", "Trip") != 0)
            _exit(4);
        try {
            s.WriteFloat("TripTotal", "Trip", 1);
            _exit(5);
        } catch (const StoreWriteError&) {
        }
        s.Release();
    });
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // Gives the owner access again, since a parent that is not root could not read the file to
    // compare it.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadWholeFile(path), stored);
}

void CommitCyclesForever(const std::string& path) {
    TripStore store(path);
    for (;;) {
        auto s = store.Open();
        // The count goes on from whatever is stored, so a new writer continues where the killed
        // one last committed. That makes the number in the file a version that should never go
        // down.
        const int n = static_cast<int>(s.ReadFloat("Cycle", "K0")) + 1;
        for (int k = 0; k < 8; ++k)
            s.WriteFloat("Cycle", "K" + std::to_string(k), n);
        s.WriteString("Pad", "Text", std::string(3000, static_cast<char>('a' + n % 26)));
        s.Release();
    }
}

TEST(TripStore, WriterKilledAtAnyMomentLeavesACommittedVersion) {
    TempDir dir;
    const std::string path = dir.file("tripboard/rashod.ini");
    // The kills must land among the commits however fast this machine (or an
    // emulator) runs the writer: scale the window to the time of its first commit.
    const auto start = std::chrono::steady_clock::now();
    const pid_t first = Spawn([&] { CommitCyclesForever(path); });
    ASSERT_GT(first, 0);
    // Polls until the first commit shows up, for at most 30 seconds, so that a writer that never
    // commits cannot hold the test up here.
    while (!ReadWholeFile(path) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        usleep(200);
    const auto firstCommitUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    // The rounds below start with no store at all, which lets a kill also fall into the making of
    // the folder and the first file.
    std::filesystem::remove_all(dir.file("tripboard"));

    std::mt19937 random(12345);
    // The upper bound is three times the first commit's time but at least 6000 microseconds: a
    // first commit after 1000 gives 0 to 6000, one after 5000 gives 0 to 15000. The fixed seed
    // keeps the sequence of random numbers the same from run to run.
    std::uniform_int_distribution<long> delayUs(0, std::max<long>(6000, 3 * firstCommitUs));
    int last = 0;
    bool seenFile = false;
    for (int round = 0; round < 300; ++round) {
        const pid_t child = Spawn([&] { CommitCyclesForever(path); });
        ASSERT_GT(child, 0);
        // The first writer commits once for sure, so a slower machine now
        // than when the window was scaled still leaves a store to check.
        while (round == 0 && !ReadWholeFile(path) &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
            usleep(200);
        usleep(static_cast<useconds_t>(delayUs(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The writer loops without end, so a child that was not ended by a signal must have left
        // through an exception.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";

        const auto bytes = ReadWholeFile(path);
        // Having no file is acceptable only until one has been seen; after that a kill may leave
        // the old version or the new one, but never nothing.
        if (!bytes) {
            ASSERT_FALSE(seenFile) << "round " << round << ": the store vanished";
            continue;
        }
        seenFile = true;
        const Profile p(*bytes);
        const auto k0 = p.Get("Cycle", "K0");
        ASSERT_TRUE(k0) << "round " << round << ": " << *bytes;
        // One key gives the counter, and the whole expected file is rebuilt from it. Any mixture
        // of two versions, or a file cut short, then differs somewhere.
        const int n = std::atoi(k0->c_str());
        ASSERT_EQ(*bytes, CycleFile(n)) << "round " << round << ": torn file";
        // An equal number is fine, since a writer killed before its first commit leaves the
        // earlier version standing. A smaller one would mean a committed version was lost.
        ASSERT_GE(n, last) << "round " << round << ": an older version came back";
        last = n;
    }
    EXPECT_GT(last, 0);
}

// A session starts from this process's own copy only while the file holds
// the bytes it last read or committed; every other way the file can change is
// read afresh, also where file times have whole seconds only and a freed inode
// number is given to the next new file.
void ExpectEveryLaterChangeSeen(const std::string& folder) {
    struct Case {
        const char* how;
        // A plain function pointer, so the lambdas below capture nothing and get the path as an
        // argument.
        void (*change)(const std::string& path);
    };
    const Case cases[] = {
        {"the other program commits",
         [](const std::string& path) {
             // The commit is made in a child process because one made here would go through this
             // process's own copy and could not show whether a foreign change is noticed.
             const pid_t child = Spawn([&] {
                 TripStore other(path);
                 auto s = other.Open();
                 s.WriteFloat("TripA", "Trip", 7);
                 s.Release();
             });
             int status = 0;
             ASSERT_EQ(waitpid(child, &status, 0), child);
         }},
        {"the other program commits twice at once",
         [](const std::string& path) {
             const pid_t child = Spawn([&] {
                 TripStore other(path);
                 // The file is replaced twice with contents of equal length, so the final one may
                 // have the size, the whole-second time and even the reused inode number of the
                 // file this process committed.
                 for (const double trip : {6.0, 7.0}) {
                     auto s = other.Open();
                     s.WriteFloat("TripA", "Trip", trip);
                     s.Release();
                 }
             });
             int status = 0;
             ASSERT_EQ(waitpid(child, &status, 0), child);
         }},
        {"a file of the same size renamed over it",
         [](const std::string& path) {
             // Trip=5 and Trip=7 are equally long, so the size gives no hint that another file has
             // taken the place of the first.
             WriteWholeFile(path + ".new", "[TripA]\r\nTrip=7\r\n");
             ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
         }},
        {"rewritten in place with the same size at once",
         [](const std::string& path) { WriteWholeFile(path, "[TripA]\r\nTrip=7\r\n"); }},
        {"rewritten in place by hand, longer",
         [](const std::string& path) {
             WriteWholeFile(path, "[TripA]\r\nTrip=7\r\n[TripB]\r\nTrip=1\r\n");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string path = folder + "/rashod.ini";
        // Each case begins without a file, so what the case before it stored cannot satisfy the
        // checks.
        std::remove(path.c_str());
        TripStore store(path);
        auto first = store.Open();
        first.WriteFloat("TripA", "Trip", 5);
        first.Release();
        ASSERT_EQ(ReadWholeFile(path), "[TripA]\r\nTrip=5\r\n");
        c.change(path);
        auto next = store.Open();
        EXPECT_EQ(next.ReadFloat("TripA", "Trip"), 7);
        // Writing to another section makes the session commit on top of the outside change. Had it
        // started from its old copy, this commit would put Trip=5 back over the 7.
        next.WriteFloat("TripD", "Fuel", 1);
        next.Release();
        const auto bytes = ReadWholeFile(path);
        ASSERT_TRUE(bytes);
        EXPECT_NE(bytes->find("Trip=7\r\n"), std::string::npos) << *bytes;
        EXPECT_NE(bytes->find("[TripD]\r\nFuel=1\r\n"), std::string::npos) << *bytes;
        // Unchanged since that commit: the copy carries on.
        auto last = store.Open();
        EXPECT_EQ(last.ReadFloat("TripA", "Trip"), 7);
        EXPECT_EQ(last.ReadFloat("TripD", "Fuel"), 1);
        last.Release();
    }
}

void ExpectTwoProcessesLoseNoIncrement(const std::string& folder) {
    const std::string path = folder + "/tripboard/rashod.ini";
    constexpr int kEach = 200;
    std::vector<pid_t> children;
    // Both children are started before either is waited for, so that their sessions compete for
    // the same store, including for the making of its folder.
    for (int c = 0; c < 2; ++c) {
        const pid_t child = Spawn([&] {
            TripStore store(path);
            for (int i = 0; i < kEach; ++i) {
                auto s = store.Open();
                // The read and the write share one session and so one hold of the lock. In
                // separate sessions both processes could read 10 and both write 11, and one
                // increment would be lost.
                s.WriteFloat("TripTotal", "EngineTime", s.ReadFloat("TripTotal", "EngineTime") + 1);
                s.Release();
            }
        });
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TripStore store(path);
    // Both children have ended by now, so the total is final: 2 * 200 = 400, and each lost update
    // would leave it one lower.
    EXPECT_EQ(store.Open().ReadFloat("TripTotal", "EngineTime"), 2 * kEach);
}

TEST(TripStore, SessionAfterACommitSeesEveryLaterChangeOfTheFile) {
    TempDir dir;
    ExpectEveryLaterChangeSeen(dir.path());
}

TEST(TripStore, SessionSeesEveryLaterChangeWhereFileTimesHaveWholeSeconds) {
    CoarseTimeFolder folder;
    if (!folder.Mounted())
        GTEST_SKIP() << folder.Why();
    ExpectEveryLaterChangeSeen(folder.path());
}

TEST(TripStore, TwoProcessesIncrementingAtOnceLoseNoIncrement) {
    TempDir dir;
    ExpectTwoProcessesLoseNoIncrement(dir.path());
}

TEST(TripStore, TwoProcessesLoseNoIncrementWhereFileTimesHaveWholeSeconds) {
    CoarseTimeFolder folder;
    if (!folder.Mounted())
        GTEST_SKIP() << folder.Why();
    ExpectTwoProcessesLoseNoIncrement(folder.path());
}

TEST(TripStore, DefaultPathFollowsXdgDataHome) {
    const std::string savedData = std::getenv("XDG_DATA_HOME");
    const std::string savedHome = std::getenv("HOME");
    struct Case {
        // No value stands for a variable that is unset, while an empty string stands for one that
        // is set to nothing. Both have to lead to the folder under HOME, and so does a relative
        // path; only an absolute one is used.
        std::optional<std::string> data;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"/d/share", "/d/share/tripboard/rashod.ini"},
        {"relative/share", "/h/.local/share/tripboard/rashod.ini"},
        {"", "/h/.local/share/tripboard/rashod.ini"},
        {std::nullopt, "/h/.local/share/tripboard/rashod.ini"},
    };
    // A fixed HOME makes the expected fallback paths the same on every machine.
    setenv("HOME", "/h", 1);
    for (const Case& c : cases) {
        if (c.data) {
            setenv("XDG_DATA_HOME", c.data->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        EXPECT_EQ(DefaultStorePath(), c.expected) << c.data.value_or("(unset)");
    }
    // The environment belongs to the whole process, so the old values are put back for the tests
    // that run after this one.
    setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace tb::test
