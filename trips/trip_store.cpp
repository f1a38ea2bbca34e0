// SPDX-License-Identifier: GPL-3.0-or-later
#include "trip_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cp1251.h"
#include "failure.h"
#include "file_bytes.h"
#include "number_text.h"
#include "profile.h"
#include "program_name.h"
#include "store_folder.h"

namespace tb {

namespace {

void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Whether `path` still names the folder open as fd.
bool StillAt(int fd, const std::string& path) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && SameFile(open, named);
}

int FlockFd(int fd) {
    int rc;
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    return rc;
}

// The local time as it names a copy: "2024-05-17-123005".
std::string NowStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
    return text;
}

// What the driver can do about a store that cannot be written, by its reason.
std::string StoreWriteAdvice(const std::string& why) {
    const auto says = [&](int error) { return why.find(std::strerror(error)) != std::string::npos; };
    if (says(EROFS))
        return "The disk is mounted read-only: mount it read-write, or set XDG_DATA_HOME to a "
               "folder on a writable disk";
    if (says(ENOSPC) || says(EDQUOT))
        return "The disk is full: free some space on it; the figures are written again at the "
               "next cycle";
    if (says(EACCES) || says(EPERM))
        return "You may not write there: the folder must be yours and writable by you "
               "(chmod u+w, or chown it back)";
    return "See \"What the dashboard refuses\" in the documentation (refusals.md)";
}

// Once per path and reason, so a service's journal says why without a line a cycle.
void ReportUnwritable(const std::string& path, const std::string& detail) {
    static std::mutex mutex;
    static std::set<std::pair<std::string, std::string>> reported;
    std::lock_guard lock(mutex);
    if (reported.insert({path, detail}).second)
        std::fprintf(stderr, "%s: %s cannot be written: %s\n", ProgramName().c_str(), path.c_str(),
                     detail.c_str());
}

std::mutex noticeMutex;
StoreNoticeHandler noticeHandler;

void Notice(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), text.c_str());
    StoreNoticeHandler handler;
    {
        std::lock_guard lock(noticeMutex);
        handler = noticeHandler;
    }
    if (handler)
        handler(text);
}

void NoticeFolderNotFlushed(const std::string& path, int error) {
    static std::atomic<bool> told{false};
    if (told.exchange(true))
        return;
    Notice("the folder of " + path + " could not be flushed to disk (" + std::strerror(error) +
           "): the store file was replaced, but the latest changes may be lost in a power cut");
}

// A value read as 0 because it does not convert, as it stands in the file.
struct Unconvertible {
    std::string section;
    std::string key;
    std::string text;
};

// The session state of one store path, shared by every TripStore of this
// process on that path, so a nested open joins the open session whichever
// object it goes through (and never waits on this process's own lock).
//
// The store folder is checked and held open for the session; the lock file
// (0600) lives in it. The bytes live in the store file or, when that is the
// user's own symbolic link to the user's own file, in the link's target,
// which a commit replaces in the target's own folder.
struct PathState {
    std::string path;
    std::string dir;
    std::string base;
    std::string lockName;

    int depth = 0;
    Profile profile;
    // The bytes `profile` holds, as this process last read or committed
    // them. Every session reads the file under the lock; while it still holds
    // these bytes, the session starts from `profile` instead of parsing them
    // again. Nothing but the bytes can tell: file times move in steps of the
    // file system's granule and inode numbers are given out again.
    std::optional<std::string> known;
    std::vector<std::function<void()>> commitStarting;
    std::vector<std::function<void(std::string_view)>> beforeCommit;
    std::vector<std::function<void()>> afterCommit;
    std::string bytes;        // the file as this session read it
    std::string refusal;      // why the store is neither read nor written
    bool unreadable = false;  // the file exists but could not be read
    bool probed = false;      // the folder, lock and temporary file are in place
    int storeDirFd = -1;      // the checked store folder; -1 while it is missing
    int lockFd = -1;
    int missingLockFd = -1;  // held while the store folder does not exist
    int dataDirFd = -1;      // the folder the bytes live in
    std::string dataDir;
    std::string dataName;
    bool fileExists = false;
    mode_t fileMode = 0600;
    uid_t fileUid = 0;
    gid_t fileGid = 0;
    std::string tempName;
    int tempFd = -1;
    std::vector<Unconvertible> unconvertible;
    // The bytes of the last copy made of a file with unconvertible values, and its path.
    std::optional<std::pair<std::string, std::string>> lastCopy;

