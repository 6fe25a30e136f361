#pragma once

// Where a path leads for a save: walked one name at a time, every symbolic
// link on the way judged before it is followed, and the file at its end
// held from the moment it is looked at, so that what was checked is what is
// written.

#include <sys/stat.h>

#include <optional>
#include <string>

#include "files/posix_file.h"

namespace kestravo {

struct Target {
    // A descriptor that the name stands for ("-", "/dev/fd/3"), or -1.
    int descriptor = -1;
    // Otherwise the folder the last name is in, opened for reading where
    // allowed (so that it can be flushed), else only for looking names up.
    UniqueFd folder;
    std::string name;
    // What the name holds, where it holds anything but a link...
    std::optional<struct stat> existing;
    // ...and that very file, held (O_PATH) without being opened: whatever
    // becomes of the name, opened through it is this file.
    UniqueFd file;
    // What a link of the kernel's own (/proc/PID/fd/N) leads to, opened
    // through it: its text may name no file ("pipe:[12]", "a (deleted)").
    UniqueFd opened;
};

// Follows the path as the kernel would, but applies the kernel's
// protected-symlink rule to every link on the way, whatever the system's
// setting: in a sticky folder that anyone may write, a link is followed only
// where the saver or the folder's owner owns it (access denied otherwise).
// Failures throw InOutError.
Target Resolve(const std::string& path);

// The kernel's own link to an open descriptor: opening it opens the file
// the descriptor is, whatever has become of its name.
std::string Through(int fd);

// Opens the existing file of the target, and no other: through the file
// held, or where there is no /proc by its name without following a link,
// and then only while the name still holds that file. -1 with errno set
// where the open fails; throws where the name holds another file now.
UniqueFd OpenLookedAt(const Target& t, int flags);

// The existing FIFO or device of the target for writing, opened without
// waiting: a FIFO that nobody reads is refused at once rather than hanging
// the program. The descriptor then blocks again, so that a slow reader
// slows the writes instead of failing them.
UniqueFd OpenToStream(const Target& t);

// A file or folder of proc or sysfs, where writing asks the kernel to do
// something rather than keeps a table.
bool OnKernelFiles(int fd);

}  // namespace kestravo
