/*
 * Gathers the installed applications, shows them in a fixed-size dialog with a filter box, and
 * turns the picked row into a name and a path. PickInstalledApp drives it: a wait window stands
 * while the source runs, then the form runs modally over the gathered list. Each row carries its
 * index into FApps, which stays unchanged once the form is built, so filtering can rebuild the
 * rows at will and a selection still leads back to its entry. The choice is read while the form
 * still exists, because the entry lives in it.
 */
#include "shell/frm_apppicker.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/qt/input_dialogs.h"
#include "platform/desktop_apps.h"
#include "platform/text.h"
#include "shell/qz_menupaint.h"

namespace quorl {

namespace {

// A leading slash marks a file path, anything else is looked up in the icon theme. The existence
// check is needed because an icon made from a missing file need not count as null, and
// FilterAppList puts in its blank icon only for null ones.
QIcon IconOf(const std::string& AIcon) {
    if (AIcon.empty()) return {};
    const QString name = QString::fromStdString(AIcon);
    if (name.startsWith(QLatin1Char('/'))) return QFileInfo::exists(name) ? QIcon(name) : QIcon();
    return QIcon::fromTheme(name);
}

// By name without regard to ASCII case; equal names by id, so the order never depends on the disk.
bool LessByName(const TAppInfo& a, const TAppInfo& b) {
    // "Gimp" and "gimp" both fold to "gimp", so their ids decide. Without that, std::sort could
    // leave equal names in either order.
    const std::string x = platform::LowerAsciiCopy(a.Name), y = platform::LowerAsciiCopy(b.Name);
    return x != y ? x < y : a.AppID < b.AppID;
}

// Sizes are given at 96 dots per inch and scaled to the screen's.
int Scaled(int AValue) {
    // At 120 dots per inch 24 becomes 30; without a screen the value stays as it is.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return static_cast<int>(std::lround(AValue * dpi / 96.0));
}

// Uses the current width and height, so the size must be final before the call.
void CentreOnScreen(QWidget& AWidget) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        AWidget.move(screen->availableGeometry().center() -
                     QPoint(AWidget.width() / 2, AWidget.height() / 2));
}

// Shown while the list is gathered: dark, slightly see-through, above other windows.
std::unique_ptr<QWidget> ShowWaitWindow() {
    auto wait =
        std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    wait->setObjectName(QStringLiteral("WaitWindow"));
    wait->setAttribute(Qt::WA_ShowWithoutActivating);
    wait->setAutoFillBackground(true);
    QPalette pal = wait->palette();
    pal.setColor(QPalette::Window, QColor(64, 64, 64));
    pal.setColor(QPalette::WindowText, Qt::white);
    wait->setPalette(pal);
    wait->setWindowOpacity(230.0 / 255.0);

    // At 96 dots per inch the text starts at 12 + 24 + 10 = 46 and the window is 2 * 10 + 24 = 44
    // high.
    const int s = Scaled(24), left = Scaled(12), top = Scaled(10);
    auto* image = new QLabel(wait.get());
    image->setPixmap(QuorlAppIcon().pixmap(s, s));
    image->setGeometry(left, top, s, s);
    auto* text =
        new QLabel(QStringLiteral("Informatie aan het verzamelen voor Toevoegen programma."), wait.get());
    QFont font = text->font();
    font.setPointSize(11);
    text->setFont(font);
    // Measured only after the font is set, since the window's width and the vertical centring
    // follow from this size.
    text->adjustSize();
    const int textLeft = left + s + Scaled(10);
    text->move(textLeft, top + (s - text->height()) / 2);
    wait->resize(textLeft + text->width() + Scaled(16), 2 * top + s);
    CentreOnScreen(*wait);
    wait->show();
    // The caller goes straight on to gather the list without an event loop, so the window has to
    // be painted here. User input is left in the queue meanwhile.
    wait->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return wait;
}

}  // namespace

std::vector<TAppInfo> EnumInstalledApps() {
    std::vector<TAppInfo> apps;
    for (auto& app : platform::ListDesktopApplications())
        apps.push_back({std::move(app.Name), std::move(app.ID), IconOf(app.Icon)});
    std::sort(apps.begin(), apps.end(), LessByName);
    return apps;
}

