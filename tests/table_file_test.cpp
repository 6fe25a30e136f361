#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "evaluator/calc.h"
#include "evaluator/errors.h"
#include "files.h"
#include "table/errors.h"
#include "table/generate.h"
#include "files/replace_file.h"
#include "forms/binary.h"

namespace {

using namespace kestravo;
namespace fs = std::filesystem;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The code and message of the InOutError that `f` throws.
template <typename F>
std::pair<int, std::string> IoErrorOf(F f) {
    try {
        f();
    } catch (const InOutError& e) {
        return {e.code(), e.what()};
    }
    return {0, "no error"};
}

class TableFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.ok()); }

    std::string In(const std::string& name) const { return scratch_.In(name); }

    // Everything in the folder, so that a leftover temporary file shows.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    kestravo::testing::ScratchFolder scratch_;
    const std::string dir_ = scratch_.path();
};

TEST_F(TableFile, HighByteFirstTwosComplement) {
    const std::vector<std::int16_t> values{300, -2, 0, -32768, 32767, 1};
    WriteTableFile(In("words.bin"), values);
    EXPECT_EQ(Read(In("words.bin")), std::string("\x01\x2C\xFF\xFE\x00\x00\x80\x00\x7F\xFF\x00\x01", 12));
    WriteTableFile(In("words.bin"), {});
    EXPECT_EQ(Read(In("words.bin")), "");
}

TEST_F(TableFile, InitialSineTableGivesTheKnownBytes) {
    Tcalc calc;
    const SineTable table = GenerateSine(calc, SineFields{});
    const auto before = table.values;
    WriteTableFile(In("sine.bin"), table.values);
    const std::string bytes = Read(In("sine.bin"));
    ASSERT_EQ(bytes.size(), 640u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x00\x00\x00\x01\x00\x03\x00\x04", 8));
    EXPECT_EQ(bytes.substr(186, 2), "\xFF\xE2");
    EXPECT_EQ(table.values, before);

    WriteTableFile(In("again.bin"), table.values);
    EXPECT_EQ(Read(In("again.bin")), bytes);
}

TEST_F(TableFile, ReplacesAnExistingFileWholeAndKeepsItsPermissions) {
    const std::string path = In("table.bin");
    Write(path, std::string(1000, 'x'));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ReplaceFile(path, "new");
    EXPECT_EQ(Read(path), "new");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Listing(), std::vector<std::string>{"table.bin"});
}

