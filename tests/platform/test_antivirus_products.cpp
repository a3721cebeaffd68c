// The installed-antivirus query against a folder of its own that stands in for the file system root.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_env.h"
#include "platform/antivirus_products.h"

using namespace quorl;
using quorl::test::WriteFile;
using Names = std::vector<std::string>;

// Builds small file trees under a temporary folder and passes that folder to the query as the
// root, so the result depends on the files each test wrote and not on the machine it runs on. The
// answer is a list of display names, compared whole, so order and duplicates count as much as
// presence. The cases cover program files, systemd units, masked units, unreadable folders and the
// product table itself.
TEST(AntivirusProducts, AnEmptySystemHasNone) {
    EXPECT_EQ(platform::InstalledAntivirusProducts(test::MakeTempFolder("av")), Names{});
    // A root that does not exist gives the same empty list as an empty one, with no exception.
    EXPECT_EQ(platform::InstalledAntivirusProducts("/nonexistent-quorl-root"), Names{});
}

TEST(AntivirusProducts, FoundByProgramFileOrByServiceUnit) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // below the root
        Names expected;
    };
    const std::vector<Case> cases = {
        {"program file", {"/usr/bin/clamscan"}, {"ClamAV"}},
        {"install folder", {"/opt/microsoft/mdatp/sbin/wdavdaemon"}, {"Microsoft Defender for Endpoint"}},
        {"unit in /usr/lib", {"/usr/lib/systemd/system/kesl.service"}, {"Kaspersky Endpoint Security"}},
        {"unit in /etc", {"/etc/systemd/system/ds_agent.service"}, {"Trend Micro Deep Security Agent"}},
        {"unit in /lib", {"/lib/systemd/system/clamav-freshclam.service"}, {"ClamAV"}},
        {"unit name alone is not a program file", {"/usr/bin/kesl.service"}, {}},
        {"a neighbouring name", {"/opt/eset/eeax", "/usr/bin/clamscan.bak"}, {}},
        // Reported in the query's own order, each once however many of its files exist.
        {"two products",
         {"/usr/sbin/clamd", "/usr/bin/clamscan", "/opt/eset/eea/bin/odscan",
          "/run/systemd/system/eea.service"},
         {"ESET Endpoint Antivirus", "ClamAV"}},
    };
    // Each case gets a fresh root, so files of an earlier case cannot add a product to a later
    // one.
    for (const auto& c : cases) {
        const std::string root = test::MakeTempFolder("av");
        for (const auto& file : c.files) WriteFile(root + file, "x");
        EXPECT_EQ(platform::InstalledAntivirusProducts(root), c.expected) << c.what;
        // A trailing slash on the root must not change the answer, although the joined paths may
        // then hold a double slash.
        EXPECT_EQ(platform::InstalledAntivirusProducts(root + "/"), c.expected) << c.what << " (trailing /)";
    }
}

TEST(AntivirusProducts, AMaskedUnitStillShowsThePackage) {
    // A masked unit is a link to /dev/null; below a test root that target does not exist.
    const std::string root = test::MakeTempFolder("av");
    std::filesystem::create_directories(root + "/etc/systemd/system");
    // The link dangles, so a check that follows links would call the unit missing. The query has
    // to look at the link itself.
    std::filesystem::create_symlink("/nonexistent/null", root + "/etc/systemd/system/mdatp.service");
    EXPECT_EQ(platform::InstalledAntivirusProducts(root), Names{"Microsoft Defender for Endpoint"});
}

TEST(AntivirusProducts, AnUnreadableFolderIsSkippedNotAnError) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    const std::string root = test::MakeTempFolder("av");
    WriteFile(root + "/opt/sophos-spl/bin/x", "x");
    WriteFile(root + "/usr/bin/clamscan", "x");
    // Without search permission on /opt nothing below it can be looked up, so the Sophos file
    // stays out of the answer while ClamAV under /usr is still found.
    chmod((root + "/opt").c_str(), 0);
    EXPECT_EQ(platform::InstalledAntivirusProducts(root), Names{"ClamAV"});
    // The mode is put back so that the folder can be entered and cleared again.
    chmod((root + "/opt").c_str(), 0700);
}

TEST(AntivirusProducts, EveryKnownProductCanBeFound) {
    for (const auto& product : platform::KnownAntivirusProducts()) {
        // One of the two lists may be empty. A product fails here only when both are, since
        // nothing could then reveal it.
        EXPECT_FALSE(product.ProgramFiles.empty() && product.ServiceUnits.empty()) << product.DisplayName;
        for (const auto& file : product.ProgramFiles) EXPECT_EQ(file.front(), '/') << file;
    }
}
