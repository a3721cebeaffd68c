/*
 * Runs a modal list dialog and turns its outcome into row numbers. PickCredential fills the list
 * and blocks in exec(); a button or a double-click ends that with a result code, which decides
 * whether the chosen or the deleted row is read. Rows keep the order of the given names, so a row
 * number is also an index into that vector. Nothing is deleted here: the caller acts on the index.
 */
#include "browser/frm_credpicker.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <memory>

#include "platform/qt/qt_text.h"

namespace quorl {

TCredPickerForm::TCredPickerForm(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName(QStringLiteral("CredPickerForm"));
    setWindowTitle(QStringLiteral("Credential kiezen"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    // The form is 340 x 260 with its frame; the buttons are placed by that outer width.
    constexpr int kFormWidth = 340;
    setFixedSize(kFormWidth - 16, 260 - 39);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }

    FListBox = new QListWidget(this);
    FListBox->setObjectName(QStringLiteral("FListBox"));
    FListBox->setGeometry(0, 0, width(), 180);
    connect(FListBox, &QListWidget::itemDoubleClicked, this, [this] { ChooseSelected(); });

    // 0 + 180 + 8 = 188, so the 25-pixel buttons end at 213 of the 221 available.
    const int top = FListBox->y() + FListBox->height() + 8;
    FBtnOK = new QPushButton(QStringLiteral("OK"), this);
    FBtnOK->setObjectName(QStringLiteral("FBtnOK"));
    FBtnOK->setGeometry(12, top, 80, 25);
    FBtnOK->setDefault(true);
    connect(FBtnOK, &QPushButton::clicked, this, [this] { ChooseSelected(); });

    FBtnDelete = new QPushButton(QStringLiteral("Verwijderen"), this);
    FBtnDelete->setObjectName(QStringLiteral("FBtnDelete"));
    FBtnDelete->setGeometry((kFormWidth - 90) / 2, top, 90, 25);
    // With auto-default on, focus would make this the default button, and Enter would delete
    // instead of choose.
    FBtnDelete->setAutoDefault(false);
    connect(FBtnDelete, &QPushButton::clicked, this, [this] { DeleteSelected(); });

    FBtnCancel = new QPushButton(QStringLiteral("Annuleer"), this);
    FBtnCancel->setObjectName(QStringLiteral("FBtnCancel"));
    // 340 - 80 - 28 = 232, so the button ends at 312 and leaves 12 of the 324 inner pixels,
    // matching OK's left margin.
    FBtnCancel->setGeometry(kFormWidth - 80 - 28, top, 80, 25);
    FBtnCancel->setAutoDefault(false);
    connect(FBtnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TCredPickerForm::SetUsernames(const std::vector<std::string>& AUsernames) {
    // A user name may come from a page: one line each, unable to reorder what the row shows.
    for (const std::string& name : AUsernames) FListBox->addItem(IsolatedOneLine(Q(name)));
    if (FListBox->count() > 0) FListBox->setCurrentRow(0);
}

int TCredPickerForm::ChosenIndex() const {
    return FListBox->currentRow();
}

void TCredPickerForm::ChooseSelected() {
    // Current and selected are separate states: Ctrl+click can deselect the current row. The
    // dialog then stays open.
    if (FListBox->currentRow() >= 0 && FListBox->currentItem() && FListBox->currentItem()->isSelected())
        done(mrOK);
}

void TCredPickerForm::DeleteSelected() {
    if (FListBox->currentRow() < 0 || !FListBox->currentItem() || !FListBox->currentItem()->isSelected())
        return;
    FDeletedIndex = FListBox->currentRow();
    done(mrDelete);
}

int PickCredential(const std::vector<std::string>& AUsernames, int& ADeleteIndex) {
    // Reset first, so every outcome but a deletion leaves -1.
    ADeleteIndex = -1;
    auto picker = std::make_unique<TCredPickerForm>();
    picker->SetUsernames(AUsernames);
    const int result = picker->exec();
    if (result == TCredPickerForm::mrOK) return picker->ChosenIndex();
    if (result == TCredPickerForm::mrDelete) ADeleteIndex = picker->DeletedIndex();
    // Cancelling, closing and deleting all return -1; ADeleteIndex tells a deletion apart.
    return -1;
}

}  // namespace quorl
