// A bare host window with a bookmark bar over a test tree, and the mouse, wheel and row helpers the bar
// and drop-down tests share (offscreen).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "browser/bookmark_answers.h"
#include "browser/bookmark_fixture.h"
#include "browser/frm_bookmarkbar.h"
#include "browser/frm_bookmarkdropdown.h"
#include "browser/frm_bookmarkbar_access.h"
#include "browser/frm_bookmarkdropdown_access.h"

namespace quorl::test {

// Drives a bookmark bar and its drop-down without a real mouse: the helpers build Qt events and
// send them straight to a widget, and Captions and Rows turn what is shown into text to compare.
// THost puts the bar in a window, wires its dialogs to queued answers and records its signals. A
// drop-down test first calls OpenFolder, because Viewport, RowPos and the row clicks all work on
// the drop-down the bar holds at that moment.
inline void Mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The held buttons are the state after the event, so a release reports none. A move with
    // LeftButton carries button NoButton and buttons LeftButton, which is how Qt describes a drag.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  mods);
    // sendEvent delivers before it returns, so the event can live on the stack and its effects can
    // be checked right after the call.
    QApplication::sendEvent(w, &e);
}

// Waits, then runs the timers that came due (qWait may return just before a late one fires).
inline void Pause(int ms) {
    QTest::qWait(ms);
    QApplication::processEvents();
}

inline void Click(QWidget* w, QPoint pos = {6, 6}, Qt::MouseButton button = Qt::LeftButton) {
    Mouse(w, QEvent::MouseButtonPress, pos, button);
    Mouse(w, QEvent::MouseButtonRelease, pos, button);
}

// The delta is passed as the vertical angle in eighths of a degree, so 120 is one notch of a
// common wheel; the pixel delta stays null.
inline void Wheel(QWidget* w, int delta, Qt::KeyboardModifiers mods) {
    const QPoint pos(5, 5);
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w, &e);
}

inline std::vector<std::string> Captions(const TBookmarkBar& bar) {
    std::vector<std::string> out;
    for (QLabel* l : TBookmarkBarTestAccess::Labels(bar)) out.push_back(l->text().toStdString());
    return out;
}

// The drop-down's rows in the fixture notation (folders with their open children).
inline std::string Rows(QTreeWidgetItem* parent, QTreeWidget* tree) {
    std::string out;
    // A null parent stands for the top level of the tree; the recursion below passes a real item.
    const int n = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem* item = parent ? parent->child(i) : tree->topLevelItem(i);
        if (!out.empty()) out += ' ';
        out += item->text(0).toStdString();
        // An item without children still gets brackets when its UserRole + 1 data is true. A
        // folder Work with A and B followed by C reads "Work[A B] C", and an empty one reads
        // "Work[]".
        if (item->childCount() > 0 || item->data(0, Qt::UserRole + 1).toBool())
            out += "[" + Rows(item, tree) + "]";
    }
    return out;
}
inline std::string Rows(TBookmarkDropdownForm* d) {
    return Rows(nullptr, TBookmarkDropdownFormTestAccess::Tree(*d));
}

using TAnswers = TBookmarkAnswers;

// A bare window holding a bookmark panel with the bar, as the browser window places it.
struct THost {
    // The config is held by reference in the menuChanged handler and by pointer in the bar, so it
    // must outlive the host.
    THost(TMenuConfig& config, int width = 600) {
        window.resize(width, 200);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new QWidget(&window);
        auto* inner = new QVBoxLayout(panel);
        inner->setContentsMargins(0, 0, 0, 0);
        panel->setFixedHeight(28);
        bar = new TBookmarkBar(panel);
        inner->addWidget(bar);
        layout->addWidget(panel);
        layout->addStretch();
        // These callbacks point into the answers member, so a host must not be copied or moved
        // once it is built.
        bar->Dialogs() = answers.Dialogs();
        QObject::connect(bar, &TBookmarkBar::navigateRequested,
                         [this](const std::string& url) { navigated.push_back(url); });
        // Each change is counted and saved at once, so a test can check both the number of changes
        // and what reached the database.
        QObject::connect(bar, &TBookmarkBar::menuChanged, [this, &config] {
            ++changed;
            config.SaveToDB();
        });
        QObject::connect(bar, &TBookmarkBar::fontSizeChanged, [this](int size) { resized.push_back(size); });
        bar->SetMenuConfig(&config);
        bar->Rebuild();
        window.show();
        QApplication::processEvents();
        // Showing the window and running the events has applied the layout, so this second rebuild
        // works with the bar's laid-out width instead of the one it had before.
        bar->Rebuild();
    }

    QLabel* Label(const std::string& id) const { return TBookmarkBarTestAccess::LabelOf(*bar, id); }
    // The id must have a label on the bar, because Click maps its position through that widget.
    // The result is whatever drop-down the bar holds after the click.
    TBookmarkDropdownForm* OpenFolder(const std::string& id) {
        Click(Label(id));
        return TBookmarkBarTestAccess::Dropdown(*bar);
    }
    QWidget* Viewport() const {
        return TBookmarkDropdownFormTestAccess::Tree(*TBookmarkBarTestAccess::Dropdown(*bar))->viewport();
    }
    // The centre is in viewport coordinates, which is why the row clicks go to Viewport() and not
    // to the tree itself.
    QPoint RowPos(const std::string& id) const {
        return TBookmarkDropdownFormTestAccess::Tree(*TBookmarkBarTestAccess::Dropdown(*bar))
            ->visualItemRect(
                TBookmarkDropdownFormTestAccess::ItemOf(*TBookmarkBarTestAccess::Dropdown(*bar), id))
            .center();
    }
    void ClickRow(const std::string& id) { Click(Viewport(), RowPos(id)); }
    void RightClickRow(const std::string& id) { Click(Viewport(), RowPos(id), Qt::RightButton); }

    QWidget window;
    // The panel and the bar belong to window through Qt's parent chain and go with it; nothing
    // else may delete them.
    QWidget* panel;
    TBookmarkBar* bar;
    TAnswers answers;
    std::vector<std::string> navigated;
    std::vector<int> resized;
    int changed = 0;
};

}  // namespace quorl::test
