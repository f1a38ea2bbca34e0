// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the next n flushes (fsync) of a folder fail with EIO, as a failing
// disk does, for tests of what a commit does when its rename cannot be made
// durable; or makes every flush slow, as an SD card can be. Linked into a
// test it stands in front of the C library's fsync and fdatasync for the
// whole process; files other than folders are flushed as usual.
#pragma once

extern "C" void FailNextFolderFlushes(int n);
extern "C" int FolderFlushesFailed();
// Every flush (fsync, fdatasync) takes `milliseconds` longer, and `during`
// (if not null) is called at the start of each. Preloaded into a program
// (LD_PRELOAD), TRIPBOARD_FLUSH_DELAY_MS sets the delay.
extern "C" void DelayEveryFlush(int milliseconds, void (*during)());
