// SPDX-License-Identifier: GPL-3.0-or-later
// The link directory, where every program that owns a copy-data window has a
// Unix socket named by the window's title; and finding a window by title.
#pragma once

#include <sys/un.h>

#include <string>
#include <string_view>

namespace tb {

inline constexpr std::size_t kMaxTitleSize = 100;

// $XDG_RUNTIME_DIR/copydata when XDG_RUNTIME_DIR is an absolute path of a
// directory, else /tmp/copydata-UID.
std::string DefaultLinkDirectory();

// Creates the directory (mode 0700) when it is missing and checks that it is a
// directory owned by the user and closed to group and others. A refused
// directory is reported once on standard error and false is returned.
bool PrepareLinkDirectory(const std::string& dir);

// A title can name a window: Windows-1251 bytes, no '/' or NUL, 1..100 bytes.
bool IsValidTitle(std::string_view title);

// ASCII case-insensitive equality, as window titles are compared.
bool TitlesMatch(std::string_view a, std::string_view b);

// Connects to the window titled `title`: the directory's entries matching it
// are tried in byte order of their names; the first that is a socket owned by
// the user, accepts the connection and whose peer is the same user wins.
// Returns the connected descriptor, or -1 when there is no such window.
// busy, when given, is set when a window was there but took no connection
// within the connect wait (its queue full, as while it is out of descriptors).
int ConnectToWindow(const std::string& dir, std::string_view title, bool* busy = nullptr);

// The address of the Unix socket at `path`; false when the path does not
// fit one.
bool SocketAddress(const std::string& path, sockaddr_un& addr);

// True when the socket's peer runs as the same user (SO_PEERCRED).
bool PeerIsSameUser(int fd);

}  // namespace tb
