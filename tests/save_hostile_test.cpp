// Saving where users and attackers make it hard: links planted in shared
// folders, in-place rewrites under signals and concurrent saves, special
// files. Most cases need root; each says why it skips.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "table/errors.h"
#include "table/replace_file.h"
#include "tests/save_test_support.h"

namespace {

using namespace kestravo;
using kestravo::testing::Holds;
using kestravo::testing::kNobody;
using kestravo::testing::Listing;
using kestravo::testing::Outcome;
using kestravo::testing::ReadFile;
using kestravo::testing::ScratchFolder;
using kestravo::testing::WriteFile;
namespace fs = std::filesystem;

const std::string kOld("\x00\x01\x7F\x80\xFF\xFE old table \x00", 19);
const std::string kNew(200000, 'n');
const std::string kDenied = "5 Dateizugriff verweigert";

// A link in a shared folder is followed only where the kernel's
// protected-symlink rule would follow it, whatever the system's setting.
TEST(PlantedLink, FollowedOnlyAsTheProtectedSymlinkRuleAllows) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make links of another user";
    struct Case {
        const char* what;
        mode_t folder_mode;
        uid_t folder_owner;
        uid_t link_owner;
        bool dangling;
        bool followed;
    };
    // clang-format off
    const Case cases[] = {
        {"another user's link in a sticky shared folder",   01777, 0,       kNobody, false, false},
        {"another user's dangling link there",               01777, 0,       kNobody, true,  false},
        {"the saver's own link there",                       01777, 0,       0,       false, true},
        {"the folder owner's link there",                    01777, kNobody, kNobody, false, true},
        {"the folder owner's dangling link there",           01777, kNobody, kNobody, true,  true},
        {"another user's link in a shared folder, no sticky", 0777, 0,       kNobody, false, true},
        {"another user's link in a sticky group folder",     01770, 0,       kNobody, false, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder top;
        ASSERT_TRUE(top.ok());
        const std::string shared = top.In("shared");
        const std::string victims = top.In("victims");
        ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
        ASSERT_EQ(chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folder_mode), 0);
        ASSERT_EQ(mkdir(victims.c_str(), 0700), 0);
        const std::string victim = victims + (c.dangling ? "/made.bin" : "/secret");
        if (!c.dangling) WriteFile(victim, kOld);
        const std::string link = shared + "/out.bin";
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner), 0);

        EXPECT_EQ(Outcome([&] { ReplaceFile(link, kNew); }), c.followed ? "saved" : kDenied);
        EXPECT_EQ(fs::read_symlink(link), victim);
        EXPECT_EQ(Listing(shared), std::vector<std::string>{"out.bin"});
        if (c.followed) {
            EXPECT_TRUE(Holds(victim, kNew));
        } else if (c.dangling) {
            EXPECT_FALSE(fs::exists(victim));
        } else {
            EXPECT_TRUE(Holds(victim, kOld));
        }
    }
}

}  // namespace
