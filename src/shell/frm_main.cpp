/*
 * Runs the frameless menu window: turns the menu configuration into rows, sizes the window to
 * them, and sends mouse and key input to folders, launches, dialogs or closing. FRows is the
 * shared centre: BuildTree fills it from FMenuConfig, the tree view draws it, and the row handlers
 * index into it. FState carries the vault, the unlocked flag, the browser window and a waiting
 * address, shared with the lock cycle. Rows have to be built before the window is fitted, since
 * width and height come from the visible rows.
 */
#include "shell/frm_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <exception>
#include <utility>

#include "browser/qz_browserhost.h"
#include "platform/qt/input_dialogs.h"
#include "data/qz_adblock.h"
#include "data/qz_settingsfile.h"
#include "data/qz_tranco.h"
#include "platform/error_text.h"
#include "platform/qt/application.h"
#include "platform/qt/ui_thread.h"
#include "platform/qt/x11_window_states.h"
#include "shell/frm_about.h"
#include "shell/frm_menucontextmenu.h"
#include "shell/frm_settings.h"
#include "shell/qz_bookmarkimport.h"
#include "shell/qz_importdialogs.h"
#include "shell/qz_passwordimport.h"
#include "shell/qz_faviconjob.h"
#include "shell/qz_jobs.h"
#include "shell/qz_lockcycle.h"
#include "shell/qz_mainvault.h"
#include "shell/qz_menudragdrop.h"
#include "shell/qz_menuedit.h"
#include "shell/qz_menulaunch.h"
#include "shell/qz_refreshjob.h"
#include "vault/qt/qz_clipboard.h"
#include "vault/qz_vault.h"

