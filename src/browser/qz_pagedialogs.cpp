#include "browser/qz_pagedialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "data/qt/qz_inputdialogs.h"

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

QRect WorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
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
    // Without an owner: the window may go while the box shows, and the box must not go with it.
    QPointer<QDialog> box =
        new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    box->setObjectName(QStringLiteral("PageDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setWindowTitle(PageDialogTitle(ARequest.Origin));
    new TWindowWatch(AWindow, box);

    auto* layout = new QVBoxLayout(box);
    auto* text = new QLabel(box);
    text->setObjectName(QStringLiteral("lblText"));
    text->setTextFormat(Qt::PlainText);  // the page's words, never markup
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setText(leave ? QString::fromUtf8(kLeaveQuestion) : ARequest.Text);
    text->setFixedWidth(kTextWidth);
    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("scrText"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(text);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // However long the text, the box stays within the work area: the text scrolls instead.
    const QRect area = WorkArea();
    const int textHeight = std::max(text->heightForWidth(kTextWidth), text->sizeHint().height());
    const int maxTextHeight = std::max(60, area.height() - kRoomAround);
    text->setFixedHeight(textHeight);
    scroll->setFixedHeight(std::min(textHeight, maxTextHeight));
    scroll->setFixedWidth(
        std::min(kTextWidth + scroll->verticalScrollBar()->sizeHint().width(), area.width() - 40));
    layout->addWidget(scroll);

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
    PlaceLikeOtherDialogs(*box);

    const int result = RunModalDialog(*box);
    TPageDialogAnswer answer;
    if (box.isNull()) return answer;
    answer.Accepted = result == QDialog::Accepted;
    if (answer.Accepted && value != nullptr) answer.Value = value->text();
    delete box.data();
    return answer;
}

}  // namespace quorl
