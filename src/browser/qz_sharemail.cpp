/*
 * Builds an HTML mail as one string and writes it to a file in a given folder. WriteShareMail
 * calls BuildShareMail, which sends the subject through EncodeMailHeaderValue and the body's texts
 * and link through MailHtmlEscape. The two are not interchangeable: one keeps a value within its
 * header, the other within the markup. DefaultShareMail supplies the Dutch texts.
 */
#include "browser/qz_sharemail.h"

#include <QByteArray>
#include <QString>
#include <algorithm>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace quorl {

namespace {

// A multiple of three, so a full word needs no Base64 padding. The standard allows 75 characters a
// word; 48 bytes would already give 64 + 12 = 76.
constexpr std::size_t kMaxEncodedWordBytes = 45;  // 60 Base64 characters: a word of 72 characters

bool IsControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string EncodeMailHeaderValue(std::string_view AValue) {
    // Invalid UTF-8 becomes U+FFFD here; control characters (line breaks above all) become blanks.
    QString text = QString::fromUtf8(AValue.data(), static_cast<qsizetype>(AValue.size()));
    bool plain = true;
    for (QChar& c : text) {
        if (IsControl(c.unicode())) c = QLatin1Char(' ');
        if (c.unicode() > 0x7E) plain = false;
    }
    // Plain text goes out as it is, without folding. One that contains "=?" is encoded too, or a
    // mail reader could take it for an encoded word and decode it.
    if (plain && !text.contains(QLatin1String("=?"))) return text.toStdString();

    const QByteArray utf8 = text.toUtf8();
    std::string out;
    qsizetype pos = 0;
    while (pos < utf8.size()) {
        // Cut at a character boundary: never before a continuation byte.
        qsizetype end = std::min(pos + static_cast<qsizetype>(kMaxEncodedWordBytes), utf8.size());
        // Each word must decode to whole characters. If a two-byte character sits at bytes 44 and
        // 45, end steps back from 45 to 44 and the character goes into the next word. The pos + 1
        // limit keeps every word at one byte or more, so the loop ends.
        while (end < utf8.size() && end > pos + 1 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
        // A header goes on over a line break only if the next line starts with a blank; readers
        // drop that blank between two encoded words, so the text joins up again.
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?";
        // "Café" is the five bytes 43 61 66 C3 A9 and becomes =?UTF-8?B?Q2Fmw6k=?=.
        out += utf8.mid(pos, end - pos).toBase64().toStdString();
        out += "?=";
        pos = end;
    }
    return out;
}

std::string MailHtmlEscape(std::string_view AText) {
    // A line break in a page title would start a new line of the mail's text: a blank instead.
    std::string text(AText);
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return platform::HtmlEscape(text);
}

TShareMail DefaultShareMail() {
    TShareMail mail;
    mail.Subject = "Probeer Quorl eens: je eigen startmenu, browser en wachtwoordkluis";
    mail.Slogan = "Klein op je bureaublad, groot in wat het doet";
    mail.Invitation = "Hoi! Ik gebruik Quorl en denk dat het ook iets voor jou is.";
    mail.Description =
        "Quorl is een compacte widget op je bureaublad met een eenvoudige browser en een eigen startmenu. "
        "Het blokkeert advertenties en het verzamelen van gegevens, en beschermt je tegen malware en "
        "phishing. "
        "Je wachtwoorden bewaart het in een versleutelde kluis.";
    mail.LocalOnly = "Alles draait op je eigen computer; er gaat niets naar een cloud.";
    mail.LinkText = "Bekijk Quorl";
    mail.LinkURL = "https://quorl.nl/";
    mail.Copyright = "\xC2\xA9 Quorl. Alle rechten voorbehouden.";
    return mail;
}

std::string BuildShareMail(const TShareMail& AMail) {
    const auto h = [](std::string_view text) { return MailHtmlEscape(text); };
    std::string m = "\xEF\xBB\xBF";
    m += "MIME-Version: 1.0\r\n";
    // Line breaks in the subject are blanks by now, so it cannot start a header of its own.
    m += "Subject: " + EncodeMailHeaderValue(AMail.Subject) + "\r\n";
    m += "Content-Type: text/html; charset=UTF-8\r\n";
    // Mail programs that know this header open the file as a draft ready to send, not as a
    // received mail.
    m += "X-Unsent: 1\r\n";
    // The empty line ends the headers; a header added after it would show up as body text.
    m += "\r\n";
    m += "<!DOCTYPE html>\r\n<html><head><meta charset=\"UTF-8\"></head>\r\n";
    m += "<body style=\"margin:0;padding:0;background:#f4f5f7;"
         "font-family:'Segoe UI',system-ui,sans-serif;color:#222\">\r\n";
    m += "<table role=\"presentation\" width=\"600\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\" "
         "style=\"width:600px;margin:0 auto\">\r\n";
    m += "<tr><td style=\"padding:36px 24px 20px;text-align:center\">\r\n";
    m += "<div style=\"font-size:40px;font-weight:200;letter-spacing:12px\">QUORL</div>\r\n";
    m += "<div style=\"font-size:15px;color:#666;margin-top:6px\">" + h(AMail.Slogan) + "</div>\r\n";
    m += "</td></tr>\r\n";
    m += "<tr><td style=\"background:#ffffff;border:1px solid #e1e4e8;border-radius:10px;padding:28px\">\r\n";
    m += "<p style=\"font-size:17px;margin:0 0 14px\">" + h(AMail.Invitation) + "</p>\r\n";
    m += "<p style=\"font-size:15px;line-height:1.5;margin:0 0 14px\">" + h(AMail.Description) + "</p>\r\n";
    m += "<p style=\"font-size:15px;line-height:1.5;margin:0 0 24px\">" + h(AMail.LocalOnly) + "</p>\r\n";
    m += "<p style=\"text-align:center;margin:0\"><a href=\"" + h(AMail.LinkURL) +
         "\" style=\"display:inline-block;background:#24292f;color:#ffffff;text-decoration:none;"
         "padding:12px 28px;border-radius:6px;font-size:15px\">" +
         h(AMail.LinkText) + "</a></p>\r\n";
    m += "</td></tr>\r\n";
    m += "<tr><td style=\"padding:18px;text-align:center;font-size:12px;color:#888\">" + h(AMail.Copyright) +
         "</td></tr>\r\n";
    m += "</table>\r\n</body></html>\r\n";
    return m;
}

std::string WriteShareMail(const std::string& AFolder, const TShareMail& AMail) {
    const std::string path = platform::JoinPath(AFolder, std::string(kShareMailFileName));
    // The file name is fixed, so a later mail for the same folder goes to the same path. Mode 0600
    // lets only the owner read and write it.
    platform::AtomicWriteFile(path, BuildShareMail(AMail), 0600);
    return path;
}

}  // namespace quorl
