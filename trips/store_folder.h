// SPDX-License-Identifier: GPL-3.0-or-later
// The folder the store lives in, and every file kept in it, must be the
// user's own, so that no other user can plant, swap or read what the
// dashboard keeps there: the folder is a directory (not a symbolic link)
// owned by the user and not writable by group or others; a file in it is
// opened without following a link and without blocking, only a regular file
// is taken, and a file the dashboard creates is 0600. A refused folder or
// file is neither read nor written, and the reason is said once on standard
// error. Files beside the store (rashod.ini's lock, its copies, a logbook)
// use the same functions.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "path_parts.h"

namespace tb {

// Opens the existing folder and checks it. Returns its descriptor; -1 with
// `why` empty when it does not exist, -1 with the reason when it is refused.
int OpenStoreFolder(const std::string& dir, std::string& why);

// Creates the folder when it is missing (mode 0700, missing parents too),
// then opens and checks it as OpenStoreFolder does.
int OpenOrCreateStoreFolder(const std::string& dir, std::string& why);

// mkdir -p with mode 0700 for every folder it makes; true when dir is a
// directory afterwards.
bool MakeStoreDirectories(const std::string& dir);

// Opens `name` inside a checked folder. flags are open(2)'s (O_RDONLY,
// O_RDWR | O_CREAT, O_WRONLY | O_CREAT | O_APPEND, ...); a file created is
// 0600. Anything but a regular file is refused without being opened (a FIFO
// or device cannot block or be touched), and so is a symbolic link. Returns
// the descriptor (in blocking mode); -1 with `why` empty when the file does
// not exist and O_CREAT was not given, -1 with the reason otherwise (errno is
// kept from the failing call).
int OpenRegularFileAt(int dirFd, const std::string& name, int flags, std::string& why);

// The user's own 0700 folder for locks that cannot live in a store folder
// (one that does not exist yet): $XDG_RUNTIME_DIR/tripboard, else
// /tmp/tripboard-UID, created when missing and checked as the link directory
// is (owned by the user, closed to group and others). -1 with the reason
// when it cannot be used.
int OpenRuntimeLockFolder(std::string& why);

// The target of a symbolic link of the user's own at name in the folder open
// as dirFd (AT_FDCWD: name is a path), a relative one taken from `parent`;
// nothing, with why, for another user's link or one that cannot be read.
std::optional<std::string> OwnLinkTarget(int dirFd, const std::string& name,
                                         const std::string& parent, const struct stat& linkStat,
                                         std::string& why);

// Says once per path and reason, on standard error and under the running
// program's name, that a file is not used.
void ReportRefusedFile(const std::string& path, const std::string& why);

}  // namespace tb
