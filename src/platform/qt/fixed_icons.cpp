/*
 * Icons are looked up by name in the desktop's theme first and in the SVG drawings compiled into
 * the program second. A null QIcon is the signal between the helpers that a source has nothing,
 * which moves the caller on to the next one. The one-time setup of resources and fallback theme
 * runs on first use, so callers need no initialisation call.
 */
#include "platform/qt/fixed_icons.h"

#include <QFile>
#include <QFileInfo>

// Resources of a static library must be pulled in by name.
static void InitFixedIconResources() {
    // The macro declares a function of the global namespace, so this wrapper has to stay outside
    // quorl::platform.
    Q_INIT_RESOURCE(fixed_icons);
}

namespace quorl::platform {

namespace {

// Outside a full desktop Qt knows only the bare "hicolor" theme; the desktop's default theme fills in
// before the program's own drawings do.
void EnsureResources() {
    static const bool done = [] {
        InitFixedIconResources();
        return true;
    }();
    (void)done;
}

void UseDefaultIconThemeAsFallback() {
    static const bool done = [] {
        EnsureResources();
        const QString fallback = QIcon::fallbackThemeName();
        // A fallback theme that is already set to something else is kept.
        if ((fallback.isEmpty() || fallback == QStringLiteral("hicolor")) &&
            QFileInfo::exists(QStringLiteral("/usr/share/icons/Adwaita/index.theme")))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)done;
}

QIcon Themed(const QString& name) {
    if (name.isEmpty()) return {};
    QIcon icon = QIcon::fromTheme(name);
    // A theme icon can be non-null and still offer no sizes; it is treated as missing so that the
    // next name gets its turn.
    return icon.isNull() || icon.availableSizes().isEmpty() ? QIcon() : icon;
}

QIcon Bundled(const QString& name) {
    const QString file = QStringLiteral(":/quorl/icons/") + name + QStringLiteral(".svg");
    return QFile::exists(file) ? QIcon(file) : QIcon();
}

}  // namespace

QIcon FixedIcon(const QString& name, const QStringList& alternatives) {
    UseDefaultIconThemeAsFallback();
    QIcon icon = Themed(name);
    for (int i = 0; icon.isNull() && i < alternatives.size(); ++i) icon = Themed(alternatives.at(i));
    // The bundled drawing is looked up by the main name only: for "a" with alternatives "b" and
    // "c" the order is theme a, b, c, then a.svg.
    return icon.isNull() ? Bundled(name) : icon;
}

QIcon ProgramIcon() {
    EnsureResources();
    return QIcon(QStringLiteral(":/quorl/icons/quorl.svg"));
}

QByteArray ProgramIconSvg() {
    EnsureResources();
    QFile file(QStringLiteral(":/quorl/icons/quorl.svg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QIcon FileTypeIcon(const QString& iconName, const QString& genericIconName) {
    UseDefaultIconThemeAsFallback();
    QIcon icon = Themed(iconName);
    if (icon.isNull()) icon = Themed(genericIconName);
    // FixedIcon again asks the theme first, now for the plain document, before using the bundled
    // one.
    return icon.isNull() ? FixedIcon(QStringLiteral("text-x-generic")) : icon;
}

}  // namespace quorl::platform
