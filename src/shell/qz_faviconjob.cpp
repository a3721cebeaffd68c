/*
 * Finds icons on the web for bookmarks that have none and stores them in the menu tree. The tree
 * is first collected into pairs of id and address, FetchFavicons turns these into raw icon bytes
 * on a job, and ApplyFavicons decodes the bytes into the nodes. The job works on copies and holds
 * no node pointers, so the tree may change while it runs. Collecting and applying do touch the
 * tree and belong on the thread that owns it.
 */
#include "shell/qz_faviconjob.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <array>

#include "data/qz_menuconfig.h"
#include "data/qz_utils.h"
#include "platform/exceptions.h"
#include "platform/text.h"
#include "shell/qz_refreshjob.h"

namespace quorl {

namespace {

constexpr int kFaviconTimeoutMs = 3000;
constexpr std::size_t kPageBytesSearched = 16384;
constexpr std::size_t kMaxIconSize = 50000;  // an icon must be smaller than this
constexpr int kIconSize = 16;
constexpr std::size_t kBase64LineLength = 76;

void Collect(const TMenuNode& AFolder, std::vector<TFaviconWork>& AWork) {
    for (const auto& child : AFolder.Children()) {
        if (child->ItemType() == mitBookmark) {
            if (!child->Path().empty() && child->IconData().empty())
                AWork.push_back({child->ID(), child->Path()});
        } else if (child->ItemType() == mitFolder) {
            Collect(*child, AWork);
        }
    }
}

// Windows' MulDiv for the non-negative values used here: A * B / C rounded to the nearest.
int MulDiv(int A, int B, int C) {
    // The 64-bit product cannot overflow, and adding C / 2 turns the truncating division into
    // rounding: 8 * 31 / 15 is 16.53, computed as (248 + 7) / 15 = 17.
    return static_cast<int>((static_cast<int64_t>(A) * B + C / 2) / C);
}

}  // namespace

std::vector<TFaviconWork> CollectBookmarksWithoutIcon(const TMenuNode& AFolder) {
    std::vector<TFaviconWork> work;
    Collect(AFolder, work);
    return work;
}

platform::THttpRequest BookmarkPageRequest(const std::string& AURL) {
    return QuorlHttpRequest(AURL, kFaviconTimeoutMs, kFaviconTimeoutMs, kPageBytesSearched,
                            kPageDownloadLimitMs);
}

platform::THttpRequest BookmarkIconRequest(const std::string& AURL) {
    return QuorlHttpRequest(AURL, kFaviconTimeoutMs, kFaviconTimeoutMs, kMaxIconSize, kIconDownloadLimitMs);
}

std::optional<std::string> FindIconLink(std::string_view APageText) {
    // Positions found in this copy are used on APageText at the end, so lowering must keep every
    // byte in its place.
    const std::string lower = platform::LowerAsciiCopy(APageText);
    static constexpr std::array<std::string_view, 4> kPatterns = {
        R"(rel="icon")", R"(rel='icon')", R"(rel="shortcut icon")", R"(rel='shortcut icon')"};
    std::size_t pos = std::string::npos;
    // The order of the patterns decides, not the order in the page: rel="icon" wins over a
    // rel="shortcut icon" that stands before it.
    for (std::string_view pattern : kPatterns) {
        pos = lower.find(pattern);
        if (pos != std::string::npos) break;
    }
    if (pos == std::string::npos) return std::nullopt;
    const std::size_t lt = lower.rfind('<', pos);
    const std::size_t tagStart = lt == std::string::npos ? 0 : lt;
    const std::size_t gt = lower.find('>', pos);
    if (gt == std::string::npos) return std::nullopt;
    const std::string_view tag = std::string_view(lower).substr(tagStart, gt - tagStart + 1);

    // The offsets count from the h of href: 5 characters to the quote, 6 to the value. In <link
    // rel="icon" href="/a.png"> href is at 17, the quote at 22 and the value runs from 23 up to
    // 29.
    std::size_t href = tag.find(R"(href=")");
    if (href == std::string_view::npos) href = tag.find("href='");
    if (href == std::string_view::npos) return std::nullopt;
    const char quote = tag.at(href + 5);
    const std::size_t begin = href + 6;
    const std::size_t end = tag.find(quote, begin);
    if (end == std::string_view::npos) return std::nullopt;
    // Cut from the page as written, not from the lowered copy, because the path of an address can
    // be case-sensitive.
    return std::string(APageText.substr(tagStart + begin, end - begin));
}

std::string ResolveIconURL(std::string_view ALink, std::string_view ADomain) {
    // Must come before the test for a single slash, which would also match and put the domain in
    // front of a link that already names its host.
    if (ALink.starts_with("//")) return "https:" + std::string(ALink);
    if (ALink.find("://") != std::string_view::npos) return std::string(ALink);
    if (ALink.starts_with("/")) return "https://" + std::string(ADomain) + std::string(ALink);
    return "https://" + std::string(ADomain) + "/" + std::string(ALink);
}

bool LooksLikeImage(std::string_view ABytes) {
    if (ABytes.size() < 4) return false;
    // char may be signed; without the cast 0x89 and 0xFF would come out negative and never match.
    const auto b = [&ABytes](std::size_t i) { return static_cast<uint8_t>(ABytes[i]); };
    return b(0) == 0x89                                                       // PNG
           || (b(0) == 0x00 && b(1) == 0x00 && b(2) == 0x01 && b(3) == 0x00)  // ICO
           || b(0) == 0xFF                                                    // JPEG
           || ABytes.starts_with("GIF") || ABytes.starts_with("BM");
}

std::vector<TFaviconResult> FetchFavicons(const std::vector<TFaviconWork>& AWork, const TStopFlag& AStop,
                                          const THttpGetFunc& AGet) {
    std::vector<TFaviconResult> results;
    for (const TFaviconWork& work : AWork) {
        if (AStop.load()) break;
        try {
            const std::string domain = ExtractDomain(work.Address);
            if (domain.empty()) continue;
            std::string iconURL;
            platform::THttpRequest pageRequest = BookmarkPageRequest(work.Address);
            pageRequest.StopFlag = &AStop;
            const platform::THttpResponse page = AGet(pageRequest);
            if (page.Status == 200 && !page.Body.empty()) {
                const std::string_view text = std::string_view(page.Body).substr(0, kPageBytesSearched);
                if (auto link = FindIconLink(text)) iconURL = ResolveIconURL(*link, domain);
            }
            // Reached when the page gave another status, an empty body or no icon link. A page
            // request that throws skips this fallback and goes on to the next bookmark.
            if (iconURL.empty()) iconURL = "https://" + domain + "/favicon.ico";

            platform::THttpRequest iconRequest = BookmarkIconRequest(iconURL);
            iconRequest.StopFlag = &AStop;
            platform::THttpResponse icon = AGet(iconRequest);
            // A truncated icon is dropped because part of a picture is of no use. The image test
            // is just a cheap filter on the first bytes; the real decoding happens in
            // IconToIconData.
            if (icon.Status == 200 && !icon.Truncated && !icon.Body.empty() &&
                icon.Body.size() < kMaxIconSize && LooksLikeImage(icon.Body))
                results.push_back({work.NodeID, std::move(icon.Body)});
        } catch (const std::exception&) {
            // This bookmark stays without an icon and is tried again at the next unlock.
        }
    }
    return results;
}

std::string Base64WithLineBreaks(std::string_view ABytes) {
    const QByteArray b64 = QByteArray(ABytes.data(), static_cast<qsizetype>(ABytes.size())).toBase64();
    std::string out;
    // Room for the text plus two characters per full line, so the loop does not reallocate: 57
    // bytes give 76 characters and one line break, 78 in all.
    out.reserve(static_cast<std::size_t>(b64.size()) +
                static_cast<std::size_t>(b64.size()) / kBase64LineLength * 2);
    for (qsizetype i = 0; i < b64.size(); ++i) {
        out.push_back(b64.at(i));
        if ((static_cast<std::size_t>(i) + 1) % kBase64LineLength == 0) out += "\r\n";
    }
    return out;
}

std::string IconToIconData(std::string_view AIconBytes) {
    // fromRawData does not copy, so AIconBytes must stay valid until the picture is decoded here.
    QImage source = QImage::fromData(
        QByteArray::fromRawData(AIconBytes.data(), static_cast<qsizetype>(AIconBytes.size())));
    if (source.isNull()) throw EConvertError("The icon is not a picture");
    source = source.convertToFormat(QImage::Format_ARGB32);
    const int w = source.width();
    const int h = source.height();

    QImage target(kIconSize, kIconSize, QImage::Format_RGB888);
    for (int i = 0; i < kIconSize; ++i) {
        for (int j = 0; j < kIconSize; ++j) {
            // Maps the first and last target pixels onto the source's edges: for a width of 32, j
            // = 0, 8 and 15 read columns 0, 17 and 31. A source one pixel wide gives column 0
            // throughout, so the position stays inside the picture.
            const QRgb p = source.pixel(MulDiv(j, w - 1, kIconSize - 1), MulDiv(i, h - 1, kIconSize - 1));
            const int a = qAlpha(p);
            // Mixes a colour with white by its alpha: c = 200 with a = 128 gives (25600 + 32385) /
            // 255 = 227. Fully transparent pixels become white whatever colour they carry.
            const auto blend = [a](int c) {
                return a == 255 ? c : a == 0 ? 255 : (c * a + 255 * (255 - a)) / 255;
            };
            target.setPixel(j, i, qRgb(blend(qRed(p)), blend(qGreen(p)), blend(qBlue(p))));
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!target.save(&buffer, "PNG")) throw EConvertError("The icon could not be written as PNG");
    return Base64WithLineBreaks(std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
}

bool ApplyFavicons(TMenuConfig& AConfig, const std::vector<TFaviconResult>& AResults) {
    bool changed = false;
    for (const TFaviconResult& result : AResults) {
        try {
            TMenuNode* node = AConfig.FindNodeByID(result.NodeID);
            // The tree may have changed during the fetch. This also lets the first stored result
            // win when an id occurs twice.
            if (node == nullptr || !node->IconData().empty()) continue;
            // The conversion raises before SetIconData runs, so a bad icon leaves both the node
            // and changed as they were.
            node->SetIconData(IconToIconData(result.IconBytes));
            changed = true;
        } catch (const std::exception&) {
            // An icon that only looked like a picture: the node stays without one.
        }
    }
    return changed;
}

void StartFaviconFetch(TJobRegistry& ARegistry, std::vector<TFaviconWork> AWork,
                       std::function<void(std::function<void()>)> ARunOnUIThread,
                       std::function<void(std::vector<TFaviconResult>)> AApply, THttpGetFunc AGet) {
    if (AWork.empty()) return;
    ARegistry.Start([work = std::move(AWork), runOnUI = std::move(ARunOnUIThread), apply = std::move(AApply),
                     get = std::move(AGet)](const TStopFlag& stop) {
        std::vector<TFaviconResult> results = FetchFavicons(work, stop, get);
        // FetchFavicons returns what it has so far when stopped; this second look at the flag
        // discards such partial results.
        if (results.empty() || stop.load()) return;
        // The closure owns its results and a copy of apply, because it may run after the job has
        // ended.
        runOnUI([apply, results = std::move(results)] { apply(results); });
    });
}

}  // namespace quorl
