#pragma once

// The window's table handed to the output layer: as another element type, as
// text for the clipboard, or as a file through the writer Save Data uses.

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "forms/output.h"
#include "table/sine_table.h"

namespace kestravo {

// The window's table (s16, wrapped) fitted to another element: each value as
// a generation fits a rounded sample, so wrapping keeps the low bits of the
// rounded sample, as a generation of that type would. Under Overflow::Error
// the first misfit throws MisfitError.
SineTable TableAs(std::span<const std::int16_t> values, const Fit& fit);

// "126 samples lay outside 0..255 and were wrapped.", or nothing when every
// sample fitted.
std::string MisfitNote(const SineTable& table);

// Whether `path`, or a link it leads through, names one of the window's own
// open descriptors: "/dev/fd/N", "/dev/stdout", "/proc/self/fd/N", the
// process's own /proc/PID/fd/N or a thread's. Another process's are none of
// the window's.
bool LeadsToOwnDescriptor(const std::string& path);

// A file name as the window means it: always a file, "-" among them. Where
// it leads to one of the window's own descriptors, which the user can have
// meant none of, the name is refused as access denied (InOutError) before
// anything is written.
std::string WindowFile(const std::string& path);

// What the clipboard takes at most: a table whose text is longer goes to a
// file.
inline constexpr std::size_t kClipboardLimit = std::size_t{64} << 20;

// The whole output for the clipboard, or nothing when it would pass
// kClipboardLimit; its size is known before any of it is kept, and it is
// kept once, as the clipboard's own text.
std::optional<QString> TableText(const SineTable& table, const output::Options& options);

// Checks the options before anything is touched, then replaces the file,
// streaming the text in pieces, so that a refused option or a failed write
// leaves the old file as it was. A file error names the file, as the
// command line's does: "/tmp/t.s: Dateizugriff verweigert (Permission
// denied).".
void ExportTableFile(const std::string& path, const SineTable& table, const output::Options& options);

}  // namespace kestravo
