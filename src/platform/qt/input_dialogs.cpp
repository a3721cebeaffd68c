/*
 * Modal dialogs are built here, run through the replaceable RunModalDialog, and their results
 * copied out as UTF-8 strings. The two fixed-size forms are laid out by pixel positions and
 * centred when made, whereas the Qt boxes get an event filter that centres them when they are
 * shown. Both ways take the screen from UserWorkArea. Controls belong to their dialog, so their
 * texts are read before the dialog goes out of scope.
 */
#include "platform/qt/input_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QEvent>
#include <QIcon>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/qt/qt_text.h"

namespace quorl {

// A replacement must return QDialog::Accepted for a confirmed form, since the input functions
// treat any other code as cancelled.
std::function<int(QDialog&)> RunModalDialog = [](QDialog& ADialog) { return ADialog.exec(); };

// Candidates are collected first and rejected afterwards, because rejecting runs handlers that may
// change the list of top-level windows. AWindow must be a top-level window itself: it is compared
// with owner->window(), so a child widget would match nothing.
bool CancelWindowModalDialogs(const QWidget* AWindow) {
    // QPointer turns null when its dialog is deleted, which lets the second loop skip one that
    // vanished while another was rejected.
    std::vector<QPointer<QDialog>> waiting;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog == nullptr || !dialog->isVisible() || dialog->windowModality() != Qt::WindowModal)
            continue;
        const QWidget* owner = dialog->parentWidget();
        if (AWindow != nullptr && (owner == nullptr || owner->window() != AWindow)) continue;
        waiting.emplace_back(dialog);
    }
    // Rejecting one may close another (a box over a file dialog): each is looked at again.
    for (const QPointer<QDialog>& dialog : waiting)
        if (dialog && dialog->isVisible()) dialog->reject();
    // Tells whether a dialog was waiting at the start, not how many were rejected.
    return !waiting.empty();
}

QRect UserWorkArea(const QWidget* AOwner) {
    const QWidget* window = AOwner != nullptr ? AOwner->window() : nullptr;
    // A hidden window's screen says little about where the user is, so it falls through to the
    // mouse pointer, then the primary screen, and finally a fixed 1024 by 768 area.
    QScreen* screen = window != nullptr && window->isVisible() ? window->screen() : nullptr;
    if (screen == nullptr) screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QString PickFolderDialog(QWidget* AOwner, const QString& AStartFolder) {
    return QFileDialog::getExistingDirectory(AOwner, QString(), AStartFolder);
}

namespace {

// A fixed-size dialog with the caller's caption, centred on the user's screen, without an owner window.
std::unique_ptr<QDialog> MakeForm(const QString& ACaption, int AWidth, int AHeight) {
    auto form =
        std::make_unique<QDialog>(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    form->setWindowTitle(ACaption);
    form->setFixedSize(AWidth, AHeight);
    // The centre minus half the size gives the top left corner: a 400 by 142 form starts 200 left
    // of and 71 above the centre of the work area. The title bar is not counted.
    form->move(UserWorkArea(nullptr).center() - QPoint(AWidth / 2, AHeight / 2));
    return form;
}

template <typename T>
T* Place(QDialog* AForm, const char* AName, int ALeft, int ATop, int AWidth, int AHeight) {
    // The form is the parent and deletes the control; callers keep the pointer only while the form
    // lives.
    auto* control = new T(AForm);
    control->setObjectName(QLatin1String(AName));
    control->setGeometry(ALeft, ATop, AWidth, AHeight);
    return control;
}

QLabel* PlaceLabel(QDialog* AForm, const char* AName, const QString& AText, int ALeft, int ATop, int AWidth) {
    auto* label = Place<QLabel>(AForm, AName, ALeft, ATop, AWidth, 17);
    label->setText(AText);
    return label;
}

// Centres its dialog once the dialog has its final size, just before the window appears.
class TDialogPlacer : public QObject {
public:
    using QObject::QObject;

protected:
    // Takes over the Show event: the dialog's own handling runs first, then the final size is
    // measured and the dialog moved.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        auto* dialog = qobject_cast<QDialog*>(AWatched);
        if (dialog == nullptr || AEvent->type() != QEvent::Show) return false;
        // The dialog sizes itself in its own show handling; let that run first.
        dialog->removeEventFilter(this);
        // The cast is needed because event() is public in QObject but protected in the widget
        // classes.
        static_cast<QObject*>(dialog)->event(AEvent);
        // Only buttons directly inside a button box lose their icon; other buttons in the dialog
        // keep theirs.
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (qobject_cast<QDialogButtonBox*>(button->parentWidget()) != nullptr) button->setIcon(QIcon());
        const QRect area = UserWorkArea(dialog->parentWidget());
        const QSize frame = dialog->frameGeometry().size();
        // For a work area of 1920 by 1040 at (0, 0) and a frame of 400 by 200 this gives (760,
        // 420). Adding left and top keeps it right on screens that do not start at the origin.
        dialog->move(area.left() + (area.width() - frame.width()) / 2,
                     area.top() + (area.height() - frame.height()) / 2);
        // Put back so that a dialog shown again is centred again.
        dialog->installEventFilter(this);
        // The event was already delivered above; returning false would make Qt deliver it a second
        // time.
        return true;
    }
};

// "OK" (default button) and "Annuleren" (Esc) at the given top.
void PlaceButtons(QDialog* AForm, int ATop) {
    // The positions fit the 400 wide forms: OK spans 220 to 300, and Cancel, after a gap of 8, 308
    // to 388, which is where the edits end too.
    auto* ok = Place<QPushButton>(AForm, "btnOK", 220, ATop, 80, 25);
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, AForm, &QDialog::accept);
    auto* cancel = Place<QPushButton>(AForm, "btnCancel", 308, ATop, 80, 25);
    cancel->setText(QStringLiteral("Annuleren"));
    QObject::connect(cancel, &QPushButton::clicked, AForm, &QDialog::reject);
}

}  // namespace

