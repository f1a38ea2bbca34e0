#include "trip_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cp1251.h"
#include "failure.h"
#include "number_text.h"
#include "profile.h"

namespace tb {

namespace {

void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads the whole file; nullopt-like false when it exists but cannot be read.
// A missing file is an empty one.
bool ReadAll(const std::string& path, std::string& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// What tells one version of the store file from another without reading it.
// Every commit of either program renames a fresh file into place, so a new
// version has a new inode; a hand edit in place changes the size or the
// times. The change time cannot be set back by anyone.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
        const auto same = [](const timespec& x, const timespec& y) {
            return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
        };
        return a.device == b.device && a.inode == b.inode && a.size == b.size &&
               same(a.modified, b.modified) && same(a.changed, b.changed);
    }
};

std::optional<FileIdentity> Identify(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p: the store's folder is private to its user.
bool MakeDirectories(const std::string& dir) {
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    return IsDirectory(dir);
}

bool SyncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string Parent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NearestDirectory(std::string path) {
    do {
        path = Parent(path);
    } while (path != "." && path != "/" && !IsDirectory(path));
    return path;
}

int FlockFd(int fd) {
    if (fd < 0)
        return -1;
    int rc;
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc == 0)
        return fd;
    ::close(fd);
    return -1;
}

// An exclusive lock held from the returned descriptor until it is closed;
// -1 when the file cannot be opened.
int FlockFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return FlockFd(fd);
}