TEST_F(TableFile, NewFileGetsTheUmaskPermissions) {
    const mode_t old = umask(027);
    ReplaceFile(In("new.bin"), "ab");
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(In("new.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Read(In("new.bin")), "ab");
}

TEST_F(TableFile, SymbolicLinkKeepsPointingAtItsTarget) {
    fs::create_directory(In("real"));
    Write(In("real/target.bin"), "old");
    // Relative, and through a second link, as links are made in practice.
    ASSERT_EQ(symlink("real/target.bin", In("link1").c_str()), 0);
    ASSERT_EQ(symlink("link1", In("link2").c_str()), 0);
    ReplaceFile(In("link2"), "new");
    EXPECT_TRUE(fs::is_symlink(In("link1")));
    EXPECT_TRUE(fs::is_symlink(In("link2")));
    EXPECT_EQ(fs::read_symlink(In("link1")), "real/target.bin");
    EXPECT_EQ(Read(In("real/target.bin")), "new");

    // A dangling link: its target is created.
    ASSERT_EQ(symlink("real/later.bin", In("dangling").c_str()), 0);
    ReplaceFile(In("dangling"), "made");
    EXPECT_TRUE(fs::is_symlink(In("dangling")));
    EXPECT_EQ(Read(In("real/later.bin")), "made");
}

TEST_F(TableFile, DeviceAndFifoAreWrittenInPlace) {
    ReplaceFile("/dev/null", "discarded");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    const std::string fifo = In("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Its reader is there before the save, which refuses a pipe nobody reads.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ReplaceFile(fifo, "through the pipe");
    char received[64];
    const ssize_t n = read(reader, received, sizeof received);
    close(reader);
    EXPECT_EQ(std::string(received, n > 0 ? static_cast<std::size_t>(n) : 0), "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(TableFile, ErrorsCarryTheMessageOfTheSystemError) {
    fs::create_directory(In("folder"));
    Write(In("plain"), "x");
    struct Case {
        std::string path;
        int code;
        const char* message;
    } cases[] = {
        {In("missing/table.bin"), 3, "Ungültiger Dateiname"},
        {In("plain/table.bin"), 3, "Ungültiger Dateiname"},
        {"", 3, "Ungültiger Dateiname"},
        {In(std::string(300, 'n')), 3, "Ungültiger Dateiname"},
        {In("folder"), 5, "Dateizugriff verweigert"},
        {In("folder/"), 5, "Dateizugriff verweigert"},
        {"/dev/full", 101, "Zu wenig Speicherplatz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IoErrorOf([&] { ReplaceFile(c.path, "data"); }), std::make_pair(c.code, std::string(c.message)))
            << c.path;
    }
    EXPECT_EQ(Read(In("plain")), "x");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"folder", "plain"}));
}

TEST_F(TableFile, BareNameIsSavedInTheCurrentFolder) {
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    auto error = IoErrorOf([] { ReplaceFile("bare.bin", "in the current folder"); });
    fs::current_path(before);
    EXPECT_EQ(error.first, 0) << error.second;
    EXPECT_EQ(Read(In("bare.bin")), "in the current folder");
    EXPECT_EQ(Listing(), std::vector<std::string>{"bare.bin"});
}

// A path of PATH_MAX - 1 characters is saved, its folder as deep as it can
// be so that no temporary name fits beside it; one character more is no name.
TEST_F(TableFile, PathsUpToThePathLimit) {
    std::string folder = dir_;
    const std::size_t deepest = PATH_MAX - 3;
    while (folder.size() < deepest) {
        const std::size_t length = std::min<std::size_t>(200, deepest - folder.size() - 1);
        folder.append(1, '/').append(length, 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder.size();
    }
    const std::string longest = folder + "/f";
    ASSERT_EQ(longest.size(), static_cast<std::size_t>(PATH_MAX - 1));
    Write(longest, "old");
    EXPECT_EQ(IoErrorOf([&] { ReplaceFile(longest, "deep"); }).first, 0);
    EXPECT_EQ(Read(longest), "deep");
    fs::remove(longest);
    EXPECT_EQ(IoErrorOf([&] { ReplaceFile(longest, "new and deep"); }).first, 0);
    EXPECT_EQ(Read(longest), "new and deep");
    EXPECT_EQ(IoErrorOf([&] { ReplaceFile(longest + "g", "too long"); }),
              std::make_pair(3, std::string("Ungültiger Dateiname")));
}

TEST_F(TableFile, HardLinkedFileStaysOneFile) {
    Write(In("a.bin"), "old");
    ASSERT_EQ(link(In("a.bin").c_str(), In("b.bin").c_str()), 0);
    ReplaceFile(In("a.bin"), "the new table");
    EXPECT_EQ(Read(In("a.bin")), "the new table");
    EXPECT_EQ(Read(In("b.bin")), "the new table");
    EXPECT_EQ(fs::hard_link_count(In("a.bin")), 2u);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.bin", "b.bin"}));
}

// Descriptor names write to the descriptor as it stands: at its offset,
// appending where it was opened to append, and to a file that has no name.
TEST_F(TableFile, DescriptorNamesWriteToTheOpenDescriptor) {
    Write(In("log"), "earlier\n");
    const int log = open(In("log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(log, 0);
    const std::string n = std::to_string(log);
    ASSERT_EQ(symlink("/dev/stdout", In("link-to-stdout").c_str()), 0);
    for (const std::string& name : {"/dev/fd/" + n, "/proc/self/fd/" + n}) ReplaceFile(name, name + "\n");
    // Standard output and a link to it, with standard output the log.
    std::fflush(stdout);
    const int saved_stdout = dup(STDOUT_FILENO);
    ASSERT_EQ(dup2(log, STDOUT_FILENO), STDOUT_FILENO);
    for (const std::string& name : {std::string("-"), std::string("/dev/stdout"), In("link-to-stdout")})
        ReplaceFile(name, name + "\n");
    dup2(saved_stdout, STDOUT_FILENO);
    close(saved_stdout);
    close(log);
    EXPECT_EQ(Read(In("log")), "earlier\n/dev/fd/" + n + "\n/proc/self/fd/" + n + "\n-\n/dev/stdout\n" +
                                   In("link-to-stdout") + "\n");

    const int gone = open(In("gone").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(gone, 0);
    ASSERT_EQ(unlink(In("gone").c_str()), 0);
    ReplaceFile("/dev/fd/" + std::to_string(gone), "unnamed");
    char back[16] = {};
    EXPECT_EQ(pread(gone, back, sizeof back, 0), 7);
    EXPECT_STREQ(back, "unnamed");
    EXPECT_EQ(IoErrorOf([&] { ReplaceFile("/dev/fd/" + std::to_string(gone), ""); }).first, 0);
    close(gone);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"link-to-stdout", "log"}));

    // A descriptor that is not open.
    EXPECT_EQ(IoErrorOf([&] { ReplaceFile("/dev/fd/" + std::to_string(gone), "x"); }),
              std::make_pair(1000 + EBADF, "E/A-Fehler " + std::to_string(1000 + EBADF)));
}

TEST_F(TableFile, LinkLoopIsAnError) {
    ASSERT_EQ(symlink("b", In("a").c_str()), 0);
    ASSERT_EQ(symlink("a", In("b").c_str()), 0);
    EXPECT_EQ(IoErrorOf([&] { ReplaceFile(In("a"), "x"); }), std::make_pair(3, std::string("Ungültiger Dateiname")));
}

TEST_F(TableFile, ReadOnlyPlaceIsAccessDenied) {
    std::string place;
    if (geteuid() != 0) {
        // Permission bits stop anyone but root.
        place = In("locked");
        fs::create_directory(place);
        ASSERT_EQ(chmod(place.c_str(), 0555), 0);
    } else {
        // Root writes through permission bits, but nobody creates files in
        // the kernel's sysfs.
        if (!fs::is_directory("/sys/kernel")) GTEST_SKIP() << "running as root and /sys is not mounted";
        place = "/sys/kernel";
    }
    EXPECT_EQ(IoErrorOf([&] { ReplaceFile(place + "/kestravo-test.bin", "x"); }),
              std::make_pair(5, std::string("Dateizugriff verweigert")));
    if (place.starts_with(dir_)) chmod(place.c_str(), 0755);
}

TEST_F(TableFile, TooManyOpenFiles) {
#ifdef KESTRAVO_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime needs a free descriptor of its own";
#endif
    // Lower the limit to the lowest free descriptor, so the next open fails.
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    const int lowest = dup(0);
    ASSERT_GE(lowest, 0);
    close(lowest);
    rlimit tight{static_cast<rlim_t>(lowest), old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto error = IoErrorOf([&] { ReplaceFile(In("t.bin"), "x"); });
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(error, std::make_pair(4, std::string("Zu viele geöffnete Dateien")));
    EXPECT_TRUE(Listing().empty());
}

TEST_F(TableFile, FailedSaveLeavesTheOldFileByteForByte) {
    // A file size limit makes the write fail halfway, after the temporary
    // file has been created and partly written; the save itself keeps the
    // limit's signal from ending the program.
    const std::string path = In("keep.bin");
    const std::string old_bytes("\x01\x02\x00\xFF old table", 14);
    Write(path, old_bytes);
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tight{1024, old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    auto error = IoErrorOf([&] { ReplaceFile(path, std::string(4096, 'n')); });
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(error, std::make_pair(101, std::string("Zu wenig Speicherplatz")));
    EXPECT_EQ(Read(path), old_bytes);
    EXPECT_EQ(Listing(), std::vector<std::string>{"keep.bin"});
}

}  // namespace
