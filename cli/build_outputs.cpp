#include "cli/build_outputs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "cli/commands.h"
#include "evaluator/errors.h"
#include "files/posix_file.h"
#include "forms/shell_command.h"
#include "table/errors.h"

namespace kestravo::cli {

namespace fs = std::filesystem;

namespace {

// The folder of `path` that is not there, links followed as a save follows
// them; empty where every folder is.
std::string MissingFolder(std::string path) {
    std::error_code error;
    for (int hops = 0; hops < 40; ++hops) {
        const fs::path p(path);
        const fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
        if (!fs::is_directory(folder, error)) return folder.string();
        if (!fs::is_symlink(p, error)) return {};
        const fs::path target = fs::read_symlink(p, error);
        if (error) return {};
        path = target.is_absolute() ? target.string() : (folder / target).lexically_normal().string();
    }
    return {};
}

}  // namespace

Source ReadSource(const std::string& path) {
    Source source;
    try {
        const UniqueFd fd(Calls().openat(AT_FDCWD, path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC, 0));
        if (fd.get() < 0) {
            const int error = errno;
            // Reading, a name that is not there is a file not found.
            RaiseInOut(error == ENOENT ? kFileNotFound : InOutCode(error), error);
        }
        struct stat st;
        if (Calls().fstat(fd.get(), &st) != 0) RaiseErrno(errno);
        if (S_ISDIR(st.st_mode)) throw Failure(Shown(path) + ": is a folder, not a tables file");
        source.identity.device = st.st_dev;
        source.identity.inode = st.st_ino;
        source.text = ReadAll(fd.get());
    } catch (const InOutError&) {
        RaiseFileFailure(path);
    }
    // The file's own name, in its folder without links: outputs are relative
    // to the folder it is named in, a link's folder for a link.
    std::error_code ignored;
    const fs::path given(path);
    const fs::path folder =
        fs::canonical(fs::absolute(given.parent_path().empty() ? "." : given.parent_path()), ignored);
    source.real = folder.empty() ? fs::absolute(given, ignored) : folder / given.filename();
    return source;
}

std::string OutputPath(const std::string& file, const std::string& output) {
    const fs::path folder = fs::path(file).parent_path();
    if (folder.empty() || fs::path(output).is_absolute()) return output;
    return (folder / output).string();
}

std::vector<Output> Locate(const TablesFile& file, const Source& source, const std::string& name, bool check) {
    std::vector<Output> outputs;
    for (const OutputRecipe& o : file.outputs) {
        Output& out = outputs.emplace_back();
        out.path = OutputPath(name, o.path);
        try {
            out.target = WhereSaved(out.path);
        } catch (const InOutError& e) {
            if (check) continue;
            if (e.os_error() == ENOENT) {
                if (const std::string folder = MissingFolder(out.path); !folder.empty())
                    throw FileFault(o.at.table, "output " + o.path + ": the folder " + folder + " does not exist");
            }
            RaiseFileFailure(out.path);
        }
        const SaveTarget& t = *out.target;
        if (t.folder) throw FileFault(o.at.table, "output " + o.path + " is a folder");
        if (t.SameFile(source.identity)) throw FileFault(o.at.table, "output " + o.path + " is the tables file itself");
        for (std::size_t k = 0; k + 1 < outputs.size(); ++k)
            if (outputs[k].target && outputs[k].target->SameFile(t))
                throw FileFault(o.at.table, "output " + o.path + " is the same file as output " + file.outputs[k].path);
        if (t.refused != 0 && !check) {
            try {
                RaiseErrno(t.refused);
            } catch (const InOutError&) {
                RaiseFileFailure(out.path);
            }
        }
    }
    // The command that remakes an output, run in the output's folder, the
    // same wherever the build runs and however the file was named.
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        Output& out = outputs[k];
        fs::path folder =
            out.target && !out.target->folder_path.empty() ? fs::path(out.target->folder_path) : fs::path();
        if (folder.empty()) {
            std::error_code ignored;
            folder = fs::weakly_canonical(source.real.parent_path() / file.outputs[k].path, ignored).parent_path();
        }
        const fs::path relative = source.real.lexically_relative(folder);
        out.made_by = "made by kestravo-cli build " +
                      output::ShellQuote(relative.empty() ? source.real.string() : relative.string());
    }
    return outputs;
}

}  // namespace kestravo::cli
