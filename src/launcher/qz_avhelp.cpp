/*
 * Builds the Dutch help page that tells the user how to exempt Quorl from an antivirus scan.
 * Product names from the platform query go through AVInfosOf, which pairs each with a vendor
 * address from GetAVHelpURL. AVHelpPageText turns that list into one string of HTML, and
 * WriteAVHelpPage puts it on disk. The steps share no mutable state, only the constant vendor
 * table, so each can be called alone with a hand-made list.
 */
#include "launcher/qz_avhelp.h"

#include <array>
#include <utility>

#include "platform/antivirus_products.h"
#include "platform/files.h"
#include "platform/text.h"

namespace quorl {

namespace {

// Both views point at string literals, so an entry owns nothing. Keyword must be written in lower
// case, because it is searched for in a lower-cased product name.
struct TVendorPage {
    std::string_view Keyword;
    std::string_view URL;
};

// Tried in this order: "bitdefender" must come before "defender".
constexpr std::array<TVendorPage, 12> kVendorPages = {{
    {"bitdefender", "https://www.bitdefender.com/consumer/support/answer/13427/"},
    {"defender", "https://learn.microsoft.com/en-us/defender-endpoint/linux-exclusions"},
    {"norton", "https://support.norton.com/sp/en/us/home/current/solutions/v3672136"},
    {"eset", "https://support.eset.com/en/kb2769-exclude-files-or-folders-from-scanning"},
    {"avast", "https://support.avast.com/en-us/article/antivirus-scan-exclusions/"},
    {"avg", "https://support.avg.com/SupportArticleView?urlName=avg-antivirus-scan-exclusions"},
    {"avira", "https://support.avira.com/hc/en-us/articles/360000900258"},
    {"kaspersky", "https://support.kaspersky.com/help/KESL/12.1/en-US/176828.htm"},
    {"malwarebytes", "https://support.malwarebytes.com/hc/en-us/articles/360038479554"},
    {"mcafee", "https://www.mcafee.com/support/?articleId=TS102056&page=shell&shell=article-view"},
    {"f-secure", "https://www.f-secure.com/en/support/articles/how-do-i-exclude-a-file-from-scanning"},
    {"trend", "https://helpcenter.trendmicro.com/en-us/article/tmka-07212"},
}};

constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Yields one line of the page. Name and address are both escaped: an address may hold an
// ampersand, as the "mcafee" one does before "page=shell", and the name may be any text.
// Apostrophes can stay because the href value stands in double quotes.
std::string ProductParagraph(const TAVInfo& product) {
    std::string line =
        "  <p><strong>" + platform::HtmlEscape(product.Name, platform::TApostrophe::Keep) + ":</strong> ";
    // A product without a known page, such as "Sophos Protection for Linux", gets general advice
    // in place of a link.
    if (!product.HelpURL.empty())
        line += "<a href=\"" + platform::HtmlEscape(product.HelpURL, platform::TApostrophe::Keep) +
                "\" style=\"color:#3b82c4\">Uitzondering toevoegen</a></p>";
    else
        line += "Zoek in de instellingen naar \"uitzonderingen\" of \"exclusions\" en voeg Quorl toe.</p>";
    return line;
}

}  // namespace

// A plain substring search in table order, where the first hit wins. "Bitdefender Endpoint
// Security Tools" contains both "bitdefender" and "defender" and stops at the first; "Microsoft
// Defender for Endpoint" passes over "bitdefender" and takes the second entry. A new keyword that
// contains another one must therefore stand before it.
std::string GetAVHelpURL(const std::string& productName) {
    const std::string name = platform::LowerAsciiCopy(productName);
    for (const auto& vendor : kVendorPages)
        if (name.find(vendor.Keyword) != std::string::npos) return std::string(vendor.URL);
    return {};
}

std::vector<TAVInfo> AVInfosOf(const std::vector<std::string>& installedNames) {
    std::vector<TAVInfo> products;
    // Order and duplicates are kept as given; an unrecognised name stays in the list with an empty
    // address.
    for (const auto& name : installedNames) products.push_back({name, GetAVHelpURL(name)});
    if (products.empty()) products.push_back({std::string(kUnknownAntivirus), {}});
    return products;
}

std::vector<TAVInfo> DetectAntivirus(const std::string& root) {
    std::vector<std::string> names;
    // Only the query is guarded. When it throws, the assignment has not happened, so `names` is
    // still empty and AVInfosOf supplies the unknown product.
    try {
        names = platform::InstalledAntivirusProducts(root);
    } catch (...) {
        // A query that cannot finish tells us nothing; the page then gives the general advice.
    }
    return AVInfosOf(names);
}

// Expects a list that is not empty, as AVInfosOf returns it: with no products the heading would
// end after "voor" and no advice paragraph would follow.
std::string AVHelpPageText(const std::vector<TAVInfo>& products) {
    std::string names;
    for (const auto& product : products) {
        // The separator goes before each name but the first, so two products read "A, B" with
        // nothing trailing.
        if (!names.empty()) names += ", ";
        names += platform::HtmlEscape(product.Name, platform::TApostrophe::Keep);
    }

    // Neighbouring literals without a comma between them form one page line, so a comma added or
    // lost changes where lines break. `names` is already escaped when it is placed in the heading.
    std::vector<std::string> lines = {
        "<!DOCTYPE html>",
        "<html lang=\"nl\"><head><meta charset=\"UTF-8\">",
        "<title>Quorl - AV Hulp</title>",
        "<style>",
        "  * { margin:0; padding:0; box-sizing:border-box; }",
        "  body { font-family:\"Segoe UI\",system-ui,sans-serif; background:#f4f5f7; color:#2c2c2c; "
        "line-height:1.6; padding:0 20px 40px; }",
        "  .header { text-align:center; padding:40px 0 20px; }",
        "  .header h1 { font-size:2.4em; color:#1a1a2e; font-weight:300; letter-spacing:6px; }",
        "  .header h1 span { color:#6b7280; font-size:0.44em; font-weight:400; letter-spacing:1px; "
        "margin-left:8px; }",
        "  .container { max-width:800px; margin:0 auto; }",
        "  .av-alert { background:#fff3f3; border:1px solid #e8a0a0; border-radius:10px; padding:28px 32px; "
        "margin-bottom:18px; }",
        "  .av-alert h2 { color:#b91c1c; font-size:1.25em; font-weight:600; margin-bottom:14px; "
        "padding-bottom:8px; border-bottom:1px solid #e8a0a0; }",
        "  .av-alert p { color:#555; margin-bottom:10px; }",
        "  section { background:#fff; border-radius:10px; padding:28px 32px; margin-bottom:18px; "
        "border:1px solid #e0e2e8; }",
        "  section h2 { color:#1e3a5f; font-size:1.25em; font-weight:600; margin-bottom:14px; "
        "padding-bottom:8px; border-bottom:1px solid #e8eaef; }",
        "  section p { color:#444; margin-bottom:10px; }",
        "</style></head><body>",
        "<div class=\"container\">",
        "<div class=\"header\"><h1>QUORL <span>wachtwoordkluis en browser</span></h1></div>",
        "<div class=\"av-alert\">",
        "  <h2>We zijn kennelijk nieuw voor " + names + "</h2>",
        "  <p>Quorl is niet gevonden op de verwachte locatie. Uw antivirusprogramma heeft het bestand "
        "mogelijk in quarantaine geplaatst.</p>",
    };
    // These paragraphs belong inside the "av-alert" block, which is still open here; the first
    // "</div>" of the fixed text below closes it.
    for (const auto& product : products) lines.push_back(ProductParagraph(product));
    for (const char* line : {
             "  <p>Na het toevoegen van Quorl aan de uitzonderingenlijst kunt u de installer opnieuw "
             "uitvoeren.</p>",
             "</div>",
             "<section>",
             "  <h2>Waarom doet mijn antivirus dit?</h2>",
             "  <p>Nieuwe software zonder gevestigde reputatie wordt soms ten onrechte als verdacht "
             "aangemerkt.",
             "     Dit is een zogenaamde \"false positive\". Quorl bevat geen schadelijke code.</p>",
             "  <p>Na verloop van tijd en met code signing wordt Quorl automatisch herkend als veilig.</p>",
             "</section>",
             "<p style=\"text-align:center;color:#6b7280;font-size:1.05em;font-weight:400;letter-spacing:1px;"
             "margin-top:18px;\">&copy; 2026 Quorl</p>",
             "</div></body></html>",
         })
        lines.emplace_back(line);

    // The mark has to be the very first bytes of the file, so it is put in before the loop and not
    // treated as a line.
    std::string text(kByteOrderMark);
    for (const auto& line : lines) {
        text += line;
        text += kCRLF;
    }
    return text;
}

// The page text is complete before the write begins, so a failure while building it leaves an
// existing file untouched.
void WriteAVHelpPage(const std::vector<TAVInfo>& products, const std::string& path) {
    // A help page, not a secret: readable like any other document the user opens.
    platform::AtomicWriteFile(path, AVHelpPageText(products), 0644);
}

}  // namespace quorl
