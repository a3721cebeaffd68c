#include "shell/qz_importdialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

namespace quorl {

void TImportDialogs::ShowMessage(TImportIcon icon, const std::string& caption, const std::string& text) {
    QMessageBox::Icon boxIcon = QMessageBox::Information;
    if (icon == TImportIcon::Warning) boxIcon = QMessageBox::Warning;
    if (icon == TImportIcon::Error) boxIcon = QMessageBox::Critical;
    // Qt breaks lines at LF; a CR would show as a stray glyph.
    QMessageBox box(boxIcon, QString::fromStdString(caption),
                    QString::fromStdString(text).replace("\r\n", "\n"), QMessageBox::Ok, FParent);
    box.setTextFormat(Qt::PlainText);  // the counts keep their indent; a file name is never markup
    box.exec();
}

std::string TImportDialogs::ChooseFile(const std::string& title, const std::string& filter) {
    const QString file = QFileDialog::getOpenFileName(FParent, QString::fromStdString(title), QString(),
                                                      QString::fromStdString(filter));
    return QFile::encodeName(file).toStdString();  // the file system's own bytes
}

}  // namespace quorl