    explicit PathState(std::string p) : path(std::move(p)) {
        dir = ParentOf(path);
        base = BaseNameOf(path);
        lockName = "." + base + ".lock";
    }
    ~PathState() { End(); }

    // The commit cannot be made: said once per reason on standard error (a
    // service's journal), and thrown with the reason and what to do for the
    // box that shows it.
    [[noreturn]] void Fail(const std::string& why) const {
        const std::string detail = why + ". " + StoreWriteAdvice(why);
        ReportUnwritable(path, detail);
        throw StoreWriteError(Utf8ToCp1251("Unable to write to " + path), detail);
    }
    [[noreturn]] void Fail(int error) const { Fail(std::string(std::strerror(error))); }
    [[noreturn]] void Fail() const { Fail(errno); }

    void Refuse(const std::string& what, const std::string& why) {
        refusal = why;
        ReportRefusedFile(what, why);
    }

    // Takes the lock file in the store folder. A lock file that another
    // user could have opened (one left with a wider mode) is replaced by a
    // fresh 0600 one first, so nobody else can hold the session up.
    bool Lock() {
        for (int attempt = 0; attempt < 8; ++attempt) {
            std::string why;
            int fd = OpenRegularFileAt(storeDirFd, lockName, O_RDWR | O_CREAT, why);
            if (fd < 0 && (errno == EACCES || errno == EROFS))
                fd = OpenRegularFileAt(storeDirFd, lockName, O_RDONLY, why);
            if (fd < 0)
                return false;
            struct stat st {};
            if (::fstat(fd, &st) != 0) {
                ::close(fd);
                return false;
            }
            if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
                ::close(fd);
                if (!ReplaceLockFile())
                    return false;
                continue;
            }
            if (FlockFd(fd) != 0) {
                ::close(fd);
                return false;
            }
            // The lock counts only on the file that still bears the name.
            struct stat named {};
            if (::fstatat(storeDirFd, lockName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                SameFile(st, named)) {
                lockFd = fd;
                return true;
            }
            ::close(fd);
        }
        return false;
    }

    bool ReplaceLockFile() {
        const std::string fresh = lockName + "." + std::to_string(::getpid()) + ".new";
        ::unlinkat(storeDirFd, fresh.c_str(), 0);
        std::string why;
        const int fd = OpenRegularFileAt(storeDirFd, fresh, O_RDWR | O_CREAT | O_EXCL, why);
        if (fd < 0)
            return false;
        ::fchmod(fd, 0600);
        ::close(fd);
        if (::renameat(storeDirFd, fresh.c_str(), storeDirFd, lockName.c_str()) != 0) {
            ::unlinkat(storeDirFd, fresh.c_str(), 0);
            return false;
        }
        return true;
    }