int FlockDirectory(const std::string& path) {
    return FlockFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The session state of one store path, shared by every TripStore of this
// process on that path, so a nested open joins the open session whichever
// object it goes through (and never waits on this process's own lock).
struct PathState {
    std::string path;
    std::string dir;
    std::string lockPath;
    std::string tempPath;

    int depth = 0;
    Profile profile;
    // The file `profile` holds, as this process last read or committed it;
    // while the file is still that one, a session starts from `profile`
    // instead of reading and parsing the file again.
    std::optional<FileIdentity> known;
    bool unreadable = false;  // the file exists but could not be read
    bool probed = false;      // the folder, lock and temporary file are in place
    int lockFd = -1;
    int tempFd = -1;
    std::string ancestor;  // the directory locked while the folder is missing
    int ancestorFd = -1;
    std::vector<std::function<void()>> afterCommit;

    explicit PathState(std::string p) : path(std::move(p)) {
        const auto slash = path.rfind('/');
        dir = Parent(path);
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        lockPath = dir + "/." + base + ".lock";
        tempPath = dir + "/." + base + ".tmp";
    }
    ~PathState() { End(); }

    [[noreturn]] void Fail() const {
        throw StoreWriteError(Utf8ToCp1251("Unable to write to " + path));
    }

    bool Lock() {
        lockFd = FlockFile(lockPath);
        return lockFd >= 0;
    }

    // While the folder is missing, sessions lock the nearest directory that
    // exists instead; the first write then makes the folder appear at once,
    // with its lock file already held (see CreateFolder).
    void Begin() {
        for (;;) {
            if (IsDirectory(dir)) {
                Lock();
                break;
            }
            const std::string outer = NearestDirectory(dir);
            ancestorFd = FlockDirectory(outer);
            if (ancestorFd < 0 || (!IsDirectory(dir) && NearestDirectory(dir) == outer)) {
                ancestor = outer;
                break;
            }
            CloseFd(ancestorFd);  // the folder appeared while we waited
        }
        probed = false;
        unreadable = false;
        if (known && Identify(path) == known) {
            profile.MarkCommitted();
            return;
        }
        known.reset();
        // Kept only when the file stayed the same while it was read.
        const auto before = Identify(path);
        std::string bytes;
        unreadable = !ReadAll(path, bytes);
        profile = Profile(bytes);
        if (!unreadable && before && Identify(path) == before)
            known = before;
    }

    // Builds the missing folders under a temporary name inside the locked
    // ancestor, takes the lock file there, then renames the top folder into
    // place: no session can see the folder without its lock being held.
    bool CreateFolder() {
        std::string top = dir;
        while (Parent(top) != ancestor)
            top = Parent(top);
        std::string staging = (ancestor == "/" ? "" : ancestor) + "/.tripboard-XXXXXX";
        if (!::mkdtemp(staging.data()))
            return false;
        const std::string below = dir.substr(top.size());  // "" or "/b/c"
        std::vector<std::string> made{staging};
        for (std::size_t slash = below.find('/', 1); !below.empty();
             slash = below.find('/', slash + 1)) {
            made.push_back(staging + below.substr(0, slash));
            if (::mkdir(made.back().c_str(), 0700) != 0) {
                made.pop_back();
                break;
            }
            if (slash == std::string::npos)
                break;
        }
        const std::string stagedLock = staging + below + lockPath.substr(dir.size());
        if (made.back() == staging + below) {
            lockFd = FlockFile(stagedLock);
            if (lockFd >= 0 && ::rename(staging.c_str(), top.c_str()) == 0) {
                SyncDirectory(ancestor);
                return true;
            }
        }
        CloseFd(lockFd);
        ::unlink(stagedLock.c_str());
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            ::rmdir(it->c_str());
        return false;
    }

    void End() {
        if (tempFd >= 0) {
            CloseFd(tempFd);
            ::unlink(tempPath.c_str());
        }
        CloseFd(lockFd);
        CloseFd(ancestorFd);
        ancestor.clear();
        afterCommit.clear();
        if (!known)
            profile = Profile();
        probed = false;
        unreadable = false;
    }

    // Makes sure the session's changes can be committed: the folder, the lock
    // and a fresh temporary file beside the store.
    void Probe() {
        // Replacing a file that could not be read would lose what it holds.
        if (unreadable)
            Fail();
        if (lockFd < 0) {
            const bool locked = ancestorFd >= 0 ? CreateFolder() : MakeDirectories(dir) && Lock();
            if (!locked)
                Fail();
        }
        for (int attempt = 0; attempt < 2 && tempFd < 0; ++attempt) {
            tempFd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                            0644);
            // Under the lock a temporary file left behind is a dead session's.
            if (tempFd < 0 && errno == EEXIST)
                ::unlink(tempPath.c_str());
        }
        if (tempFd < 0)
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

    void Commit() {
        if (!profile.Changed())
            return;
        // From here until the commit is through, the copy is not the file.
        known.reset();
        if (!probed)
            Probe();
        const std::string bytes = profile.Serialize();
        bool ok = WriteAll(tempFd, bytes) && ::fsync(tempFd) == 0;
        ok = ::close(tempFd) == 0 && ok;
        tempFd = -1;
        if (!ok || ::rename(tempPath.c_str(), path.c_str()) != 0) {
            ::unlink(tempPath.c_str());
            Fail();
        }
        if (!SyncDirectory(dir))
            Fail();
        profile.MarkCommitted();
        known = Identify(path);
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
        for (auto& f : afterCommit)
            f();
        End();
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

struct TripStore::Impl {
    std::shared_ptr<PathState> state;
};

TripStore::TripStore(std::string path) : impl_(std::make_unique<Impl>(Impl{StateFor(path)})) {}

TripStore::~TripStore() = default;

const std::string& TripStore::Path() const {
    return impl_->state->path;
}

TripStore::Session TripStore::Open() {
    PathState& state = *impl_->state;
    if (state.depth == 0)
        state.Begin();
    ++state.depth;
    return Session(this);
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

void TripStore::Session::AfterCommit(std::function<void()> f) {
    Live(store_ ? store_->impl_->state.get() : nullptr).afterCommit.push_back(std::move(f));
}

void TripStore::Session::Release() {
    if (!store_)
        return;
    TripStore* store = std::exchange(store_, nullptr);
    store->impl_->state->Release();
}

std::string DefaultStorePath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return std::string(data) + "/tripboard/rashod.ini";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return home + "/.local/share/tripboard/rashod.ini";
}

}  // namespace tb
