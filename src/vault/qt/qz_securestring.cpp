#include "vault/qt/qz_securestring.h"

#include <QLineEdit>
#include <algorithm>

#include "vault/qz_securemem.h"

namespace quorl {

void WipeQString(QString& AText) noexcept {
    QString::DataPointer& d = AText.data_ptr();
    // Written through the shared buffer on purpose: detaching first would only wipe a fresh copy.
    if (d.isMutable() && d.data() != nullptr)
        WipeMemory(d.data(), static_cast<std::size_t>(d.size + d.freeSpaceAtEnd()) * sizeof(char16_t));
    AText.clear();
}

std::string SecretUtf8(const QString& AText) {
    QByteArray bytes = AText.toUtf8();
    std::string result(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    WipeMemory(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return result;
}

void WipeLineEdit(QLineEdit* AEdit) {
    if (AEdit == nullptr) return;
    QString text = AEdit->text();  // the edit's own buffer, shared
    WipeQString(text);
    AEdit->clear();
}

bool IsBlankPassphrase(const QString& AText) {
    return std::all_of(AText.begin(), AText.end(), [](QChar c) { return c.unicode() <= 32; });
}

}  // namespace quorl