    // Finds where the bytes live and reads them. False when the store is refused.
    bool ReadData() {
        struct stat st {};
        std::string why;
        dataDir = dir;
        dataName = base;
        if (::fstatat(storeDirFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
            const std::optional<std::string> linked = OwnLinkTarget(storeDirFd, base, dir, st, why);
            if (!linked) {
                Refuse(path, why);
                return false;
            }
            const std::string& target = *linked;
            dataDir = ParentOf(target);
            dataName = BaseNameOf(target);
            dataDirFd = OpenStoreFolder(dataDir, why);
            if (dataDirFd < 0) {
                Refuse(path, "its symbolic link points into " + dataDir + ", and " +
                                 (why.empty() ? std::string("that folder does not exist") : why));
                return false;
            }
            if (::fstatat(dataDirFd, dataName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISLNK(st.st_mode) && st.st_uid != ::geteuid()) {
                Refuse(path,
                       "its symbolic link points to " + target + ", which belongs to another user");
                return false;
            }
        } else {
            dataDirFd = ::fcntl(storeDirFd, F_DUPFD_CLOEXEC, 0);
        }
        const int fd = OpenRegularFileAt(dataDirFd, dataName, O_RDONLY, why);
        if (fd < 0) {
            known.reset();
            if (why.empty())
                return true;  // no file yet: every key is missing
            if (errno == EACCES) {
                fileExists = true;
                unreadable = true;
                return true;
            }
            Refuse(path,
                   dataName == base && dataDir == dir
                       ? why
                       : "its symbolic link points to " + dataDir + "/" + dataName + ": " + why);
            return false;
        }
        struct stat file {};
        ::fstat(fd, &file);
        NoteFile(file);
        unreadable = !ReadAll(fd, bytes);
        ::close(fd);
        if (unreadable) {
            known.reset();
        } else if (known != bytes) {
            profile = Profile(bytes);
            known = bytes;
        }
        return true;
    }

    void NoteFile(const struct stat& file) {
        fileExists = true;
        fileMode = file.st_mode & 0777;
        fileUid = file.st_uid;
        fileGid = file.st_gid;
    }

    // The folder is opened and checked, locked and the bytes read. While the
    // folder is missing a session reads every key as missing and takes no
    // lock; its first write creates the folder (see CreateFolder).
    void Begin() {
        End();
        dataDir = dir;
        dataName = base;
        std::string why;
        storeDirFd = OpenStoreFolder(dir, why);
        if (storeDirFd < 0 && why.empty() && LockWhileMissing()) {
            // The folder may have been made while this session waited.
            storeDirFd = OpenStoreFolder(dir, why);
            if (storeDirFd >= 0)
                CloseFd(missingLockFd);
        }
        if (storeDirFd < 0) {
            if (!why.empty())
                Refuse(dir, why);
            known.reset();
        } else {
            Lock();  // without it the session reads but cannot write
            if (!ReadData() || unreadable) {
                bytes.clear();
                known.reset();
            }
        }
        if (known)
            profile.MarkCommitted();
        else
            profile = Profile(bytes);
    }

    // Sessions that find the folder missing are kept apart by a lock in the
    // user's private runtime folder, named for the store's path; the session
    // that makes the folder takes the folder's own lock as well before the
    // folder can be seen (see CreateFolder). Without that folder sessions go
    // on unlocked, and a session whose folder was made by someone else
    // meanwhile refuses to write over what it did not read.
    bool LockWhileMissing() {
        std::string why;
        const int folder = OpenRuntimeLockFolder(why);
        if (folder < 0) {
            ReportRefusedFile(path + "'s lock folder", why);
            return false;
        }
        const std::uint64_t hash = Fnv1a(path);
        char name[40];
        std::snprintf(name, sizeof name, "store-%016llx.lock",
                      static_cast<unsigned long long>(hash));
        const int fd = OpenRegularFileAt(folder, name, O_RDWR | O_CREAT, why);
        ::close(folder);
        if (fd < 0)
            return false;
        if (FlockFd(fd) != 0) {
            ::close(fd);
            return false;
        }
        missingLockFd = fd;
        return true;
    }

    // Builds the folder under a temporary name beside it, takes the lock file
    // inside, then renames it into place: no session can see the folder
    // without its lock being held. When another program made the folder
    // meanwhile, this session joins it, unless that program has already
    // written a file that this session did not read.
    bool CreateFolder() {
        const std::string parent = ParentOf(dir);
        if (!MakeStoreDirectories(parent))
            return false;
        std::string staging = (parent == "/" ? "" : parent) + "/.tripboard-XXXXXX";
        if (!::mkdtemp(staging.data()))
            return false;
        const int fd = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            storeDirFd = fd;
            if (Lock() && ::rename(staging.c_str(), dir.c_str()) == 0) {
                SyncFolder(parent);
                dataDirFd = ::fcntl(storeDirFd, F_DUPFD_CLOEXEC, 0);
                return dataDirFd >= 0;
            }
            CloseFd(lockFd);
            ::unlinkat(storeDirFd, lockName.c_str(), 0);
            CloseFd(storeDirFd);
        }
        ::rmdir(staging.c_str());
        std::string why;
        storeDirFd = OpenStoreFolder(dir, why);
        if (storeDirFd < 0) {
            if (!why.empty())
                Refuse(dir, why);
            return false;
        }
        if (!Lock() || !ReadData())
            return false;
        return !fileExists;
    }

    static void SyncFolder(const std::string& folder) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }

