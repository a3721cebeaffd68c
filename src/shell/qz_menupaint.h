// The start menu's drawing helpers, apart from the view that uses them (TMenuTreeView, frm_menutreeview):
// the icon cache, row texts cut to their width, the program's own icon, node icons from Base64 PNG, and
// the drop zones and drag interface the view shares with drag and drop.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <string>

class QDragEnterEvent;
class QDragMoveEvent;
class QDragLeaveEvent;
class QDropEvent;

namespace quorl {

// Where a drop lands relative to the row under the mouse.
enum class TDropZone { dzNone, dzAbove, dzInto, dzBelow };
using enum TDropZone;

// A row's text as drawn in AWidth pixels: whole when it fits, else cut short with an ellipsis.
QString FitRowText(const QFontMetrics& AMetrics, const QString& AText, int AWidth);

// Icons for menu paths, looked up once per key (failures too) and kept for the cache's life.
class TMenuIconCache {
public:
    // A path's icon: applications-list entries ("shell:AppsFolder\<id>") and desktop files by their
    // entry's icon, programs by the file, other files by the icon of their extension's file type.
    // A null icon when none is found.
    QIcon IconForPath(const QString& path);
    // The one icon all directory rows share.
    QIcon DirectoryIcon();
    // How many lookups went to the desktop (cache misses), for tests.
    int LookupCount() const { return FLookups; }

private:
    QIcon LookUp(const QString& path, const QString& key);
    QHash<QString, QIcon> FIcons;
    QHash<QString, QString> FKeyOfPath;
    int FLookups = 0;
};

// The application's icon: the window icon when one is set, else the program's own icon.
QIcon QuorlAppIcon();

// A node's Base64 icon as a pixmap: characters outside the Base64 alphabet are skipped and only PNG
// data is drawn; a null pixmap otherwise.
QPixmap PixmapFromBase64Png(const std::string& base64);

// Receives the drag events of the view (set by whoever builds drag and drop); `row` is the row index
// under the mouse or -1.
class IMenuDragHandler {
public:
    virtual ~IMenuDragHandler() = default;
    virtual void MenuDragEnter(QDragEnterEvent* event, int row) = 0;
    virtual void MenuDragMove(QDragMoveEvent* event, int row) = 0;
    virtual void MenuDragLeave(QDragLeaveEvent* event) = 0;
    virtual void MenuDrop(QDropEvent* event, int row) = 0;
};

}  // namespace quorl
