#include "platform/qt/base64_png.h"

#include <QByteArray>

namespace quorl::platform {

QImage DecodeBase64Png(std::string_view AText) {
    QByteArray clean;
    clean.reserve(static_cast<qsizetype>(AText.size()));
    for (char c : AText)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
            c == '/' || c == '=')
            clean.append(c);
    const QByteArray data = QByteArray::fromBase64(clean);
    // Only PNG: other formats' decoders are not meant for text from outside.
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    QImage image;
    if (!data.startsWith(signature) || !image.loadFromData(data, "PNG")) return {};
    return image;
}

}  // namespace quorl::platform