    void End() {
        if (tempFd >= 0) {
            CloseFd(tempFd);
            ::unlinkat(dataDirFd, tempName.c_str(), 0);
        }
        CloseFd(lockFd);
        CloseFd(missingLockFd);
        CloseFd(dataDirFd);
        CloseFd(storeDirFd);
        commitStarting.clear();
        beforeCommit.clear();
        afterCommit.clear();
        if (!known)
            profile = Profile();
        bytes.clear();
        refusal.clear();
        probed = false;
        unreadable = false;
        fileExists = false;
        fileMode = 0600;
        unconvertible.clear();
    }

    // Makes sure the session's changes can be committed: the folder, the lock
    // and a fresh temporary file beside the file the bytes live in, with the
    // file's mode (and owner, where the user may give it).
    void Probe() {
        // Replacing a file that could not be read would lose what it holds.
        if (unreadable)
            Fail("the store file exists but cannot be read, so it is not replaced");
        if (!refusal.empty())
            Fail("it is not used: " + refusal);
        if (storeDirFd < 0 && !CreateFolder()) {
            const int error = errno;
            if (!refusal.empty())
                Fail("it is not used: " + refusal);
            Fail("its folder " + dir + " cannot be created (" + std::strerror(error) + ")");
        }
        if (lockFd < 0 || dataDirFd < 0)
            Fail("its lock " + dir + "/" + lockName + " cannot be taken");
        tempName = "." + dataName + ".tmp";
        for (int attempt = 0; attempt < 2 && tempFd < 0; ++attempt) {
            tempFd = ::openat(dataDirFd, tempName.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            // Under the lock a temporary file left behind is a dead session's.
            if (tempFd < 0 && errno == EEXIST)
                ::unlinkat(dataDirFd, tempName.c_str(), 0);
        }
        if (tempFd < 0)
            Fail();
        if (fileExists && (fileUid != ::geteuid() || fileGid != ::getegid())) [[maybe_unused]]
            const int kept = ::fchown(tempFd, fileUid, fileGid);
        if (::fchmod(tempFd, fileExists ? fileMode : 0600) != 0)
            Fail();
        probed = true;
    }

    // The first change of a session makes sure it can be committed before
    // it touches the copy, so a refused write leaves the copy as it was.
    void Set(std::string_view section, std::string_view key, std::string_view text) {
        if (!probed && profile.WouldSet(section, key, text))
            Probe();
        profile.Set(section, key, text);
    }

    void Erase(std::string_view section) {
        if (!probed && profile.HasSection(section))
            Probe();
        profile.EraseSection(section);
    }

    // Makes the copy of the file as this session read it, under a name of its
    // own beside the store: the time of the event, and a number after it when
    // that name is taken by anything at all (nothing is ever written through
    // a name found in place). Returns its path, and in madeNow whether it was
    // made now rather than kept from an earlier commit of these very bytes
    // that failed; fails the commit when no copy can be made, so the value
    // stays in the file.
    std::string MakeUnreadableCopy(bool& madeNow) {
        madeNow = false;
        if (lastCopy && lastCopy->first == bytes) {
            struct stat st {};
            if (::fstatat(storeDirFd, BaseNameOf(lastCopy->second).c_str(), &st,
                          AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode))
                return lastCopy->second;  // this very file was kept already
        }
        const std::string stem = base + ".unreadable-" + NowStamp();
        for (int n = 1; n <= 100; ++n) {
            const std::string name = n == 1 ? stem : stem + "-" + std::to_string(n);
            std::string why;
            const int fd = OpenRegularFileAt(storeDirFd, name, O_WRONLY | O_CREAT | O_EXCL, why);
            if (fd < 0) {
                if (errno == EEXIST || errno == ELOOP || errno == EINVAL || errno == EISDIR)
                    continue;  // taken: the next number
                Fail();
            }
            bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
            ok = ::close(fd) == 0 && ok;
            // The copy's name must be on the disk before the value is gone.
            ok = ok && ::fsync(storeDirFd) == 0;
            if (!ok) {
                ::unlinkat(storeDirFd, name.c_str(), 0);
                Fail();
            }
            lastCopy.emplace(bytes, dir + "/" + name);
            madeNow = true;
            return lastCopy->second;
        }
        Fail();
    }

    // Before a value that did not convert is overwritten, the file as it was
    // is kept beside the store, one copy for each such commit, and the driver
    // is told in one notice which values they were and where the copy is.
    void KeepUnconvertible() {
        std::vector<const Unconvertible*> lost;
        std::set<std::pair<std::string, std::string>> seen;  // section, key
        for (const auto& u : unconvertible) {
            const auto now = profile.Get(u.section, u.key);
            if ((!now || *now != u.text) && seen.insert({u.section, u.key}).second)
                lost.push_back(&u);
        }
        if (lost.empty())
            return;
        bool madeNow = false;
        const std::string copyPath = MakeUnreadableCopy(madeNow);
        if (!madeNow)
            return;  // told when the copy was made
        std::string values;
        for (const Unconvertible* u : lost) {
            if (!values.empty())
                values += u == lost.back() ? " and " : ", ";
            values += "[" + Cp1251ToUtf8(u->section) + "] " + Cp1251ToUtf8(u->key) + "=" +
                      Cp1251ToUtf8(u->text);
        }
        Notice(values + " in " + path +
               (lost.size() == 1 ? " is not a number and counts as 0"
                                 : " are not numbers and count as 0") +
               "; the file as it was is kept in " + copyPath);
    }

    void Commit() {
        if (!profile.Changed())
            return;
        for (auto& f : commitStarting) {
            try {
                f();
            } catch (...) {
                // What goes before a commit never stops it.
            }
        }
        // From here until the commit is through, the copy is not the file.
        known.reset();
        if (!probed)
            Probe();
        // The folders must still be where the session found them; one that
        // was moved away is left as it is.
        if (!StillAt(storeDirFd, dir) || !StillAt(dataDirFd, dataDir)) {
            CloseFd(tempFd);
            Fail("its folder was moved away during the session");
        }
        KeepUnconvertible();
        std::string out = profile.Serialize();
        bool ok = WriteAll(tempFd, out) && ::fsync(tempFd) == 0;
        int error = ok ? 0 : errno;
        if (::close(tempFd) != 0 && ok) {
            ok = false;
            error = errno;
        }
        tempFd = -1;
        if (ok) {
            for (auto& f : beforeCommit) {
                try {
                    f(out);
                } catch (...) {
                    // What goes before a commit never stops it.
                }
            }
        }
        if (ok && ::renameat(dataDirFd, tempName.c_str(), dataDirFd, dataName.c_str()) != 0) {
            ok = false;
            error = errno;
        }
        if (!ok) {
            ::unlinkat(dataDirFd, tempName.c_str(), 0);
            Fail(error);
        }
        // The new file is in place: it is what every reader sees from now
        // on, so the commit counts as done (nothing in it may be counted
        // again by a retry). Only whether the rename survives a power cut
        // is in doubt when the folder cannot be flushed; that is told once.
        if (::fsync(dataDirFd) != 0)
            NoticeFolderNotFlushed(path, errno);
        profile.MarkCommitted();
        known = std::move(out);
    }

    void Release() {
        if (--depth > 0)
            return;
        try {
            Commit();
        } catch (...) {
            End();
            throw;
        }
        for (auto& f : afterCommit) {
            try {
                f();
            } catch (...) {
                // What follows a commit never undoes it nor keeps the lock.
            }
        }
        End();
    }

    // The store file's bytes as they are now, for an open hook.
    std::optional<std::string> CurrentBytes() const {
        if (lockFd < 0 || dataDirFd < 0)
            return std::nullopt;
        std::string why, out;
        const int fd = OpenRegularFileAt(dataDirFd, dataName, O_RDONLY, why);
        if (fd < 0) {
            if (why.empty())
                return std::string();
            return std::nullopt;
        }
        const bool read = ReadAll(fd, out);
        ::close(fd);
        if (!read)
            return std::nullopt;
        return out;
    }

    void Check() const {
        if (depth <= 0)
            throw std::logic_error("trip store session already released");
    }
};

std::shared_ptr<PathState> StateFor(const std::string& path) {
    static std::map<std::string, std::weak_ptr<PathState>> states;
    for (auto it = states.begin(); it != states.end();) {
        it = it->second.expired() ? states.erase(it) : std::next(it);
    }
    std::weak_ptr<PathState>& slot = states[path];
    if (auto state = slot.lock())
        return state;
    auto state = std::make_shared<PathState>(path);
    slot = state;
    return state;
}

}  // namespace

