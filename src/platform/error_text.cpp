/*
 * Words failed operations twice: in English when an EInOutError is built, and in Dutch when the
 * error is shown, from the action, path and code it has kept. DescribeError chooses the wording by
 * the error's dynamic type, and DescribeFileError joins a sentence for the action to a cause from
 * ErrorCause. The exception_ptr forms rethrow to get the type back, and use a fixed text for what
 * is not a std::exception.
 */
#include "platform/error_text.h"

#include <cerrno>
#include <cstring>

#include "platform/paths.h"
#include "platform/single_instance.h"
#include "platform/vault_lock.h"

namespace quorl {

namespace {
const char* ActionVerb(TFileAction AAction) {
    // There is no default case, so a compiler that checks enum switches can point out a new action
    // that lacks a verb. faNone falls out to the general wording below.
    switch (AAction) {
        case TFileAction::faCreate:
            return "Cannot create";
        case TFileAction::faCreateFolder:
            return "Cannot create folder";
        case TFileAction::faOpen:
            return "Cannot open";
        case TFileAction::faRead:
            return "Cannot read";
        case TFileAction::faWrite:
            return "Cannot write";
        case TFileAction::faFlush:
            return "Cannot flush";
        case TFileAction::faClose:
            return "Cannot close";
        case TFileAction::faProtect:
            return "Cannot protect";
        case TFileAction::faReplace:
            return "Cannot replace";
        case TFileAction::faRemove:
            return "Cannot remove";
        case TFileAction::faLock:
            return "Cannot lock";
        case TFileAction::faListen:
            return "Cannot listen on";
        case TFileAction::faNone:
            break;
    }
    return "Failed:";
}
}  // namespace

// The base class is initialised before the members, so the message has copied APath by the time it
// is moved into Path. For faOpen, "/a" and ENOENT the message is "Cannot open /a: No such file or
// directory".
EInOutError::EInOutError(TFileAction AAction, std::string APath, int ACode)
    : Exception(std::string(ActionVerb(AAction)) + " " + APath + ": " + std::strerror(ACode)),
      Action(AAction),
      Path(std::move(APath)),
      Code(ACode) {}

}  // namespace quorl

