#include "shell/qz_importdialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/qt/input_dialogs.h"  // RunModalDialog, PlaceLikeOtherDialogs

namespace quorl {

void TImportDialogs::ShowMessage(TImportIcon icon, const std::string& caption, const std::string& text) {
    QMessageBox::Icon boxIcon = QMessageBox::Information;
    if (icon == TImportIcon::Warning) boxIcon = QMessageBox::Warning;
    if (icon == TImportIcon::Error) boxIcon = QMessageBox::Critical;
    // Qt breaks lines at LF; a CR would show as a stray glyph.
    QMessageBox box(boxIcon, QString::fromStdString(caption),
                    QString::fromStdString(text).replace("\r\n", "\n"), QMessageBox::Ok, FParent);
    box.setTextFormat(Qt::PlainText);  // a file name in an error message is never markup
    // The window that asks is the hidden start menu, so Qt would place the box over its corner.
    PlaceLikeOtherDialogs(box);
    RunModalDialog(box);
}

std::string TImportDialogs::ChooseFile(const std::string& title, const std::string& filter) {
    QFileDialog dialog(FParent, QString::fromStdString(title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QString::fromStdString(filter));
    if (RunModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();  // the file system's own bytes
}

}  // namespace quorl