void SetStoreNoticeHandler(StoreNoticeHandler handler) {
    std::lock_guard lock(noticeMutex);
    noticeHandler = std::move(handler);
}

struct TripStore::Impl {
    std::shared_ptr<PathState> state;
    std::function<void(const StoreAtOpen&)> openHook;
};

TripStore::TripStore(std::string path) : impl_(std::make_unique<Impl>(Impl{StateFor(path), {}})) {}

TripStore::~TripStore() = default;

const std::string& TripStore::Path() const {
    return impl_->state->path;
}

TripStore::Session TripStore::Open() {
    PathState& state = *impl_->state;
    if (state.depth == 0) {
        state.Begin();
        if (impl_->openHook) {
            try {
                impl_->openHook(
                    StoreAtOpen{state.lockFd >= 0, [&state] { return state.CurrentBytes(); }});
            } catch (...) {
                // The hook's failure is its own.
            }
        }
    }
    ++state.depth;
    return Session(this);
}

void TripStore::SetOpenHook(std::function<void(const StoreAtOpen&)> hook) {
    impl_->openHook = std::move(hook);
}

TripStore::Session::Session(TripStore* store) : store_(store) {}

TripStore::Session::Session(Session&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)) {}

TripStore::Session::~Session() {
    try {
        Release();
    } catch (...) {
        // The failure in flight, if any, is the one reported.
    }
}

