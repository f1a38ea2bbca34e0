// SPDX-License-Identifier: GPL-3.0-or-later
// The trip store: one INI file in the Windows profile format. A session reads
// the file once at open, acts on that copy, and commits it once at release,
// atomically and durably. A nested open joins the open session; an advisory
// lock keeps other processes' sessions out from open to release. The store
// folder must be the user's own (see store_folder.h); a store file that is
// the user's symbolic link to the user's file is followed, and the commit
// replaces the link's target in its own folder, keeping the file's mode.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store_path.h"

namespace tb {

// What an open hook is given at the start of a session.
struct StoreAtOpen {
    // The session holds the store's lock: no other session runs until it ends.
    bool locked = false;
    // Reads the store file's bytes as they are now: empty when there is no
    // file, nothing when it cannot be read (or without the lock).
    std::function<std::optional<std::string>()> bytes;
};

class TripStore {
public:
    explicit TripStore(std::string path);
    ~TripStore();
    TripStore(const TripStore&) = delete;
    TripStore& operator=(const TripStore&) = delete;

    const std::string& Path() const;

    class Session {
    public:
        Session(Session&&) noexcept;
        Session& operator=(Session&&) = delete;
        // Releases a session left by a failure: what was changed before the
        // failure is still committed (a failing commit is then dropped, the
        // failure in flight being the one reported).
        ~Session();

        // A missing key, an empty value or one that does not convert gives 0.
        double ReadFloat(std::string_view section, std::string_view key);
        // Writes FloatText(x). Throws StoreWriteError at the first write that
        // cannot be made.
        void WriteFloat(std::string_view section, std::string_view key, double x);
        std::string ReadString(std::string_view section, std::string_view key,
                               std::string_view defaultValue);
        void WriteString(std::string_view section, std::string_view key, std::string_view text);
        void EraseSection(std::string_view section);

        // Runs f at the outermost release when a commit of this session's
        // changes starts, before any of its writes and flushes; not when
        // nothing changed. f must not throw.
        void CommitStarting(std::function<void()> f);

        // Runs f at the outermost release, under the lock, just before the
        // changed file is put in place, with the exact bytes it will hold; not
        // when nothing changed nor when the commit fails before that point.
        // A failure after it may still leave the file as it was. f must not
        // throw.
        void BeforeCommit(std::function<void(std::string_view bytes)> f);

        // Runs f once the outermost release has committed this session's
        // changes, still under the lock, so the work it records is known to
        // be in the file; when the commit fails f is dropped. f must not throw.
        void AfterCommit(std::function<void()> f);

        // Ends this session; the outermost release commits. Throws
        // StoreWriteError "Unable to write to <path>" when the commit fails.
        void Release();

    private:
        friend class TripStore;
        explicit Session(TripStore* store);
        TripStore* store_;
    };

    Session Open();

    // Runs hook at the start of every outermost session opened through this
    // object, after the lock is taken and before anything else of the
    // session. The hook must not throw nor open the store.
    void SetOpenHook(std::function<void(const StoreAtOpen&)> hook);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Told, once per value, when a commit is about to overwrite a value that did
// not convert (a hand-edited "123456,7"), with where the file as it was is
// kept. The text (UTF-8) always goes to standard error too; the window shows
// it without holding up the link.
using StoreNoticeHandler = std::function<void(const std::string& text)>;
void SetStoreNoticeHandler(StoreNoticeHandler handler);


}  // namespace tb