namespace quorl {

namespace {

constexpr int kFrame = 2;  // black and white one-pixel outlines around the tree
// 24 × 60 × 60 × 1000 ms, one day; this still fits the int that QTimer takes as its interval.
constexpr int kAutoLockMs = 86'400'000;
constexpr int kWithdrawTimeout = 1000;  // ms

// Gives the usable area of the screen holding the point. A point outside every screen, as can
// happen between monitors of different heights, goes to the closest one; without any screen a 1024
// × 768 area keeps the size calculations going.
QRect WorkAreaNear(QPoint point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (screen == nullptr) {
        // Nearest monitor: the one whose area lies closest to the point.
        int best = -1;
        for (QScreen* candidate : QGuiApplication::screens()) {
            const QRect g = candidate->geometry();
            // The gap is 0 when the point lies within the screen's span on that axis. For a screen
            // spanning x 0 to 1919 and a point at x 2000, dx is 2000 - 1919 = 81; with dy 0 the
            // squared distance is 6561. Squares suffice, as the distances are merely compared.
            const int dx = std::max({g.left() - point.x(), 0, point.x() - g.right()});
            const int dy = std::max({g.top() - point.y(), 0, point.y() - g.bottom()});
            const int distance = dx * dx + dy * dy;
            if (best < 0 || distance < best) {
                best = distance;
                screen = candidate;
            }
        }
    }
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

TMainForm::TMainForm(TProgramServices AServices)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      ShowCloseError(platform::ShowUnhandledError),
      FServices(std::move(AServices)) {
    setWindowTitle(QStringLiteral("Quorl"));
    setObjectName(QStringLiteral("MainForm"));
    FState.FVault = std::make_unique<TVault>();
    FSettingsFile = SettingsFilePath();

    // The frame and the tree paint every pixel themselves.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FTree = new TMenuTreeView(this);
    FTree->SetIconCache(&FIcons);
    connect(FTree, &TMenuTreeView::RowPressed, this, &TMainForm::TreeRowPressed);
    connect(FTree, &TMenuTreeView::RowReleased, this, &TMainForm::TreeRowReleased);
    connect(FTree, &TMenuTreeView::CtrlWheel, this, &TMainForm::CtrlWheel);

    tmrDrag = new QTimer(this);
    tmrDrag->setSingleShot(true);
    tmrDrag->setInterval(500);
    connect(tmrDrag, &QTimer::timeout, this, &TMainForm::DragTimerFired);

    tmrClipboard = new QTimer(this);
    InitClipboardTimer(tmrClipboard);

    FAutoLockTimer = new QTimer(this);
    FAutoLockTimer->setInterval(kAutoLockMs);
    connect(FAutoLockTimer, &QTimer::timeout, this, [this] {
        // QTimer repeats by default, so it is stopped here: AutoLockDue comes at most once per
        // RestartAutoLockTimer.
        FAutoLockTimer->stop();
        if (FState.FUnlocked) emit AutoLockDue();
    });

    FOwnLauncher = std::make_unique<TDesktopLauncher>();
    FLauncher = FOwnLauncher.get();

    // The configuration has to exist before the steps below: ApplyFontSize reads its font size and
    // AttachContextMenu dereferences it for the editor.
    FMenuConfig = std::make_unique<TMenuConfig>(FServices.Database.get());
    FMenuConfig->LoadFromDB();
    // Any change of the trees (browser, imports, favicons) shows at once.
    FChangeHandler = FMenuConfig->AddChangeHandler([this] {
        // A hidden menu skips the work, because ShowMenuAt rebuilds the rows anyway.
        if (FMenuVisible) BuildTree();
    });
    FTree->SetRows(&FRows);
    ApplyFontSize(FMenuConfig->FontSize());
    new TMenuDragController(*this);
    AttachContextMenu(*this);
    SettingsHooks.UpdateListsNow = [this] { StartBlocklistUpdate(); };
    SettingsHooks.ImportBookmarks = [this](const std::string& path) {
        TImportDialogs ui(this);
        // The saved tree announces itself, so the menu rebuilds when it opens again.
        auto refreshBar = [this] {
            if (FState.FBrowser != nullptr) FState.FBrowser->RefreshBookmarkBar();
        };
        ImportFirefoxBookmarks(path, *FMenuConfig, refreshBar, ui);
    };
    SettingsHooks.ImportPasswords = [this](const std::string& path) {
        // Checked when the import starts, not when the hook is set: the vault is locked and
        // replaced during the window's life.
        if (!FState.FUnlocked || FState.FVault == nullptr) return;
        TImportDialogs ui(this);
        ImportPasswordsCSV(path, *FState.FVault, ui);
    };
    resize(280 + 2 * kFrame, 350 + 2 * kFrame);
    // InitVault, LockVault and closeEvent go straight through this pointer, so it must be set
    // before any of them can run.
    FLockCycle = std::make_unique<TLockCycle>(*this, FState);
    hide();
}

TMainForm::~TMainForm() {
    // The handler captures this window and touches its rows and tree, so it must be gone before
    // the members are destroyed.
    if (FMenuConfig) FMenuConfig->RemoveChangeHandler(FChangeHandler);
}

void TMainForm::SetShellLauncher(TShellLauncher* launcher) {
    FLauncher = launcher ? launcher : FOwnLauncher.get();
}

void TMainForm::SetBrowserWindow(IBrowserWindow* browser) {
    FState.FBrowser = browser;
    // An address that came before the browser window existed opens now.
    if (FState.FBrowser != nullptr && FState.FUnlocked && !FState.FPendingURL.empty())
        OpenURL(std::exchange(FState.FPendingURL, {}));
}

TMenuNode* TMainForm::NodeOfRow(int row) const {
    return row >= 0 && row < static_cast<int>(FRows.size()) ? FRows[row].Node : nullptr;
}

// Rebuilds the rows while keeping the highlight on the same node: if that node moves from row 3 to
// row 5, the highlight follows it. A highlight without a node (a fixed row or -1) keeps its index.
void TMainForm::BuildTree() {
    const TMenuNode* hot = NodeOfRow(FTree->HotRow());
    const int hotFixed = hot == nullptr ? FTree->HotRow() : -1;
    FRows = BuildMenuRows(FMenuConfig.get());
    // The old row index may now mean another row. With -1, a press under way ends in neither a
    // drag nor a click, since DragTimerFired and ClickRow both refuse negative rows.
    FDragRow = -1;
    FTree->SetDropIndicator(-1, dzNone);
    FTree->RowsChanged();
    FTree->SetHotRow(hot != nullptr ? FindRowOfNode(hot) : hotFixed);
}

void TMainForm::ExpandPathTo(const TMenuNode* node) {
    quorl::ExpandPathTo(FRows, node);
    FTree->RowsChanged();
}

void TMainForm::SaveMenuConfig() {
    FMenuConfig->SaveToDB();
}

int TMainForm::TextWidth(const QString& text, bool bold) {
    // Row texts are measured at every showing; shaping them again each time is the slow part.
    auto& cache = FTextWidths[bold ? 1 : 0];
    const auto found = cache.constFind(text);
    if (found != cache.constEnd()) return found.value();
    QFont font = FTree->MenuFont();
    font.setBold(bold);
    const int width = QFontMetrics(font).horizontalAdvance(text);
    cache.insert(text, width);
    return width;
}

// Takes the height first, because the height decides whether a scroll bar needs room. With 20
// visible rows of 30 pixels the content is 20 × 30 + 6 = 606, so a client height of 500 adds the
// bar's width. On a 1024-pixel work area the result is capped at 1024 - 4 = 1020, leaving room for
// the frame.
int TMainForm::MenuClientWidth(int clientHeight, const QRect& area) {
    int width = MenuWidth(FRows, FTree->FontHeight(),
                          [this](const QString& text, bool bold) { return TextWidth(text, bold); });
    // A cut-off tree scrolls; its bar must not cover the text.
    const int content = static_cast<int>(FTree->Visible().size()) * RowHeight(FTree->FontHeight()) + 6;
    if (content > clientHeight) width += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Never wider than the work area: a longer row is elided where it is drawn.
    return std::max(1, std::min(width, area.width() - 2 * kFrame));
}

// Changes the width alone; height and top-left corner stay, unlike FitToWorkArea, which sets all
// of them.
void TMainForm::AutoSizeWidth() {
    resize(MenuClientWidth(height() - 2 * kFrame, WorkAreaNear(pos())) + 2 * kFrame, height());
}

void TMainForm::FitToWorkArea(QPoint at) {
    const QRect area = WorkAreaNear(at);
    const int clientHeight = MenuHeight(static_cast<int>(FTree->Visible().size()), FTree->FontHeight(), area);
    const QSize outer(MenuClientWidth(clientHeight, area) + 2 * kFrame, clientHeight + 2 * kFrame);
    // The corner is chosen after the outer size is known, as keeping the window inside the area
    // depends on both.
    setGeometry(QRect(PlaceInWorkArea(at, outer, area), outer));
}

void TMainForm::ShowMenuAt(int ALeft, int ATop) {
    RestartAutoLockTimer();
    // Must come before BuildTree, which would otherwise carry the highlight of the previous
    // showing over to the new rows.
    FTree->SetHotRow(-1);  // only the mouse or a key highlights a row
    BuildTree();
    FitToWorkArea(QPoint(ALeft, ATop));
    // Activation can change back and forth while the window is being mapped. Until this flag
    // drops, changeEvent ignores such changes; without it the menu could hide itself while
    // opening.
    FShowingMenu = true;
    FMenuVisible = true;
    show();
    raise();
    activateWindow();
    FTree->setFocus();
    FShowingMenu = false;
}

void TMainForm::ShowMenuAtCursor() {
    const QPoint at = QCursor::pos();
    ShowMenuAt(at.x(), at.y());
}

void TMainForm::HideMenu() {
    // Cleared before hide(), so that the loss of activation caused by hiding does not make
    // changeEvent call HideMenu again.
    FMenuVisible = false;
    hide();
}

// Also serves as the general refit: ToggleFolder calls it with the unchanged size. A visible menu
// gets a new height, width and place, while a hidden one gets just a new width, since ShowMenuAt
// fits it again.
void TMainForm::ApplyFontSize(int points) {
    FTree->SetFontSize(ClampFontSize(points));
    FTextWidths[0].clear();
    FTextWidths[1].clear();
    if (FMenuVisible) {
        QPoint at = pos();
        if (LauncherGeometry)
            if (const auto launcher = LauncherGeometry())
                at = QPoint(launcher->left(), launcher->top() + launcher->height());
        FitToWorkArea(at);
    } else {
        AutoSizeWidth();
    }
    FTree->viewport()->update();
}

void TMainForm::SaveFontSize() {
    // Reads the size back from the tree, so the clamped value is stored rather than the one asked
    // for. ApplyFontSize therefore has to run first.
    FMenuConfig->SetFontSize(FTree->FontSize());
    FMenuConfig->SaveToDBAutomatically();
}

void TMainForm::CtrlWheel(int delta) {
    // No value means the wheel step leads to no new size; then nothing is refitted or saved.
    if (const auto next = WheelFontSize(FTree->FontSize(), delta)) {
        ApplyFontSize(*next);
        SaveFontSize();
    }
}

void TMainForm::RestartAutoLockTimer() {
    FAutoLockTimer->stop();
    FAutoLockTimer->start();
}

void TMainForm::InitVault(std::unique_ptr<TVault> AVault) {
    FLockCycle->InitVault(std::move(AVault));
}

void TMainForm::LockVault() {
    FLockCycle->LockVault();
}

void TMainForm::StartBlocklistUpdate() {
    if (!FServices.Blocker || !FServices.Tranco) return;
    StartListRefresh(AppJobs(), {FServices.Blocker, FServices.Tranco});
}

void TMainForm::FetchMissingFavicons() {
    if (!FMenuConfig) return;
    std::vector<TFaviconWork> work = CollectBookmarksWithoutIcon(*FMenuConfig->BookmarkRoot());
    if (work.empty()) return;
    // The results arrive queued on this thread; the window may be gone by then.
    QPointer<TMainForm> self(this);
    StartFaviconFetch(AppJobs(), std::move(work), platform::RunOnUIThread,
                      [self](const std::vector<TFaviconResult>& results) {
                          // When the results change nothing in the tree, both the save and the
                          // bookmark bar refresh are skipped.
                          if (!self || !self->FMenuConfig || !ApplyFavicons(*self->FMenuConfig, results))
                              return;
                          self->FMenuConfig->SaveToDBAutomatically();
                          if (self->FState.FBrowser != nullptr) self->FState.FBrowser->RefreshBookmarkBar();
                      });
}

void TMainForm::OpenURL(const std::string& URL) {
    if (FState.FUnlocked && FState.FBrowser != nullptr) {
        FState.FBrowser->Navigate(URL);
        FState.FBrowser->ShowAndResume();
    } else {
        // One address is kept: a second one arriving while locked replaces the first.
        FState.FPendingURL = URL;
    }
}

void TMainForm::AddLinkToMenu(const std::string& APath) {
    if (!FState.FUnlocked) return;
    // A path that does not exist is no directory to QFileInfo, so it is added as a document.
    const bool folder = QFileInfo(QString::fromStdString(APath)).isDir();
    TMenuNode* node = FMenuConfig->CreateNewNode(nullptr, folder ? mitDirectory : mitFile);
    node->SetName(DocumentName(APath));  // named as "Document toevoegen" names a file
    node->SetPath(APath);
    if (folder) node->SetOpenMode("explorer");
    FMenuConfig->SaveToDB();
    BuildTree();
}

void TMainForm::LookupCredentials(const std::string& ADomain, TSecretString& AUsername,
                                  TSecretString& APassword) const {
    // OpenVault gives nullptr while locked, so the locked placeholder is not handed to the
    // helpers; the other credential methods pass the vault in the same way.
    LookupVaultCredentials(OpenVault(), ADomain, AUsername, APassword);
}

std::vector<TCredentialMatch> TMainForm::LookupAllCredentials(const std::string& ADomain) const {
    return LookupAllVaultCredentials(OpenVault(), ADomain);
}

void TMainForm::SaveNewCredential(const std::string& AName, const std::string& AURL,
                                  const std::string& AUsername, const std::string& APassword,
                                  const std::string& AUserField) {
    QPointer<TMainForm> self(this);
    // Passes a way to get the vault instead of a pointer. The entry dialog can stay open while the
    // vault is locked or the window goes away, and a later call then yields nullptr rather than a
    // stale vault.
    SaveNewVaultCredential([self] { return self ? self->OpenVault() : nullptr; }, this, AName, AURL,
                           AUsername, APassword, AUserField);
}

void TMainForm::DeleteCredential(int32_t AIndex) {
    DeleteVaultCredential(OpenVault(), AIndex);
}

void TMainForm::UpdateCredentialField(const std::string& ADomain, const std::string& AUsername,
                                      const std::string& AUserField) {
    UpdateVaultCredentialField(OpenVault(), ADomain, AUsername, AUserField);
}

void TMainForm::ShowAbout() {
    CancelWindowModalDialogs();  // a page's box waiting under the about box would stack with it
    ShowAboutBox(this, FTree->FontSize());
}

void TMainForm::ShowSettings() {
    CancelWindowModalDialogs();
    // Runs ahead of the unlocked check, so the menu closes even when no dialog follows.
    HideMenu();
    if (!FState.FUnlocked || FState.FVault == nullptr) return;
    RunSettingsDialog(this, *FState.FVault, FTree->FontSize(), FServices, SettingsHooks);
}

// A left press does not act yet: it notes the row and starts the 500 ms timer. A release before
// the timeout becomes a click in TreeRowReleased, and a timeout with the button still down becomes
// a drag in DragTimerFired. Right presses are passed on at once, including those on empty space
// with row -1.
void TMainForm::TreeRowPressed(int row, Qt::MouseButton button, QPoint globalPos) {
    if (button == Qt::RightButton) {
        emit ContextMenuRequested(row, globalPos);
        return;
    }
    if (button != Qt::LeftButton || row < 0) return;
    FTree->SetHotRow(row);
    FDragRow = row;
    tmrDrag->start();
}

void TMainForm::TreeRowReleased(int /*row*/, Qt::MouseButton button) {
    // An inactive timer means the row was held for the full 500 ms, so ending a hold or drag does
    // not also launch the item.
    if (button != Qt::LeftButton || !tmrDrag->isActive()) return;
    // Released within 500 ms of the press: a click on the pressed row.
    tmrDrag->stop();
    // The pressed row counts, not the one under the pointer: pressing row 3 and releasing quickly
    // over row 4 clicks row 3.
    const int row = FDragRow;
    FDragRow = -1;
    ClickRow(row);
}

void TMainForm::DragTimerFired() {
    // Asks for the real button state, as the button may have come up without the tree reporting a
    // release.
    if (FDragRow >= 0 && (QGuiApplication::mouseButtons() & Qt::LeftButton))
        emit StartDragRequested(FDragRow);
}

// Without a value the folder flips; with one it goes to that state. Right on an already open
// folder thus returns early, with no save and no refit.
void TMainForm::ToggleFolder(int row, std::optional<bool> open) {
    TMenuRow& r = FRows.at(row);
    const bool next = open.value_or(!r.Expanded);
    if (next == r.Expanded) return;
    r.Expanded = next;
    r.Node->SetExpanded(next);
    // The tree must recount its visible rows before the refit below, which takes the menu's height
    // from that count.
    FTree->RowsChanged();
    FMenuConfig->SaveToDBAutomatically();
    ApplyFontSize(FTree->FontSize());
}

// Does what a row stands for, for both the mouse and the keyboard. Indexes out of range, such as
// -1 with no row highlighted, are ignored. Fixed rows have no node and are told apart by their
// text; the separator matches none of the texts and does nothing.
void TMainForm::ClickRow(int row) {
    if (row < 0 || row >= static_cast<int>(FRows.size())) return;
    const TMenuRow& r = FRows[row];
    if (r.IsFixed()) {
        if (r.Text == kRowSettings)
            ShowSettings();
        else if (r.Text == kRowAbout)
            ShowAbout();
        else if (r.Text == kRowExit)
            close();
        return;
    }
    switch (r.Node->ItemType()) {
        case mitFolder:
            ToggleFolder(row);
            break;
        case mitApp:
        case mitFile:
        case mitDirectory: {
            // The row list is rebuilt by the next showing; keep the node itself.
            const TMenuNode* node = r.Node;
            // The menu goes away before the launch, so it does not stay on top of what opens.
            HideMenu();
            LaunchMenuItem(*node, *FLauncher, FState.FBrowser);
            break;
        }
        default:
            break;
    }
}

void TMainForm::UpdateTreeItemText(int row) {
    TMenuNode* node = NodeOfRow(row);
    if (node == nullptr) return;
    FRows[row].Text = MenuRowText(*node);
    AutoSizeWidth();
    FTree->viewport()->update(FTree->RowRect(row));
}

void TMainForm::MoveCurrent(int key) {
    const auto& visible = FTree->Visible();
    const int current =
        static_cast<int>(std::find(visible.begin(), visible.end(), FTree->HotRow()) - visible.begin());
    // If the highlighted row is absent from the visible list, find() returns its end; -1 then
    // tells MoveCurrentForKey that there is no current row. Positions here count visible rows, and
    // visible[*next] turns the result back into an index of FRows.
    const int pos = current < static_cast<int>(visible.size()) ? current : -1;
    const auto next = MoveCurrentForKey(key, pos, static_cast<int>(visible.size()), FTree->PageRows());
    if (!next) return;
    FTree->SetHotRow(visible[*next]);
    FTree->EnsureRowVisible(visible[*next]);
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    const int hot = FTree->HotRow();
    const TMenuNode* node = NodeOfRow(hot);
    switch (event->key()) {
        case Qt::Key_Escape:
            HideMenu();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            ClickRow(hot);
            break;
        case Qt::Key_Right:
            if (node != nullptr && node->ItemType() == mitFolder) ToggleFolder(hot, true);
            break;
        case Qt::Key_Left:
            // Left works in two steps: an open folder closes first, and a second press, or a press
            // on any other row, moves the highlight to the parent row. Top-level rows have no
            // parent and stay put.
            if (node != nullptr && node->ItemType() == mitFolder && FRows[hot].Expanded)
                ToggleFolder(hot, false);
            else if (hot >= 0 && FRows[hot].Parent >= 0)
                FTree->SetHotRow(FRows[hot].Parent);
            break;
        default:
            // A trial call on a list of one row, used just to learn whether the key is a movement
            // key; MoveCurrent then works out the real target.
            if (MoveCurrentForKey(event->key(), 0, 1, 1)) {
                MoveCurrent(event->key());
                break;
            }
            QWidget::keyPressEvent(event);
            // Leaves without accept(), because the base class ignores unhandled keys so that they
            // can travel on.
            return;
    }
    event->accept();
}

void TMainForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Hides the menu when the user turns to another window. Activation changes during ShowMenuAt,
    // or before FInitialized is set, do not count.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && FMenuVisible &&
        FState.FInitialized && !FShowingMenu)
        HideMenu();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The program ends: a page's box is answered before the browser window closes under it.
    CancelWindowModalDialogs();
    try {
        FLockCycle->FormCloseQuery();
    } catch (const std::exception& e) {
        // The save failed: the window stays open with its vault, and the user is told.
        event->ignore();
        ShowCloseError(QString::fromStdString(platform::DescribeError(e)));
        return;
    }
    // Reached after FormCloseQuery has succeeded; a failed save returns above with the menu still
    // marked as it was, and Closed is not emitted.
    FMenuVisible = false;
    event->accept();
    emit Closed();
}

// Like the launcher square, the open menu has no taskbar button and stays out of the pager. X11 keeps
// no such state for a hidden window: it is asked for before each mapping, once the window manager has
// let go of the last one.
void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Goes on after at most kWithdrawTimeout whether or not the wait succeeded, so a slow window
    // manager delays the menu but does not block it.
    platform::WaitUntilWithdrawn(windowHandle(), kWithdrawTimeout);
    platform::SetSkipTaskbar(windowHandle(), true);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Leaves the two outline pixels free on every side: a 284 × 354 window gives a 280 × 350 tree.
    // Without this inset the tree would cover what paintEvent draws.
    FTree->setGeometry(rect().adjusted(kFrame, kFrame, -kFrame, -kFrame));
}

void TMainForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    // A one-pixel pen makes drawRect cover one pixel more than the rectangle's width and height.
    // The -1 keeps the right and bottom lines inside the window, and the white outline lies one
    // pixel further in.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(Qt::white);
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

}  // namespace quorl