namespace {
PathState& Live(PathState* state) {
    if (!state)
        throw std::logic_error("trip store session already released");
    state->Check();
    return *state;
}
}  // namespace

double TripStore::Session::ReadFloat(std::string_view section, std::string_view key) {
    const auto text = Live(store_ ? store_->impl_->state.get() : nullptr).profile.Get(section, key);
    if (!text || text->empty())
        return 0;
    try {
        return ToFloat(*text);
    } catch (const ConversionError&) {
        auto& state = *store_->impl_->state;
        state.unconvertible.push_back({std::string(section), std::string(key), *text});
        return 0;
    }
}

void TripStore::Session::WriteFloat(std::string_view section, std::string_view key, double x) {
    WriteString(section, key, FloatText(x));
}

std::string TripStore::Session::ReadString(std::string_view section, std::string_view key,
                                           std::string_view defaultValue) {
    const auto text = Live(store_ ? store_->impl_->state.get() : nullptr).profile.Get(section, key);
    return text ? *text : std::string(defaultValue);
}

void TripStore::Session::WriteString(std::string_view section, std::string_view key,
                                     std::string_view text) {
    Live(store_ ? store_->impl_->state.get() : nullptr).Set(section, key, text);
}

void TripStore::Session::EraseSection(std::string_view section) {
    Live(store_ ? store_->impl_->state.get() : nullptr).Erase(section);
}

void TripStore::Session::CommitStarting(std::function<void()> f) {
    Live(store_ ? store_->impl_->state.get() : nullptr).commitStarting.push_back(std::move(f));
}

void TripStore::Session::BeforeCommit(std::function<void(std::string_view)> f) {
    Live(store_ ? store_->impl_->state.get() : nullptr).beforeCommit.push_back(std::move(f));
}

void TripStore::Session::AfterCommit(std::function<void()> f) {
    Live(store_ ? store_->impl_->state.get() : nullptr).afterCommit.push_back(std::move(f));
}

void TripStore::Session::Release() {
    if (!store_)
        return;
    TripStore* store = std::exchange(store_, nullptr);
    store->impl_->state->Release();
}

}  // namespace tb
