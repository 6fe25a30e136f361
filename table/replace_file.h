#pragma once

// Saving a file so that a failure or a signal never loses the old one and
// never leaves a stray one; the rules are written at ReplaceFile in
// table_file.h.

#include <string>
#include <string_view>

#include "table/table_file.h"

namespace kestravo {

// The descriptor that a name such as "-", "/dev/stdout" or "/dev/fd/3"
// stands for, as shells treat these names; -1 for any other name.
int DescriptorNamed(std::string_view path);

// Writes everything the producer makes to the descriptor as it stands,
// at its offset or appending where it was opened for appending.
void WriteThrough(int fd, const Producer& produce);

void SaveFile(const std::string& path, const Producer& produce);

}  // namespace kestravo
