#pragma once

// Signals during a save. A signal that ends the program must neither strand a
// named temporary file nor cut a rewrite in place short, and a file size
// limit must end the save with a message rather than end the program
// without one.

#include <cstdint>

namespace kestravo {

// While one lives, SIGXFSZ is ignored (where nobody handles it) so that a
// write beyond the file size limit fails with EFBIG instead.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored();
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;
    ~FileSizeSignalIgnored();
};

// While it lives, every signal that would end the program (all but KILL and
// STOP, and those a fault of the program raises itself) is caught, in
// whichever thread it lands; the guards below say what happens then.
// Signals the program handles or ignores are left alone: they do not end
// it, and the save cleans up after itself. Guards may live at once, on any
// threads: the first catches the signals, the last gives them back.
class EndingSignalsCaught {
public:
    EndingSignalsCaught(const EndingSignalsCaught&) = delete;
    EndingSignalsCaught& operator=(const EndingSignalsCaught&) = delete;

protected:
    EndingSignalsCaught();
    ~EndingSignalsCaught();
    // This guard no longer catches; the last one gives each signal its own
    // action again, before one is raised to end the program.
    void Restore();

private:
    bool catching_ = true;
};

// The file named by Arm is removed first, with those of every other guard,
// then the program ends as the signal would have ended it.
class TemporaryFileGuard : public EndingSignalsCaught {
public:
    TemporaryFileGuard() = default;
    ~TemporaryFileGuard();

    // The file `name` in the open folder `dir` is to be removed; `name` is a
    // temporary file's short name.
    void Arm(int dir, const char* name);
    // Nothing to remove any more.
    void Disarm();

private:
    struct TemporarySlot* slot_ = nullptr;
};

// The signals wait until the last such guard ends, and then end the
// program, so that a rewrite in place, or the renames that put several
// files in place, are never cut short by one.
class EndingSignalsHeld : public EndingSignalsCaught {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
};

// While it lives, a SIGPIPE that this thread's writes raise is held and
// then discarded, so that a reader gone away shows as the write's EPIPE.
class PipeSignalHeld {
public:
    PipeSignalHeld();
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
    ~PipeSignalHeld();

private:
    bool was_blocked_ = false;
    bool was_pending_ = false;
};

}  // namespace kestravo
