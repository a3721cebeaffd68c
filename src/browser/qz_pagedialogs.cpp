#include "browser/qz_pagedialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/qt/input_dialogs.h"

namespace quorl {
namespace {

// Qt's fixed text for the leave question (context "QWebEnginePage").
constexpr const char* kEngineLeaveQuestion =
    "Are you sure you want to leave this page? Changes that you made may not be saved.";

constexpr int kTextWidth = 420;   // the page's text wraps at this width
constexpr int kRoomAround = 160;  // the box's frame, buttons and a prompt's edit around the text

// Rejects the box when the browser window it belongs to is hidden (a lock hides it) or destroyed.
class TWindowWatch : public QObject {
public:
    TWindowWatch(QWidget* AWindow, QDialog* ABox) : QObject(ABox), FBox(ABox) {
        if (AWindow == nullptr) return;
        AWindow->installEventFilter(this);
        connect(AWindow, &QObject::destroyed, this, [this] { Close(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::Hide) Close();
        return false;
    }

private:
    void Close() {
        if (FBox && FBox->isVisible()) FBox->reject();
    }
    QPointer<QDialog> FBox;
};

// A box of the browser window holds only that window: the square and the start menu stay usable.
QDialog* NewBox(QDialog* ABox, QWidget* AWindow) {
    if (AWindow != nullptr) ABox->setWindowModality(Qt::WindowModal);
    new TWindowWatch(AWindow, ABox);
    return ABox;
}

// The page's words as plain text that reads like a label: wrapped at kTextWidth, a word longer than a
// line broken where it must, and scrolling when it needs more room than AMax.
QTextEdit* NewTextView(QWidget* AParent, const QString& AText, const QSize& AMax) {
    auto* view = new QTextEdit(AParent);
    view->setObjectName(QStringLiteral("txtText"));
    view->setReadOnly(true);
    view->setAcceptRichText(false);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    view->setFocusPolicy(Qt::ClickFocus);
    view->setFrameShape(QFrame::NoFrame);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    view->setPalette(palette);
    view->document()->setDocumentMargin(0);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setLineWrapMode(QTextEdit::FixedPixelWidth);
    view->setLineWrapColumnOrWidth(kTextWidth);
    view->setPlainText(AText);
    view->document()->setTextWidth(kTextWidth);
    const int textHeight = static_cast<int>(std::ceil(view->document()->size().height()));
    const bool scrolls = textHeight > AMax.height();
    view->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int width = kTextWidth + (scrolls ? view->verticalScrollBar()->sizeHint().width() : 0);
    // Only a work area narrower than the text scrolls sideways.
    view->setHorizontalScrollBarPolicy(width > AMax.width() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    view->setFixedSize(std::min(width, AMax.width()), std::min(textHeight, AMax.height()));
    return view;
}

}  // namespace

QString PageDialogTitle(const QUrl& AOrigin) {
    const QString host = AOrigin.host();
    return host.isEmpty() ? QStringLiteral("Melding van deze pagina") : QStringLiteral("Melding van ") + host;
}

bool IsLeaveQuestion(const QString& AText) {
    const QString english = QString::fromLatin1(kEngineLeaveQuestion);
    return AText == english || AText == QCoreApplication::translate("QWebEnginePage", kEngineLeaveQuestion);
}

TPageDialogAnswer UnaskedPageDialogAnswer(TPageDialogKind AKind) {
    return {AKind == TPageDialogKind::pdLeave, QString()};
}

TPageDialogAnswer RunPageDialog(QWidget* AWindow, const TPageDialogRequest& ARequest) {
    const bool leave = ARequest.Kind == TPageDialogKind::pdLeave;
    // A child of the window: a window that goes takes the box with it, which answers as cancelled.
    QPointer<QDialog> box =
        NewBox(new QDialog(AWindow, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), AWindow);
    box->setObjectName(QStringLiteral("PageDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setWindowTitle(PageDialogTitle(ARequest.Origin));

    auto* layout = new QVBoxLayout(box);
    // However long the text, the box stays within the work area: the text scrolls instead.
    const QRect area = UserWorkArea(AWindow);
    const QSize room(area.width() - 40, std::max(60, area.height() - kRoomAround));
    layout->addWidget(NewTextView(box, leave ? QString::fromUtf8(kLeaveQuestion) : ARequest.Text, room));

    QLineEdit* value = nullptr;
    if (ARequest.Kind == TPageDialogKind::pdPrompt) {
        value = new QLineEdit(box);
        value->setObjectName(QStringLiteral("edtValue"));
        value->setText(ARequest.DefaultValue);
        value->selectAll();
        layout->addWidget(value);
    }

    auto* buttons = new QDialogButtonBox(box);
    QPushButton* ok = buttons->addButton(leave ? QStringLiteral("Verlaten") : QStringLiteral("OK"),
                                         QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    if (ARequest.Kind != TPageDialogKind::pdAlert) {
        QPushButton* cancel = buttons->addButton(
            leave ? QStringLiteral("Blijven") : QStringLiteral("Annuleren"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("btnCancel"));
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // What the user types goes into the prompt's field, replacing the preset; other boxes answer Enter.
    if (value != nullptr)
        value->setFocus();
    else
        ok->setFocus();
    PlaceLikeOtherDialogs(*box);

    const int result = RunModalDialog(*box);
    TPageDialogAnswer answer;
    if (box.isNull()) return answer;
    answer.Accepted = result == QDialog::Accepted;
    if (answer.Accepted && value != nullptr) answer.Value = value->text();
    delete box.data();
    return answer;
}

QStringList RunPageFileDialog(QWidget* AWindow, QWebEnginePage::FileSelectionMode AMode,
                              const QStringList& AOldFiles) {
    QPointer<QFileDialog> dialog = static_cast<QFileDialog*>(NewBox(new QFileDialog(AWindow), AWindow));
    dialog->setObjectName(QStringLiteral("PageFileDialog"));
    switch (AMode) {
        case QWebEnginePage::FileSelectOpen:
            dialog->setFileMode(QFileDialog::ExistingFile);
            break;
        case QWebEnginePage::FileSelectOpenMultiple:
            dialog->setFileMode(QFileDialog::ExistingFiles);
            break;
        case QWebEnginePage::FileSelectUploadFolder:
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly);
            break;
        case QWebEnginePage::FileSelectSave:
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            dialog->setFileMode(QFileDialog::AnyFile);
            break;
    }
    if (!AOldFiles.isEmpty()) dialog->selectFile(AOldFiles.constFirst());

    const int result = RunModalDialog(*dialog);
    if (dialog.isNull()) return {};
    const QStringList files = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    delete dialog.data();
    return files;
}

}  // namespace quorl
