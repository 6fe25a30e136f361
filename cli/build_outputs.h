#pragma once

// Where a build's outputs go: the tables file as it was read, each output
// found as its save would find it, outputs told apart by what they are, and
// the header comment that remakes each from its own folder.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/tables_file.h"
#include "files/replace_file.h"

namespace kestravo::cli {

// The tables file as it was read, and which file it is.
struct Source {
    std::string text;
    SaveTarget identity;
    // Its path from a folder without links, which the outputs' header
    // comments name it by.
    std::filesystem::path real;
};

// Reads the tables file; a Failure where it cannot.
Source ReadSource(const std::string& path);

// An output's path as the build opens it: in the tables file's folder.
std::string OutputPath(const std::string& file, const std::string& output);

struct Output {
    std::string path;  // as shown: the tables file's folder and the output's name
    std::optional<SaveTarget> target;
    std::string made_by;
};

// Each output where its save would write. Outputs that are one file, or the
// tables file itself, or a folder, are faults of the file (FileFault); so is
// a folder that is not there, but with `check`, where the output is missing.
// Without `check`, a save that would be refused before it begins is a
// Failure.
std::vector<Output> Locate(const TablesFile& file, const Source& source, const std::string& name, bool check);

}  // namespace kestravo::cli
