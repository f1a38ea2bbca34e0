// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the next n flushes (fsync) of a folder fail with EIO, as a failing
// disk does, for tests of what a commit does when its rename cannot be made
// durable. Linked into a test it stands in front of the C library's fsync for
// the whole process; files other than folders are flushed as usual.
#pragma once

extern "C" void FailNextFolderFlushes(int n);
extern "C" int FolderFlushesFailed();