// Computes the content width from the font and lets the style add its frame. With an "n" of 8
// pixels and no text margins the content is 40 * 8 + 2 * 2 = 324 pixels. On a screen with 1920
// available the result is capped at 1440.
int InputTextEditWidth(const QLineEdit& AEdit) {
    const QFontMetrics metrics(AEdit.font());
    const QMargins text = AEdit.textMargins();
    constexpr int kInnerMargin = 2;  // the edit's own space on each side of its text
    const int inner = metrics.horizontalAdvance(QString(kInputTextColumns, QLatin1Char('n'))) +
                      2 * kInnerMargin + text.left() + text.right();
    // The style works from this option instead of the edit's current size, so the width can be
    // asked before the edit is laid out.
    QStyleOptionFrame option;
    option.initFrom(&AEdit);
    option.lineWidth = AEdit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &AEdit);
    int width = AEdit.style()
                    ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, metrics.height()), &AEdit)
                    .width();
    // Never wider than the screen leaves room for.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width() * 3 / 4);
    return width;
}

void PlaceLikeOtherDialogs(QDialog& ADialog) {
    // The dialog is the filter's parent, so the filter lives just as long as the dialog it
    // watches.
    ADialog.installEventFilter(new TDialogPlacer(&ADialog));
}

bool InputNameAndValue(const std::string& ACaption, const std::string& AValueLabel,
                       const std::string& AInitialName, const std::string& AInitialValue, std::string& AName,
                       std::string& AValue) {
    // Cleared before the initial texts are read, so a caller must not pass the same string object
    // as both initial and out value.
    AName.clear();
    AValue.clear();
    auto form = MakeForm(Q(ACaption), 400, 142);
    PlaceLabel(form.get(), "lblName", QStringLiteral("Naam:"), 12, 12, 60);
    auto* edtName = Place<QLineEdit>(form.get(), "edtName", 12, 30, 376, 23);
    edtName->setText(Q(AInitialName));
    PlaceLabel(form.get(), "lblValue", Q(AValueLabel), 12, 58, 60);
    auto* edtValue = Place<QLineEdit>(form.get(), "edtValue", 12, 76, 376, 23);
    edtValue->setText(Q(AInitialValue));
    PlaceButtons(form.get(), 108);

    if (RunModalDialog(*form) != QDialog::Accepted) return false;
    AName = edtName->text().toStdString();
    AValue = edtValue->text().toStdString();
    // The texts are not trimmed, so a name of one space counts as filled in. With an empty name
    // the result is false although AValue already holds what was typed.
    return !AName.empty();
}

// Both edits are borrowed, not owned; the helper must not be used after the form that holds them
// is gone.
TDirBrowseHelper::TDirBrowseHelper(QLineEdit* AName, QLineEdit* APath, TPickFolder APickFolder)
    : edtName(AName), edtPath(APath), PickFolder(std::move(APickFolder)) {}

// The dialog opens at the path already typed. A cancelled pick, an empty string, leaves both edits
// untouched, and a name the user already entered is kept: picking "/home/docs" fills in "docs"
// only when the name is empty.
void TDirBrowseHelper::BrowseClick() {
    QWidget* owner = edtPath ? edtPath->window() : nullptr;
    const QString start = edtPath && !edtPath->text().isEmpty() ? edtPath->text() : QString();
    const QString chosen = PickFolder(owner, start);
    if (chosen.isEmpty() || !edtPath) return;
    edtPath->setText(chosen);
    // The last component of a root folder is empty, so the name then stays empty.
    if (edtName && edtName->text().isEmpty()) edtName->setText(QFileInfo(chosen).fileName());
}

