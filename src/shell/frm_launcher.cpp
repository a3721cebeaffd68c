#include "shell/frm_launcher.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QWheelEvent>

#include "browser/qz_browserhost.h"
#include "data/qz_settingsfile.h"
#include "platform/paths.h"
#include "platform/qt/x11_window_states.h"
#include "shell/frm_main.h"
#include "shell/qz_launcherlayout.h"
#include "shell/qz_menupaint.h"

namespace quorl {

namespace {

// A tool window: no taskbar button, not in the task switcher, never focused by a click.
constexpr Qt::WindowFlags kFloatingFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
// On the taskbar: an ordinary top-level window with a button of its own.
constexpr Qt::WindowFlags kTaskbarFlags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
constexpr int kReassertOnTopDelay = 100;  // ms
constexpr int kWithdrawTimeout = 1000;    // ms

std::vector<QRect> WorkAreas() {
    std::vector<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
    return areas;
}

}  // namespace

TLauncherForm::TLauncherForm(QWidget* parent)
    : QWidget(parent, kFloatingFlags),
      RunPopup([](QMenu& menu, QPoint globalPos) { return menu.exec(globalPos); }) {
    setWindowTitle(QStringLiteral("Quorl Launcher"));
    setObjectName(QStringLiteral("LauncherForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    const std::string ico = platform::JoinPath(platform::ProgramFolder(), "quorl.ico");
    if (QFileInfo::exists(QString::fromStdString(ico))) FQuorlIcon = QIcon(QString::fromStdString(ico));
    if (FQuorlIcon.isNull() || FQuorlIcon.availableSizes().isEmpty()) FQuorlIcon = QuorlAppIcon();
    setWindowIcon(FQuorlIcon);

    FPopup = new QMenu(this);
    actMinimize = FPopup->addAction(QStringLiteral("Minimaliseer naar taakbalk"));
    FPopup->addSeparator();
    actSettings = FPopup->addAction(QStringLiteral("Instellingen..."));
    actAbout = FPopup->addAction(QStringLiteral("Over Quorl..."));

    ApplySquircleRegion();
    LoadPosition();
}

TLauncherForm::~TLauncherForm() = default;

TMainForm* TLauncherForm::StartMenu() const {
    return FMenu.data();
}

// --- Size and place ---------------------------------------------------------------------------------

void TLauncherForm::ApplySquircleRegion() {
    setMask(QRegion(LauncherOutline(FLauncherSize), Qt::WindingFill));
}

void TLauncherForm::ApplySize() {
    setFixedSize(FLauncherSize, FLauncherSize);
    ApplySquircleRegion();
    update();
}

void TLauncherForm::LoadPosition() {
    const TLauncherPlacement placement = ReadLauncherPlacement();
    FLauncherSize = placement.Size;
    move(placement.Left, placement.Top);
    ApplySize();
    EnsureOnScreen();
}

void TLauncherForm::SavePosition() {
    WriteLauncherPlacement({pos().x(), pos().y(), FLauncherSize});
}

void TLauncherForm::EnsureOnScreen() {
    move(quorl::EnsureOnScreen(pos(), FLauncherSize, WorkAreas()));
}

// --- Taskbar ----------------------------------------------------------------------------------------

bool TLauncherForm::IsMinimizedToTaskbar() const {
    return isMinimized();
}

void TLauncherForm::RestoreFromTaskbar() {
    RestoreToolWindow();
}

void TLauncherForm::MinimizeToTaskbar() {
    FDragging = false;
    if (!FOnTaskbar) {
        FSavedLeft = pos().x();
        FSavedTop = pos().y();
    }
    FRestoring = true;
    Withdraw();
    setWindowFlags(kTaskbarFlags);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    FOnTaskbar = true;
    showMinimized();
    FRestoring = false;
}

void TLauncherForm::RestoreToolWindow() {
    FDragging = false;
    FRestoring = true;
    Withdraw();
    setWindowFlags(kFloatingFlags);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowState(Qt::WindowNoState);
    FOnTaskbar = false;
    move(FSavedLeft, FSavedTop);
    // When the window manager ended the minimized state (a taskbar button), Qt already counts the
    // window as restored and keeps its iconic start hint: mapped with it, the square would stay iconic.
    platform::ClearIconicState(windowHandle());
    show();
    ApplySquircleRegion();
    FRestoring = false;
    // A window manager can drop the states of a window that comes back from the taskbar (openbox
    // does); asked once more after the mapping, the square stays above the browser window and off the
    // taskbar.
    QTimer::singleShot(kReassertOnTopDelay, this, [this] {
        QWindow* window = windowHandle();
        if (window == nullptr || FOnTaskbar || !isVisible()) return;
        window->setFlags(window->flags() & ~Qt::WindowStaysOnTopHint);
        window->setFlags(window->flags() | Qt::WindowStaysOnTopHint);
        platform::SetSkipTaskbar(window, true);
    });
}

// Unmaps the window and lets the window manager finish with it, so that the states written for the
// next mapping are the ones it reads.
void TLauncherForm::Withdraw() {
    hide();
    platform::WaitUntilWithdrawn(windowHandle(), kWithdrawTimeout);
}

// Qt's tool window flag gives no taskbar-skipping state on X11: while it floats the square asks for
// it itself, before each mapping.
void TLauncherForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    platform::SetSkipTaskbar(windowHandle(), !FOnTaskbar);
}

void TLauncherForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A click on the taskbar button un-minimizes the window: it floats again.
    if (event->type() == QEvent::WindowStateChange && FOnTaskbar && !FRestoring && !isMinimized())
        RestoreToolWindow();
}

// --- Drawing ----------------------------------------------------------------------------------------

void TLauncherForm::paintEvent(QPaintEvent*) {
    const int S = FLauncherSize;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(LauncherOutline(S), Qt::WindingFill);

    FQuorlIcon.paint(&painter, LauncherIconRect(S));

    painter.setBrush(Qt::black);
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    painter.drawPolygon(BrowserArrow(S));
    painter.drawPolygon(MenuArrow(S));
}

// --- Mouse ------------------------------------------------------------------------------------------

void TLauncherForm::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        ShowPopup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    switch (LauncherHitTest(at.x(), at.y(), FLauncherSize)) {
        case lzMenu:
            MenuStripClick();
            break;
        case lzBrowser:
            BrowserStripClick();
            break;
        case lzBody:
            FDragging = true;
            FDragStart = at;
            break;
        default:
            break;
    }
}

