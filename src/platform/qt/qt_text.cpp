/*
 * Walks the text once by code point and collects the result in a UCS-4 list, so the limit counts
 * code points, not UTF-16 units, and cannot split a surrogate pair.
 */
#include "platform/qt/qt_text.h"

#include <QList>

namespace quorl {
namespace {

constexpr char32_t kFirstStrongIsolate = 0x2068;
constexpr char32_t kPopDirectionalIsolate = 0x2069;

bool IsBidiFormatting(char32_t ACode) {
    return ACode == 0x061C || ACode == 0x200E || ACode == 0x200F || (ACode >= 0x202A && ACode <= 0x202E) ||
           (ACode >= 0x2066 && ACode <= 0x2069);
}

bool BreaksOrControls(char32_t ACode) {
    return ACode < 0x20 || (ACode >= 0x7F && ACode <= 0x9F) || ACode == 0x2028 || ACode == 0x2029;
}

}  // namespace

QString IsolatedOneLine(const QString& AText, qsizetype AMaxChars) {
    QList<char32_t> points;
    points.reserve(AText.size() + 3);
    points.append(kFirstStrongIsolate);
    qsizetype kept = 0;
    bool cut = false;
    for (const uint code : AText.toUcs4()) {
        const auto c = static_cast<char32_t>(code);
        if (IsBidiFormatting(c)) continue;
        // The limit is tested only when another character is to be kept: with a limit of 3, "abc"
        // stays whole and "abcd" becomes "abc…". Removed formatting characters do not count.
        if (AMaxChars >= 0 && kept == AMaxChars) {
            cut = true;
            break;
        }
        points.append(BreaksOrControls(c) ? U' ' : c);
        ++kept;
    }
    if (cut) points.append(U'\u2026');
    points.append(kPopDirectionalIsolate);
    return QString::fromUcs4(points.constData(), points.size());
}

}  // namespace quorl