bool InputDirectoryEntry(const std::string& AInitialName, const std::string& AInitialPath,
                         const std::string& AInitialOpenMode, std::string& AName, std::string& APath,
                         std::string& AOpenMode, const TPickFolder& APickFolder) {
    AName.clear();
    APath.clear();
    AOpenMode.clear();
    auto form = MakeForm(QStringLiteral("Directory toevoegen"), 400, 192);
    PlaceLabel(form.get(), "lblName", QStringLiteral("Naam:"), 12, 12, 60);
    auto* edtName = Place<QLineEdit>(form.get(), "edtName", 12, 30, 376, 23);
    edtName->setText(Q(AInitialName));
    PlaceLabel(form.get(), "lblPath", QStringLiteral("Pad:"), 12, 58, 60);
    auto* edtPath = Place<QLineEdit>(form.get(), "edtPath", 12, 76, 340, 23);
    edtPath->setText(Q(AInitialPath));
    // Declared after the form, so it is destroyed first, and it stays alive throughout the modal
    // run in which the button may call it.
    TDirBrowseHelper helper(edtName, edtPath, APickFolder);
    auto* btnBrowse = Place<QPushButton>(form.get(), "btnBrowse", 356, 76, 32, 23);
    btnBrowse->setText(QStringLiteral("..."));
    // Otherwise the button would become the default while it has the focus, and Enter would open
    // the picker instead of pressing OK.
    btnBrowse->setAutoDefault(false);
    QObject::connect(btnBrowse, &QPushButton::clicked, &helper, &TDirBrowseHelper::BrowseClick);
    PlaceLabel(form.get(), "lblOpenMode", QStringLiteral("Openen met:"), 12, 104, 80);
    auto* cbOpenMode = Place<QComboBox>(form.get(), "cbOpenMode", 12, 122, 376, 23);
    cbOpenMode->setEditable(false);
    cbOpenMode->addItems({QStringLiteral("Bestandsbeheer"), QStringLiteral("Orvek Code")});
    // Index 1 stands for "orvek" here and when the result is read below, so the order of the items
    // above must match both places.
    cbOpenMode->setCurrentIndex(AInitialOpenMode == "orvek" ? 1 : 0);
    PlaceButtons(form.get(), 158);

    if (RunModalDialog(*form) != QDialog::Accepted) return false;
    AName = edtName->text().toStdString();
    APath = edtPath->text().toStdString();
    AOpenMode = cbOpenMode->currentIndex() == 1 ? "orvek" : "explorer";
    return !AName.empty() && !APath.empty();
}

std::optional<std::string> InputText(QWidget* AParent, const std::string& ACaption,
                                     const std::string& APrompt, const std::string& APreset) {
    QInputDialog box(AParent);
    box.setWindowTitle(Q(ACaption));
    box.setLabelText(Q(APrompt));
    box.setTextValue(Q(APreset));
    box.setOkButtonText(QStringLiteral("OK"));
    box.setCancelButtonText(QStringLiteral("Annuleren"));
    // Qt's box is just wide enough for its buttons: the window manager cuts the caption and a long name
    // shows only its tail.
    // Its layout sets the box's size, so the edit carries the width.
    if (auto* edit = box.findChild<QLineEdit*>()) {
        const QMargins margins = box.layout() ? box.layout()->contentsMargins() : QMargins();
        // With side margins of 9 each, the edit needs at least 360 - 18 = 342 pixels to make the
        // box 360 wide; the larger of that and the font-based width wins.
        edit->setMinimumWidth(
            std::max(InputTextEditWidth(*edit), kMinInputTextWidth - margins.left() - margins.right()));
    }
    PlaceLikeOtherDialogs(box);
    // Cancelling gives nullopt, while OK on an empty edit gives an empty string, so callers can
    // tell the two apart.
    if (RunModalDialog(box) != QDialog::Accepted) return std::nullopt;
    return box.textValue().toStdString();
}

bool ConfirmYesNo(QWidget* AParent, const std::string& AText) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quorl"), Q(AText),
                    QMessageBox::Yes | QMessageBox::No, AParent);
    box.setTextFormat(Qt::PlainText);  // a question may name an entry
    PlaceLikeOtherDialogs(box);
    RunModalDialog(box);
    // The clicked button decides, not the result code, so a box that ends without a click on Yes
    // counts as No.
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

void ShowNotice(QWidget* AParent, const std::string& AText) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Quorl"), Q(AText), QMessageBox::Ok, AParent);
    // Set explicitly because the default format lets Qt detect markup in the text and render it.
    box.setTextFormat(Qt::PlainText);  // a notice may quote an address
    PlaceLikeOtherDialogs(box);
    RunModalDialog(box);
}

}  // namespace quorl
