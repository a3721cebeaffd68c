// The fixed icons the windows show (toolbar glyphs, the globe, the folder, program and document
// icons): the desktop's icon theme first, and the drawings that come with the program where the
// theme has none, so every desktop shows them. And the program's own icon.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace quorl::platform {

// The theme's icon `name`, else the first of `alternatives` the theme has, else the program's own
// drawing of `name`. Null only for a name the program brings no drawing of.
QIcon FixedIcon(const QString& name, const QStringList& alternatives = {});

// The icon of a file type by its theme names (specific, then generic); the program's generic
// document when the theme knows neither.
QIcon FileTypeIcon(const QString& iconName, const QString& genericIconName);

// The program's own icon, the same at every size and on every desktop (never from a theme).
QIcon ProgramIcon();
// Its drawing as SVG text, to install beside the program's desktop entry. Needs no application
// object.
QByteArray ProgramIconSvg();

}  // namespace quorl::platform
