/*
 * Finds installed antivirus products by testing whether known paths exist; it runs no program and
 * asks no service. InstalledAntivirusProducts walks the product table, and IsInstalled checks each
 * entry's program files and then its units in each systemd folder. The tables are built on first
 * use and stay unchanged for the rest of the run, so the returned references remain valid.
 */
#include "platform/antivirus_products.h"

#include <filesystem>
#include <system_error>

namespace quorl::platform {

const std::vector<TKnownAntivirusProduct>& KnownAntivirusProducts() {
    // Install folders count as program files: a package's folder outlives renamed binaries.
    static const std::vector<TKnownAntivirusProduct> products = {
        {"Microsoft Defender for Endpoint", {"/opt/microsoft/mdatp", "/usr/bin/mdatp"}, {"mdatp.service"}},
        {"Bitdefender Endpoint Security Tools", {"/opt/bitdefender-security-tools"}, {"bdsec.service"}},
        {"ESET Endpoint Antivirus", {"/opt/eset/eea"}, {"eea.service"}},
        {"ESET Server Security", {"/opt/eset/efs"}, {"efs.service"}},
        {"ESET NOD32 Antivirus", {"/opt/eset/esets"}, {"esets.service"}},
        {"Kaspersky Endpoint Security", {"/opt/kaspersky/kesl"}, {"kesl.service"}},
        {"Avast Antivirus", {"/usr/lib/avast", "/usr/bin/avast"}, {"avast.service"}},
        {"McAfee Endpoint Security", {"/opt/McAfee/ens"}, {"mfetpd.service"}},
        {"F-Secure Linux Security", {"/opt/f-secure/linuxsecurity"}, {}},
        {"Trend Micro Deep Security Agent", {"/opt/ds_agent"}, {"ds_agent.service"}},
        {"Sophos Protection for Linux", {"/opt/sophos-spl"}, {"sophos-spl.service"}},
        {"CrowdStrike Falcon", {"/opt/CrowdStrike"}, {"falcon-sensor.service"}},
        {"SentinelOne", {"/opt/sentinelone"}, {"sentinelone.service"}},
        {"ClamAV",
         {"/usr/bin/clamscan", "/usr/sbin/clamd"},
         {"clamav-daemon.service", "clamav-freshclam.service"}},
    };
    return products;
}

const std::vector<std::string>& ServiceUnitFolders() {
    static const std::vector<std::string> folders = {
        "/etc/systemd/system", "/run/systemd/system",     "/usr/local/lib/systemd/system",
        "/lib/systemd/system", "/usr/lib/systemd/system",
    };
    return folders;
}

namespace {

// `absolute` taken below `root`; a link that points nowhere still counts, as the package left it.
bool ExistsBelow(const std::string& root, const std::string& absolute) {
    // Trailing slashes go because `absolute` brings its own: root "/" becomes "" and gives
    // "/opt/sophos-spl", while "/tmp/t/" gives "/tmp/t/opt/sophos-spl".
    std::string path = root;
    while (!path.empty() && path.back() == '/') path.pop_back();
    path += absolute;
    // With an error code passed in, a path that cannot be examined does not throw, and the search
    // goes on.
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// One hit is enough. Units are bare file names, so each is tried in every unit folder; a product
// with an empty unit list, such as "F-Secure Linux Security", is decided by its program files
// alone.
bool IsInstalled(const std::string& root, const TKnownAntivirusProduct& product) {
    for (const auto& file : product.ProgramFiles)
        if (ExistsBelow(root, file)) return true;
    for (const auto& unit : product.ServiceUnits)
        for (const auto& folder : ServiceUnitFolders())
            if (ExistsBelow(root, folder + "/" + unit)) return true;
    return false;
}

}  // namespace

std::vector<std::string> InstalledAntivirusProducts(const std::string& root) {
    std::vector<std::string> names;
    // A product is named once however many of its files exist, but several entries of one vendor
    // can each be reported.
    for (const auto& product : KnownAntivirusProducts())
        if (IsInstalled(root, product)) names.push_back(product.DisplayName);
    return names;
}

}  // namespace quorl::platform
