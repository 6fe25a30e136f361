#pragma once

// Saving a file so that a failure or a signal never loses the old one and
// never leaves a stray one.

#include <string>
#include <string_view>

#include "files/sinks.h"

namespace kestravo {

// The descriptor that a name such as "-", "/dev/stdout" or "/dev/fd/3"
// stands for, as shells treat these names; -1 for any other name.
int DescriptorNamed(std::string_view path);

// Saves what the producer makes under `path`, piece by piece and never held
// whole in memory, so that a failed save leaves the old file as it was and no
// other file behind:
// - "-", "/dev/stdout", "/dev/stderr", "/dev/fd/N" and "/proc/self/fd/N"
//   write to that open descriptor, as shells treat these names;
// - an existing file we may not write is refused before anything is made;
// - a regular file is written into a new file in its folder (unnamed until
//   complete where the file system allows), flushed and renamed over it,
//   keeping its permission bits, owner, group, ACL and extended attributes;
// - where no rename can serve (a folder that takes no new file or keeps
//   every name, a rename refused, a file with a second name, a new file
//   that cannot have all the old one had), the file is rewritten in place:
//   the space it needs held first (seen to be free where the file system
//   copies every write), under a lock that other saves wait for,
//   with the signals that would end the program held until it is done;
// - a FIFO, a device or a socket is streamed to as it is, never reserved,
//   truncated or flushed; a FIFO that nobody reads is refused at once, and
//   a reader that goes away is an error rather than a SIGPIPE;
// - /proc/PID/fd/N is opened through the kernel, whatever its link says;
//   any other file of proc or sysfs is refused (access denied);
// - a symbolic link keeps pointing where it did, and one in a sticky folder
//   that anyone may write, anywhere on the path, is followed only when the
//   saver or the folder's owner owns it (access denied otherwise, before
//   anything is made);
// - what is written is the file that was looked at, never what another
//   program has put under the name since.
// Failures throw InOutError with the file error code and the errno behind it.
void ReplaceFile(const std::string& path, const Producer& produce);
void ReplaceFile(const std::string& path, std::string_view bytes);

// Writes everything the producer makes to the descriptor as it stands (standard
// output), at its offset or appending where it was opened for appending.
void WriteToDescriptor(int fd, const Producer& produce);

}  // namespace kestravo
