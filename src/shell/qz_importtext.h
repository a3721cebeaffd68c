// Reading the text files the two imports take over (a CSV password export, an HTML bookmark export),
// and the message boxes and file dialog they show, behind a seam so tests record them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorl {

// The lines of a text read as UTF-8: a UTF-8 byte-order mark at its start is skipped, every byte that
// is not part of well-formed UTF-8 becomes U+FFFD (so no other encoding is recognised, and what comes
// out is always UTF-8), and lines end at CR LF, LF or CR. A break at the very end starts no further
// line: "a\nb\n" is two lines, "" none, "\n" one empty line. Each line gets exactly its own size, so
// wiping the lines leaves no copy of them behind.
std::vector<std::string> SplitImportLines(std::string_view bytes);

// Overwrites every line and empties the list.
void WipeLines(std::vector<std::string>& lines) noexcept;

// The text without blanks and control characters (bytes up to and including the blank) at both ends.
std::string_view TrimImportText(std::string_view text) noexcept;

// The boxes and the file dialog of the imports.
enum class TImportIcon { Information, Warning, Error };

class IImportUI {
public:
    virtual ~IImportUI() = default;
    // A message box with one OK button. Lines of `text` are separated by CR LF.
    virtual void ShowMessage(TImportIcon icon, const std::string& caption, const std::string& text) = 0;
    // An open-file dialog; the chosen file, or empty when the user cancelled.
    virtual std::string ChooseFile(const std::string& title, const std::string& filter) = 0;
};

inline constexpr const char* kImportCaption = "Import";
// "Kan bestand niet laden: " followed by the error's message.
std::string LoadErrorText(const std::string& message);

}  // namespace quorl
