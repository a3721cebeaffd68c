#include "platform/qt/dutch_ui.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>
#include <QTreeView>
#include <algorithm>

namespace quorl::platform {

namespace {

constexpr int kFileDialogWidth = 860;  // room for the Dutch column names and whole sizes and dates

// Qt's own file dialog gives its columns fixed widths that cut the Dutch headers, sizes and dates:
// the name column takes what the others leave, and the dialog is made wide enough for them.
class TFileDialogFitter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched)) Fit(dialog);
        return false;
    }

private:
    static void Fit(QFileDialog* dialog) {
        if (dialog->property("quorlFitted").toBool()) return;
        dialog->setProperty("quorlFitted", true);
        if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
            QHeaderView* header = view->header();
            header->setStretchLastSection(false);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
            for (int column = 1; column < header->count(); ++column)
                header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
        const QScreen* screen = dialog->screen();
        const int room = screen ? screen->availableGeometry().width() - 40 : kFileDialogWidth;
        // Before the dialog's own show handling, which then places it at its new size.
        const int width = std::min(std::max(dialog->width(), kFileDialogWidth), room);
        if (width > dialog->width()) dialog->resize(width, dialog->height());
    }
};

}  // namespace

void UseDutchUserInterface() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || app->property("quorlDutch").toBool()) return;
    app->setProperty("quorlDutch", true);
    const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
    QLocale::setDefault(dutch);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalog : {"qtbase", "qtwebengine"}) {
        auto* translator = new QTranslator(app);
        if (translator->load(dutch, QString::fromLatin1(catalog), QStringLiteral("_"), folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
    app->installEventFilter(new TFileDialogFitter(app));
}

}  // namespace quorl::platform
