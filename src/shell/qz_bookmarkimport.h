// Bookmark import from a browser's HTML bookmark export (the nested lists of folder headings and links
// that Firefox, Chrome and Edge write). Only the contents of the bookmarks-toolbar folder (the heading
// marked PERSONAL_TOOLBAR_FOLDER="true") are taken over, with their sub-folders, names, addresses and
// embedded icons, appended to a node of the bookmark tree.
//
// The reader is line based: it looks at each trimmed line on its own (one heading or one link per line,
// list openings and closings on lines of their own, as the exporters write them) and never parses HTML
// in general. ReadBookmarksHTML works on the file's bytes; ImportFirefoxBookmarks is the whole import
// with its boxes behind the IImportUI seam.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/qz_importtext.h"

namespace quorl {

class TMenuConfig;
class TMenuNode;

// Character references replaced in one pass: &amp; &lt; &gt; &quot; &apos; (exact case) and numeric
// references &#65; &#x41; of 1 to 65535 (a pair of surrogate references gives its one character; a
// lone surrogate becomes U+FFFD). The body between "&" and ";" is at most 11 characters long; anything
// else is copied unchanged: "&amp;amp;" -> "&amp;", "&AMP;" stays, "&#70000;" stays.
std::string DecodeHTMLEntities(std::string_view text);
// The value of the first NAME= in the line (ASCII case ignored), quoted with " or '; runs to the
// matching quote or the end of the line. Empty when there is none or it is not quoted.
std::string GetHTMLAttribute(std::string_view line, std::string_view name);
// The trimmed text between the ">" that ends `opening` and the first `closing` in the line (ASCII case
// ignored), when that lies after it; else empty. Tags inside are kept.
std::string GetTagText(std::string_view line, std::string_view opening, std::string_view closing);
// The line holds PERSONAL_TOOLBAR_FOLDER="TRUE" (ASCII case ignored).
bool IsToolbarFolderLine(std::string_view line);
// The text after the first "base64," (case as written), or all of it when there is none.
std::string StripBase64Prefix(std::string_view text);

// Reads an export's bytes (text as SplitImportLines reads it) and appends the toolbar folder's contents
// to `parent` through config.CreateNewNode: folders (mitFolder, named by their heading) and bookmarks
// (mitBookmark with Name, Path and, when the link has an icon, IconData). Returns the number of
// bookmarks created; folders are not counted. Nothing is saved. A heading without text inside the
// toolbar folder becomes a folder with the default name, so its links and the levels stay in step.
int ReadBookmarksHTML(std::string_view bytes, TMenuNode* parent, TMenuConfig& config);
// The same for a file; reading errors are raised.
int ImportBookmarksHTML(const std::string& path, TMenuNode* parent, TMenuConfig& config);

inline constexpr const char* kImportHTMLTitle = "Firefox bladwijzers importeren";
inline constexpr const char* kImportHTMLFilter = "HTML-bestanden (*.html *.htm);;Alle bestanden (*)";

// "Firefox import voltooid:", an empty line and "  <n> bladwijzers geimporteerd" (CR LF between lines).
std::string BookmarkImportDoneText(int count);

// The whole import: when `path` is empty, first asks for a file (title kImportHTMLTitle; a cancelled
// dialog ends the call). Then, in one error scope: imports into config.BookmarkRoot(), saves the menu
// tree (SaveToDB), calls `onChanged` (the owner rebuilds the start-menu tree and refreshes the browser's
// bookmark bar; may be empty) and shows "Firefox import voltooid:". Any error shows the "Import" error
// box "Kan bestand niet laden: <message>"; nodes created before it stay in memory, unsaved.
void ImportFirefoxBookmarks(const std::string& path, TMenuConfig& config,
                            const std::function<void()>& onChanged, IImportUI& ui);

}  // namespace quorl
