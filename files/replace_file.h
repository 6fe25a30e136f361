#pragma once

// Saving a file so that a failure or a signal never loses the old one and
// never leaves a stray one.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <span>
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

// Where a save to `path` writes, the links on the way followed as the save
// follows them: the file, or where there is none yet its folder and the
// name it would have there. Throws InOutError where the path leads nowhere.
struct SaveTarget {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;         // a file not made yet: its name in the folder
    bool folder = false;      // the path names a folder
    std::string folder_path;  // the file's folder as the system names it; empty for a descriptor
    // The errno with which the save would stop before making anything (a
    // folder that takes no new file, a file we may not write); 0 for none.
    int refused = 0;

    // Whether two saves would write one file.
    bool SameFile(const SaveTarget& other) const {
        return device == other.device && inode == other.inode && name == other.name;
    }
};
SaveTarget WhereSaved(const std::string& path);

// A save in two steps, so that several files change together: PrepareSave
// writes the new contents aside, complete and flushed, and CommitSaves puts
// them in place. One never committed leaves nothing behind.
class PendingSave {
public:
    struct State;
    explicit PendingSave(std::unique_ptr<State> state);
    PendingSave(PendingSave&&) noexcept;
    PendingSave& operator=(PendingSave&&) noexcept;
    ~PendingSave();

private:
    friend void CommitSaves(std::span<PendingSave> saves, std::size_t* failing);
    std::unique_ptr<State> state_;
};

// Saves as ReplaceFile does, but stops short of the rename: the new file
// waits beside the old one, unnamed where the file system allows. What is not
// replaced by a rename (a FIFO, a device, a file rewritten in place) is
// checked as ReplaceFile checks it and written by CommitSaves; the producer
// lives until then. Throws InOutError, leaving nothing.
PendingSave PrepareSave(const std::string& path, const Producer& produce);

// Puts every save in place: first those written whole now, then, with the
// signals that would end the program held, each file aside named and renamed
// in turn, with nothing else between them, and last each folder flushed. A
// failure before the first rename leaves every file as it was; a crash
// between two renames leaves the earlier files new, the later ones old, and
// the later ones' new files under their temporary names. On a failure,
// `failing` (if any) is the index of the save it met.
void CommitSaves(std::span<PendingSave> saves, std::size_t* failing = nullptr);

}  // namespace kestravo