void TLauncherForm::MenuStripClick() {
    TMainForm* menu = StartMenu();
    if (menu == nullptr) return;
    if (menu->IsMenuVisible()) {
        menu->HideMenu();
        return;
    }
    if (FBrowser != nullptr && FBrowser->IsBrowserVisible()) FBrowser->HideWithPause();
    const QRect outer = frameGeometry();
    menu->ShowMenuAt(outer.left(), outer.top() + outer.height());
}

void TLauncherForm::BrowserStripClick() {
    if (FBrowser == nullptr) return;
    if (FBrowser->IsBrowserVisible()) {
        FBrowser->HideWithPause();
        return;
    }
    if (TMainForm* menu = StartMenu(); menu != nullptr && menu->IsMenuVisible()) menu->HideMenu();
    FBrowser->ShowAndResume();
}

void TLauncherForm::mouseMoveEvent(QMouseEvent* event) {
    if (!FDragging) return;
    move(pos() + (event->position().toPoint() - FDragStart));
}

void TLauncherForm::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !FDragging) return;
    FDragging = false;
    EnsureOnScreen();
    SavePosition();
}

void TLauncherForm::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && LauncherHitTest(at.x(), at.y(), FLauncherSize) == lzBody)
        MinimizeToTaskbar();
}

void TLauncherForm::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    event->accept();
    const auto next = WheelLauncherSize(FLauncherSize, event->angleDelta().y());
    if (!next) return;
    const QPoint topLeft = ResizeAroundCentre(pos(), FLauncherSize, *next);
    FLauncherSize = *next;
    move(topLeft);
    ApplySize();
    SavePosition();
}

void TLauncherForm::ShowPopup(QPoint globalPos) {
    QPointer<TLauncherForm> self(this);
    QAction* chosen = RunPopup(*FPopup, globalPos);
    // The menu ran its own loop: this window or the start menu may be gone by now.
    if (!self || chosen == nullptr) return;
    if (chosen == actMinimize) {
        MinimizeToTaskbar();
    } else if (chosen == actSettings) {
        if (TMainForm* menu = StartMenu()) menu->ShowSettings();
    } else if (chosen == actAbout) {
        if (TMainForm* menu = StartMenu()) menu->ShowAbout();
    }
}

}  // namespace quorl
