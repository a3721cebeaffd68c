// The antivirus help page: vendor pages by keyword, the page against golden files, escaping and the
// file write. QUORL_UPDATE_GOLDEN=1 rewrites the golden files from the current output.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_env.h"
#include "common/test_util.h"
#include "launcher/qz_avhelp.h"
#include "platform/text.h"

using namespace quorl;
using quorl::test::ReadFile;
using quorl::test::WriteFile;

namespace {

std::string Golden(const std::string& name) {
    return std::string(QUORL_FIXTURES) + "/launcher/" + name;
}

// Writes the page through the real writer and compares the file's bytes with the golden file.
void ExpectGolden(const std::vector<TAVInfo>& products, const std::string& golden) {
    const std::string path = test::MakeTempFolder("page") + "/av-hulp.html";
    WriteAVHelpPage(products, path);
    const std::string written = ReadFile(path);
    if (std::getenv("QUORL_UPDATE_GOLDEN") != nullptr) WriteFile(Golden(golden), written);
    EXPECT_EQ(written, ReadFile(Golden(golden))) << golden;
}

}  // namespace

TEST(AVHelpURL, FirstKeywordInTheLowerCasedNameWins) {
    struct Case {
        const char* name;
        const char* host;  // empty: no help page
    };
    const std::vector<Case> cases = {
        {"Bitdefender Total Security", "www.bitdefender.com"},  // also holds "defender"
        {"Microsoft Defender Antivirus", "learn.microsoft.com"},
        {"Microsoft Defender for Endpoint", "learn.microsoft.com"},
        {"NORTON 360", "support.norton.com"},
        {"ESET Endpoint Antivirus", "support.eset.com"},
        {"Avast Free Antivirus", "support.avast.com"},
        {"AVG AntiVirus FREE", "support.avg.com"},
        {"Avira Security", "support.avira.com"},
        {"Kaspersky Endpoint Security", "support.kaspersky.com"},
        {"Malwarebytes", "support.malwarebytes.com"},
        {"McAfee Endpoint Security", "www.mcafee.com"},
        {"F-Secure Linux Security", "www.f-secure.com"},
        {"Trend Micro Deep Security Agent", "helpcenter.trendmicro.com"},
        {"Norton by Avast", "support.norton.com"},  // "norton" comes before "avast"
        {"ClamAV", ""},
        {"Sophos Protection for Linux", ""},
        {"F Secure", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string url = GetAVHelpURL(c.name);
        if (*c.host == '\0') {
            EXPECT_EQ(url, "") << c.name;
        } else {
            EXPECT_EQ(url.rfind(std::string("https://") + c.host + "/", 0), 0u) << c.name << ": " << url;
        }
    }
}

TEST(AVHelpURL, NoneFoundGivesTheUnknownProductWithTheGeneralAdvice) {
    const auto products = AVInfosOf({});
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].Name, "onbekend antivirusprogramma");
    EXPECT_EQ(products[0].HelpURL, "");

    const auto none = DetectAntivirus(test::MakeTempFolder("root"));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].Name, "onbekend antivirusprogramma");

    const std::string root = test::MakeTempFolder("root");
    WriteFile(root + "/opt/microsoft/mdatp/x", "x");
    const auto found = DetectAntivirus(root);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Name, "Microsoft Defender for Endpoint");
    EXPECT_EQ(found[0].HelpURL, GetAVHelpURL("defender"));
}

TEST(AVHelpPage, MatchesTheGoldenFiles) {
    ExpectGolden(AVInfosOf({}), "av-hulp-none.html");
    ExpectGolden(AVInfosOf({"Microsoft Defender for Endpoint"}), "av-hulp-one.html");
    ExpectGolden(AVInfosOf({"Bitdefender Endpoint Security Tools", "ClamAV"}), "av-hulp-two.html");
    ExpectGolden(AVInfosOf({"Veilig & <b>Snel</b> \"AV\""}), "av-hulp-unknown.html");
}

TEST(AVHelpPage, ProductNamesAreTextNotMarkup) {
    const std::string page =
        AVHelpPageText({{"A<script>x</script>&\"B\"", "https://example.com/?a=1&b=\"2\""}});
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(
        page.find(
            "  <h2>We zijn kennelijk nieuw voor A&lt;script&gt;x&lt;/script&gt;&amp;&quot;B&quot;</h2>\r\n"),
        std::string::npos);
    EXPECT_NE(page.find("  <p><strong>A&lt;script&gt;x&lt;/script&gt;&amp;&quot;B&quot;:</strong> "
                        "<a href=\"https://example.com/?a=1&amp;b=&quot;2&quot;\" style=\"color:#3b82c4\">"
                        "Uitzondering toevoegen</a></p>\r\n"),
              std::string::npos);
    EXPECT_EQ(platform::HtmlEscape("&amp;<>\"'é", platform::TApostrophe::Keep), "&amp;amp;&lt;&gt;&quot;'é");
}

TEST(AVHelpPage, IsUtf8WithAByteOrderMarkAndCrLfAfterEveryLine) {
    const std::string page = AVHelpPageText(AVInfosOf({"Één & twee"}));
    ASSERT_EQ(page.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(page.substr(3, 17), "<!DOCTYPE html>\r\n");
    EXPECT_EQ(page.substr(page.size() - 22), "</div></body></html>\r\n");
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] == '\n') {
            EXPECT_EQ(page.at(i - 1), '\r') << "at " << i;
        }
    }
    EXPECT_NE(page.find("Één &amp; twee:"), std::string::npos);
}

TEST(AVHelpPage, ReplacesAnExistingFileAndNeverWritesThroughALink) {
    const std::string folder = test::MakeTempFolder("page");
    const std::string path = folder + "/av-hulp.html";
    WriteFile(path, std::string(10000, 'x'));
    WriteAVHelpPage(AVInfosOf({}), path);
    EXPECT_EQ(ReadFile(path), AVHelpPageText(AVInfosOf({})));

    // A link planted where the page goes is replaced by the page; its target stays as it was.
    const std::string target = folder + "/other.txt";
    WriteFile(target, "keep");
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);
    WriteAVHelpPage(AVInfosOf({"ClamAV"}), path);
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadFile(path), AVHelpPageText(AVInfosOf({"ClamAV"})));
    EXPECT_EQ(ReadFile(target), "keep");
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
}
