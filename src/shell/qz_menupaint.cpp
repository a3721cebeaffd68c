/*
 * Supplies the icons and shortened texts for the menu's rows. The cache works in two steps: a path
 * is mapped to a key, and the key to an icon, so files of one type share a single lookup. Desktop
 * entries are found through the same functions that launch them.
 */
#include "shell/qz_menupaint.h"

#include <QApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <algorithm>

#include "platform/desktop_entry.h"
#include "platform/qt/base64_png.h"
#include "platform/qt/fixed_icons.h"
#include "shell/qz_menulaunch.h"
#include "shell/qz_menulayout.h"

namespace quorl {

namespace {

QIcon IconOfDesktopFile(const QString& file) {
    if (file.isEmpty()) return {};
    try {
        const auto entry = platform::TDesktopFile::Load(file.toStdString());
        const auto icon = entry.Get("Desktop Entry", "Icon");
        if (!icon || icon->empty()) return {};
        const QString name = QString::fromStdString(*icon);
        // An absolute Icon value must name an existing file; anything else is looked up as a name
        // in the icon theme.
        if (QFileInfo(name).isAbsolute()) return QFileInfo(name).isFile() ? QIcon(name) : QIcon();
        return QIcon::fromTheme(name);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

QString FitRowText(const QFontMetrics& AMetrics, const QString& AText, int AWidth) {
    // A row too narrow for its text can give a negative width, which is raised to zero.
    return AMetrics.elidedText(AText, Qt::ElideRight, std::max(0, AWidth));
}

QIcon TMenuIconCache::IconForPath(const QString& path) {
    auto known = FKeyOfPath.constFind(path);
    if (known == FKeyOfPath.constEnd()) {
        const QFileInfo info(path);
        // Only a file without an extension is tested for being executable, and only when its path
        // is first seen, since the key is then remembered.
        const bool program = info.suffix().isEmpty() && info.isFile() && info.isExecutable();
        known = FKeyOfPath.insert(path, IconCacheKey(path, program));
    }
    // The reference stays valid because nothing below changes FKeyOfPath.
    const QString& key = known.value();
    auto cached = FIcons.constFind(key);
    if (cached != FIcons.constEnd()) return cached.value();
    QIcon icon = LookUp(path, key);
    // An empty icon is stored too, so a failed lookup is not repeated at each paint.
    FIcons.insert(key, icon);
    return icon;
}

QIcon TMenuIconCache::LookUp(const QString& path, const QString& key) {
    ++FLookups;
    if (key.startsWith(QStringLiteral("shell:"))) {
        // The id is taken from the path, not the key: the key is lower-cased and might not match
        // the file's name.
        const QString id = AppsFolderIdOf(ShellLocationOf(path));
        return id.isEmpty() ? QIcon() : IconOfDesktopFile(FindDesktopFile(id));
    }
    const QFileInfo info(path);
    if (!key.startsWith(QLatin1Char('.'))) {  // a program or desktop file, keyed by its path
        if (info.suffix().compare(QStringLiteral("desktop"), Qt::CaseInsensitive) == 0 && info.isFile())
            return IconOfDesktopFile(info.absoluteFilePath());
        return platform::FixedIcon(QStringLiteral("application-x-executable"));
    }
    // Any file of this extension: the icon of its file type.
    static const QMimeDatabase mimes;
    // Only a made-up name such as "x.pdf" is matched, by its extension, so no file is opened;
    // ".unknown" becomes plain "x".
    const QMimeType type = mimes.mimeTypeForFile(QStringLiteral("x") + (key == ".unknown" ? QString() : key),
                                                 QMimeDatabase::MatchExtension);
    return platform::FileTypeIcon(type.iconName(), type.genericIconName());
}

QIcon TMenuIconCache::DirectoryIcon() {
    auto cached = FIcons.constFind(kDirIconKey);
    if (cached != FIcons.constEnd()) return cached.value();
    ++FLookups;
    QIcon icon = platform::FixedIcon(QStringLiteral("folder"));
    FIcons.insert(kDirIconKey, icon);
    return icon;
}

QIcon QuorlAppIcon() {
    const QIcon window = QApplication::windowIcon();
    // An icon can be non-null and still offer no sizes, so both are tested before the program's
    // own icon is used instead.
    if (!window.isNull() && !window.availableSizes().isEmpty()) return window;
    return platform::ProgramIcon();
}

QPixmap PixmapFromBase64Png(const std::string& base64) {
    return QPixmap::fromImage(platform::DecodeBase64Png(base64));
}

}  // namespace quorl