namespace quorl::platform {

// Returns a clause without capital or full stop, because callers place it after a colon.
std::string ErrorCause(int ACode) {
    switch (ACode) {
        case ENOSPC:
        // A used-up quota is told as a full device: either way nothing more can be written.
        case EDQUOT:
            return "er is geen ruimte meer op het apparaat";
        case EROFS:
            return "het bestandssysteem is alleen-lezen";
        // This wording assumes a write; DescribeFileError handles a refused open or read before it
        // gets here.
        case EACCES:
        case EPERM:
            return "de map of het bestand is alleen-lezen (geen schrijfrechten)";
        case EFBIG:
            return "het bestand mag niet groter worden";
        case EIO:
            return "het apparaat meldt een lees- of schrijffout";
        case ENOENT:
            return "de map of het bestand bestaat niet";
        case ENOTDIR:
            return "een deel van het pad is geen map";
        case EISDIR:
            return "het is een map, geen bestand";
        case EEXIST:
            return "er bestaat al een bestand met die naam";
        case ENOTEMPTY:
            return "de map is niet leeg";
        case EBUSY:
            return "het apparaat of het bestand is in gebruik";
        case ETXTBSY:
            return "het bestand is in gebruik door een programma";
        // On Linux EWOULDBLOCK has the same value, so it is covered here and a separate label
        // would not compile.
        case EAGAIN:
            return "het bestand is tijdelijk niet beschikbaar";
        // Besides too long a chain of links, open with O_NOFOLLOW reports this number when the
        // path itself is a link, hence the two causes in the text.
        case ELOOP:
            return "het pad is een koppeling (symbolische link) of bevat er te veel";
        case ENAMETOOLONG:
            return "de naam of het pad is te lang";
        case EXDEV:
            return "het doel ligt op een ander bestandssysteem";
        case EMFILE:
        case ENFILE:
            return "er zijn te veel bestanden geopend";
        case ENOMEM:
            return "er is niet genoeg geheugen";
        case EADDRINUSE:
            return "het adres is al in gebruik";
        case ENXIO:
        case ENODEV:
            return "het apparaat is niet beschikbaar";
        case EINVAL:
            return "het bestandssysteem ondersteunt dit niet";
        // The number stays in the text so that an unlisted error can still be looked up: 9999
        // gives "onbekende systeemfout (foutnummer 9999)".
        default:
            return "onbekende systeemfout (foutnummer " + std::to_string(ACode) + ")";
    }
}

// In Dutch the path stands in the middle of the sentence, so each action builds its whole lead
// instead of a verb to put in front, as ActionVerb does. For faWrite, "/a" and ENOSPC the result
// is "Kan /a niet schrijven: er is geen ruimte meer op het apparaat", without a full stop.
std::string DescribeFileError(TFileAction AAction, const std::string& APath, int ACode) {
    std::string lead;
    switch (AAction) {
        case TFileAction::faCreate:
            lead = "Kan " + APath + " niet aanmaken";
            break;
        case TFileAction::faCreateFolder:
            lead = "Kan de map " + APath + " niet aanmaken";
            break;
        case TFileAction::faOpen:
            lead = "Kan " + APath + " niet openen";
            break;
        case TFileAction::faRead:
            lead = "Kan " + APath + " niet lezen";
            break;
        case TFileAction::faWrite:
            lead = "Kan " + APath + " niet schrijven";
            break;
        case TFileAction::faFlush:
            lead = "Kan " + APath + " niet op de schijf vastleggen";
            break;
        case TFileAction::faClose:
            lead = "Kan " + APath + " niet sluiten";
            break;
        case TFileAction::faProtect:
            lead = "Kan de toegangsrechten van " + APath + " niet instellen";
            break;
        case TFileAction::faReplace:
            lead = "Kan " + APath + " niet vervangen";
            break;
        case TFileAction::faRemove:
            lead = "Kan " + APath + " niet verwijderen";
            break;
        case TFileAction::faLock:
            lead = "Kan " + APath + " niet vergrendelen";
            break;
        case TFileAction::faListen:
            lead = "Kan de socket " + APath + " niet openen";
            break;
        case TFileAction::faNone:
            lead = "Fout bij " + APath;
            break;
    }
    // Refused access to something only read is no matter of write rights.
    const bool reading = AAction == TFileAction::faOpen || AAction == TFileAction::faRead;
    // The same EACCES with faWrite skips this branch and is told by ErrorCause as missing write
    // rights.
    if (reading && (ACode == EACCES || ACode == EPERM))
        return lead + ": geen toegang tot de map of het bestand (geen leesrechten)";
    return lead + ": " + ErrorCause(ACode);
}

namespace {

std::string RefusalSentence(const TFolderRefusal& ARefusal) {
    const std::string& p = ARefusal.Path;
    switch (ARefusal.Reason) {
        case TFolderRefusal::frOtherOwner:
            return "De map " + p + " is van een andere gebruiker.";
        case TFolderRefusal::frLink:
            return p + " is een koppeling (symbolische link), geen map.";
        case TFolderRefusal::frNotAFolder:
            return p + " is geen map.";
        case TFolderRefusal::frSocketPathTooLong:
            return "Het pad " + p + " is te lang voor de socket van Quorl (meer dan " +
                   std::to_string(kMaxSocketPath) + " bytes).";
        // Only this reason is worded from Action and Code; the others are complete sentences about
        // the path.
        case TFolderRefusal::frSystemError:
            break;
    }
    return DescribeFileError(ARefusal.Action, p, ARefusal.Code) + ".";
}

std::string DescribePrivateFolderError(const EPrivateFolderError& AError) {
    std::string text = "Quorl kan geen veilige tijdelijke map gebruiken.";
    bool removeNeedsOwner = false;
    for (const TFolderRefusal& r : AError.Refused) {
        text += " " + RefusalSentence(r);
        // The remark about the other user belongs to the advice at the end, so it is remembered
        // here, and only when the folder to remove is itself the one with another owner.
        if (r.Path == AError.ToRemove && r.Reason == TFolderRefusal::frOtherOwner) removeNeedsOwner = true;
    }
    // With an empty ToRemove the text stops after the refusals, without advice.
    if (!AError.ToRemove.empty()) {
        text += " Verwijder " + AError.ToRemove;
        if (removeNeedsOwner) text += " (dat kan die gebruiker of een beheerder)";
        text += " en start Quorl opnieuw.";
    }
    return text;
}

}  // namespace

// The order of the tests decides: an error that fits more than one gets the text of the first. The
// parameter must stay a reference, since a copy would lose the derived type the casts look for.
std::string DescribeError(const std::exception& AError) {
    if (const auto* folder = dynamic_cast<const EPrivateFolderError*>(&AError))
        return DescribePrivateFolderError(*folder);
    if (const auto* inUse = dynamic_cast<const EVaultInUse*>(&AError))
        return "Quorl heeft deze vault al geopend: " + inUse->Path;
    // Code 0 means there is no system cause; ErrorCause would call it an unknown system error, so
    // such an error falls through to its own message.
    if (const auto* io = dynamic_cast<const EInOutError*>(&AError); io != nullptr && io->Code != 0)
        return DescribeFileError(io->Action, io->Path, io->Code);
    return *AError.what() != '\0' ? AError.what() : "onbekende fout";
}

// AError must not be null, as std::rethrow_exception requires. The text is returned as a string of
// its own, so it stays valid after the exception is gone.
std::string DescribeError(std::exception_ptr AError) {
    try {
        std::rethrow_exception(AError);
    } catch (const std::exception& e) {
        return DescribeError(e);
    } catch (...) {
        return "onbekende fout";
    }
}

std::string DescribeWriteError(std::exception_ptr AError) {
    try {
        // This handler has to stand before the one for std::exception, because the first match is
        // taken.
        std::rethrow_exception(AError);
    } catch (const EInOutError& e) {
        // The action is left out, and a refused open is told as missing write rights, which fits
        // because the whole operation was a write. An error without a code or path gets the text
        // of DescribeError.
        if (e.Code != 0 && !e.Path.empty()) return e.Path + ": " + ErrorCause(e.Code);
        return DescribeError(e);
    } catch (const std::exception& e) {
        return DescribeError(e);
    } catch (...) {
        return "onbekende fout";
    }
}

}  // namespace quorl::platform
