#include "platform/qt/dutch_ui.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>
#include <QTreeView>
#include <algorithm>

namespace quorl::platform {

namespace {

constexpr int kFileDialogWidth = 860;  // room for the Dutch column names and whole sizes and dates

QLocale DutchLocale() {
    return QLocale(QLocale::Dutch, QLocale::Netherlands);
}

// The few texts of Qt's file dialogs that Qt's own Dutch catalogue lacks (its file types).
class TMissingDutchTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* AContext, const char* ASourceText, const char* /*ADisambiguation*/,
                      int /*AN*/) const override {
        if (AContext == nullptr || ASourceText == nullptr ||
            qstrcmp(AContext, "QAbstractFileIconProvider") != 0)
            return QString();
        static const struct {
            const char* Source;
            const char* Dutch;
        } kTexts[] = {
            {"Folder", "Map"}, {"Drive", "Station"}, {"Shortcut", "Snelkoppeling"}, {"Unknown", "Onbekend"}};
        for (const auto& text : kTexts)
            if (qstrcmp(ASourceText, text.Source) == 0) return QString::fromUtf8(text.Dutch);
        return QString();
    }
};

// The file model formats sizes and dates in the environment's locale; the program speaks Dutch
// whatever the environment says, so the dialogs' Size and Date columns are formatted here.
class TDutchFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& AIndex, int ARole) const override {
        if (ARole == Qt::DisplayRole && (AIndex.column() == kSizeColumn || AIndex.column() == kDateColumn))
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QModelIndex source = mapToSource(AIndex);
                const QFileInfo info = files->fileInfo(source);
                if (AIndex.column() == kDateColumn)
                    return DutchLocale().toString(files->lastModified(source),
                                                  QStringLiteral("d MMM yyyy HH:mm"));
                if (info.isFile())
                    return DutchLocale().formattedDataSize(info.size(), 1,
                                                           QLocale::DataSizeTraditionalFormat);
            }
        return QIdentityProxyModel::data(AIndex, ARole);
    }

private:
    static constexpr int kSizeColumn = 1;  // QFileSystemModel's columns
    static constexpr int kDateColumn = 3;
};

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
        // Before the columns are fitted: a new model gives the view a new header.
        if (dialog->proxyModel() == nullptr) dialog->setProxyModel(new TDutchFileColumns(dialog));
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
    // Installed last, so it is asked first; it answers only what Qt's catalogue lacks.
    QCoreApplication::installTranslator(new TMissingDutchTexts(app));
    app->installEventFilter(new TFileDialogFitter(app));
}

}  // namespace quorl::platform