// "C:\" passes and "C:" is too short; the first character itself is not checked.
bool IsDrivePath(const std::string& AText) {
    return AText.size() >= 3 && AText[1] == ':' && AText[2] == '\\';
}

TAppPickerForm::TAppPickerForm(std::vector<TAppInfo> AApps, QWidget* AParent)
    : QDialog(AParent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FApps(std::move(AApps)) {
    setWindowTitle(QStringLiteral("Programma toevoegen"));
    QFont f = font();
    f.setPointSize(9);
    setFont(f);
    setFixedSize(420, 500);
    // With 420 by 500 the list runs from 36 to 456 and the buttons from 464 to 492.
    const int w = width(), h = height();

    edtFilter = new QLineEdit(this);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setGeometry(8, 8, w - 16, edtFilter->sizeHint().height());
    edtFilter->setPlaceholderText(QStringLiteral("Zoeken..."));
    connect(edtFilter, &QLineEdit::textChanged, this, &TAppPickerForm::edtFilterChange);

    ListView = new QListWidget(this);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setGeometry(8, 36, w - 16, h - 80);
    ListView->setIconSize(QSize(16, 16));
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(ListView, &QListWidget::itemDoubleClicked, this, [this] {
        if (SelectedIndex() >= 0) accept();
    });

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(w - 176, h - 36, 80, 28);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    btnCancel = new QPushButton(QStringLiteral("Annuleren"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(w - 88, h - 36, 80, 28);
    // Keeps Enter with OK even when the focus is on this button.
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    CentreOnScreen(*this);
    // Comes last because it reads the filter box and fills the list, which must both exist.
    FilterAppList();
}

void TAppPickerForm::edtFilterChange() {
    FilterAppList();
}

// Rebuilds all rows from FApps, in its order. Clearing also drops the selection, so after typing
// SelectedIndex gives -1 until a row is selected again.
void TAppPickerForm::FilterAppList() {
    const QString filter = edtFilter->text();
    // A transparent icon of the list's icon size keeps names without an icon aligned with the
    // others.
    QPixmap empty(16, 16);
    empty.fill(Qt::transparent);
    const QIcon emptyIcon(empty);
    ListView->setUpdatesEnabled(false);
    ListView->clear();
    for (std::size_t i = 0; i < FApps.size(); ++i) {
        const QString name = QString::fromStdString(FApps[i].Name);
        if (!filter.isEmpty() && !name.contains(filter, Qt::CaseInsensitive)) continue;
        // Passing the list as parent appends the row and hands over its ownership.
        auto* row = new QListWidgetItem(FApps[i].Icon.isNull() ? emptyIcon : FApps[i].Icon, name, ListView);
        // The index in FApps, not the row number: if the filter leaves entries 3 and 7, the second
        // row holds 7.
        row->setData(Qt::UserRole, static_cast<int>(i));
    }
    ListView->setUpdatesEnabled(true);
}

int TAppPickerForm::SelectedIndex() const {
    const auto rows = ListView->selectedItems();
    return rows.isEmpty() ? -1 : rows.front()->data(Qt::UserRole).toInt();
}

// Both results are emptied first, so each return of false leaves them empty.
bool PickInstalledApp(std::string& AName, std::string& APath, const TAppsSource& ASource) {
    AName.clear();
    APath.clear();
    std::vector<TAppInfo> apps;
    {
        // The inner block ends the wait window's life before the picker opens, also when the
        // source throws.
        auto wait = ShowWaitWindow();
        try {
            apps = ASource();
        } catch (const std::exception&) {
            apps.clear();  // an unreadable list counts as an empty one
        }
    }
    if (apps.empty()) return false;

    TAppPickerForm form(std::move(apps));
    if (RunModalDialog(form) != QDialog::Accepted) return false;
    const int index = form.SelectedIndex();
    // OK can be pressed with no row selected; that counts as no choice.
    if (index < 0) return false;
    const TAppInfo& app = form.Apps().at(static_cast<std::size_t>(index));
    AName = app.Name;
    // An id such as "C:\Tools\a.exe" is kept as it is, while "editor.desktop" becomes
    // "shell:AppsFolder\editor.desktop".
    APath = IsDrivePath(app.AppID) ? app.AppID : "shell:AppsFolder\\" + app.AppID;
    return true;
}

}  // namespace quorl
