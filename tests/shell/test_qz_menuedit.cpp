// quorl-test: labels=ui main=qt
// Start-menu editing: placement of new items, every command with answered dialogs, each change read back
// from the database; the real dialogs driven through the popup and the modal-run seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>
#include <deque>

#include "platform/qt/input_dialogs.h"
#include "shell/frm_apppicker.h"
#include "shell/frm_apppicker_access.h"
#include "shell/frm_menucontextmenu.h"
#include "shell/frm_menucontextmenu_access.h"
#include "shell/menu_fixture.h"
#include "shell/qz_menuedit.h"

namespace quorl {
namespace {

// Dialog answers queued by a test; every question asked is recorded.
struct TScript {
    std::deque<std::string> inputs;              // input-box answers; "<cancel>" gives the preset
    std::deque<std::vector<std::string>> forms;  // name/value or name/path/mode answers; empty = cancel
    // No value means the file dialog was cancelled.
    std::optional<std::string> file;
    // Name and path of the picked program; no value means the picker was cancelled.
    std::optional<std::pair<std::string, std::string>> app;
    bool yes = true;
    // One entry per dialog, its texts joined with "|", in the order in which they were asked.
    std::vector<std::string> asked;

    // The callbacks keep a pointer to this object, so it must stay at its address for as long as
    // an editor uses them. The test class therefore keeps the script as a member declared before
    // the editor, which is then destroyed first.
    TMenuEditDialogs Dialogs() {
        TMenuEditDialogs d;
        d.InputBox = [this](const std::string& c, const std::string& p,
                            const std::string& preset) -> std::optional<std::string> {
            asked.push_back(c + "|" + p + "|" + preset);
            // The queue must hold an answer for each prompt the command shows, since front() on an
            // empty deque is undefined.
            std::string a = inputs.front();
            inputs.pop_front();
            // Cancel is kept apart from an empty answer because commands treat them differently:
            // AddFolder still adds a folder after a cancel, but none after an empty name.
            if (a == "<cancel>") return std::nullopt;
            return a;
        };
        d.NameAndValue = [this](const std::string& c, const std::string& l, const std::string& n,
                                const std::string& v, std::string& on, std::string& ov) {
            asked.push_back(c + "|" + l + "|" + n + "|" + v);
            // A queued answer is either empty, for cancel, or holds both name and value; the
            // indexing below does not check the size.
            auto a = forms.front();
            forms.pop_front();
            if (a.empty()) return false;
            on = a[0];
            ov = a[1];
            // An empty name is reported to the editor in the same way as a cancel.
            return !on.empty();
        };
        d.DirectoryEntry = [this](const std::string& n, const std::string& p, const std::string& m,
                                  std::string& on, std::string& op, std::string& om) {
            asked.push_back("dir|" + n + "|" + p + "|" + m);
            // Takes from the same queue as NameAndValue, but a filled answer needs three strings
            // here: name, path and open mode.
            auto a = forms.front();
            forms.pop_front();
            if (a.empty()) return false;
            on = a[0];
            op = a[1];
            om = a[2];
            return true;
        };
        d.OpenFile = [this](const std::string& t) {
            asked.push_back("file|" + t);
            return file;
        };
        d.PickApp = [this](std::string& n, std::string& p) {
            asked.push_back("pick");
            if (!app) return false;
            n = app->first;
            p = app->second;
            return true;
        };
        d.Confirm = [this](const std::string& text) {
            asked.push_back("confirm|" + text);
            return yes;
        };
        return d;
    }
};

class MenuEditTest : public ::testing::Test {
protected:
    // Tests with a table call this again for each case, so that a case starts from the same tree,
    // an empty script and a zero counter.
    void SetUp() override {
        script = TScript{};
        fixture = std::make_unique<test::TMenuFixture>("a b[b1 b2[x]] c");
        // The script was reset by assignment, so it is still the same object the new callbacks
        // point to.
        editor = std::make_unique<TMenuEditor>(*fixture->config, script.Dialogs());
        announcements = 0;
        // Added after the tree is built, so the counter tells what the test did and not how the
        // fixture was filled.
        fixture->config->AddChangeHandler([this] { ++announcements; });
    }
    // Looks the node up anew at each call, as a reload replaces the nodes. Null when the ID is no
    // longer in the tree.
    TMenuNode* Node(const std::string& id) const { return fixture->config->FindNodeByID(id); }

    TScript script;
    std::unique_ptr<test::TMenuFixture> fixture;
    std::unique_ptr<TMenuEditor> editor;
    int announcements = 0;
};

// A new item goes into the parent of the clicked row, one place after it: b1 is child 0 of b,
// which gives parent b and index 1. A clicked folder gets the item beside it, not inside, so b
// gives root and index 2. An empty or unknown ID falls back to the end of the top level, index 3
// after a, b and c.
TEST_F(MenuEditTest, PlacementOfNewItems) {
    struct Case {
        std::string context, parent;
        std::size_t index;
    } cases[] = {
        {"", "root", 3}, {"a", "root", 1}, {"b", "root", 2}, {"c", "root", 3},
        {"b1", "b", 1},  {"b2", "b", 2},   {"x", "b2", 1},   {"gone", "root", 3},
    };
    for (const auto& c : cases) {
        const TPlacement p = PlacementAfter(*fixture->config, c.context);
        EXPECT_EQ(p.Parent->ID(), c.parent) << c.context;
        EXPECT_EQ(p.Index, c.index) << c.context;
    }
}

TEST_F(MenuEditTest, AddProgramAndDirectoryGoRightAfterTheClickedRow) {
    struct Case {
        std::string context;
        bool directory;
        std::string after;
    } cases[] = {
        {"b2", false, "a b[b1 b2[x] P] c"},  // after the last node of a folder: last in it
        {"a", false, "a P b[b1 b2[x]] c"},
        {"b1", true, "a b[b1 P b2[x]] c"},
        {"", true, "a b[b1 b2[x]] c P"},
    };
    for (const auto& c : cases) {
        SetUp();
        std::string id;
        if (c.directory) {
            script.forms.push_back({"P", "/srv/p", "orvek"});
            ASSERT_TRUE(editor->AddDirectory(c.context));
            // The dialog starts with an empty name and path and with "explorer" as the preset open
            // mode; the answer then replaces that mode.
            EXPECT_EQ(script.asked.back(), "dir|||explorer");
        } else {
            script.app = {"P", "shell:AppsFolder\\p.desktop"};
            ASSERT_TRUE(editor->AddApp(c.context));
        }
        EXPECT_EQ(fixture->Memory(), c.after) << c.context;
        EXPECT_EQ(fixture->Stored(), c.after) << c.context;
        // The text form shows only names and nesting. Loading the database into a second
        // configuration also proves that type, path and open mode were saved.
        TMenuConfig fresh(fixture->db.get());
        fresh.LoadFromDB();
        const TMenuNode* p = nullptr;
        // The ID of the new node is generated, so it is searched by name, at any depth. The
        // pointer found belongs to fresh and is valid only as long as that lives.
        std::function<void(const TMenuNode*)> find = [&](const TMenuNode* n) {
            for (const auto& ch : n->Children()) {
                if (ch->Name() == "P") p = ch.get();
                find(ch.get());
            }
        };
        find(fresh.Root());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->ItemType(), c.directory ? mitDirectory : mitApp);
        EXPECT_EQ(p->Path(), c.directory ? "/srv/p" : "shell:AppsFolder\\p.desktop");
        EXPECT_EQ(p->OpenMode(), c.directory ? "orvek" : "");
        EXPECT_EQ(p->Arguments(), "");
        // Only the length of a generated ID can be checked: 8 characters.
        EXPECT_EQ(p->ID().size(), 8u);
    }
    // Cancelled dialogs add nothing and save nothing.
    SetUp();
    // An unset app and an empty form are the two ways the script cancels these dialogs.
    script.app.reset();
    script.forms.push_back({});
    EXPECT_FALSE(editor->AddApp("a"));
    EXPECT_FALSE(editor->AddDirectory("a"));
    EXPECT_EQ(announcements, 0);
    EXPECT_EQ(fixture->Stored(), "a b[b1 b2[x]] c");
}

// Cancelling the name prompt still adds the folder, under the preset name; only an empty name adds
// nothing. The "[]" in the text marks a folder without children.
TEST_F(MenuEditTest, AddFolderGoesToTheEndOfTheTopLevel) {
    struct Case {
        std::string answer;
        std::string after;
    } cases[] = {
        {"<cancel>", "a b[b1 b2[x]] c Nieuwe map[]"},
        {"Werk", "a b[b1 b2[x]] c Werk[]"},
        {"", "a b[b1 b2[x]] c"},
    };
    for (const auto& c : cases) {
        SetUp();
        script.inputs.push_back(c.answer);
        EXPECT_EQ(editor->AddFolder(), c.answer != "");
        EXPECT_EQ(script.asked.front(), "Nieuwe map|Naam:|Nieuwe map");
        EXPECT_EQ(fixture->Stored(), c.after) << c.answer;
    }
}

TEST_F(MenuEditTest, AddDocumentNamesItAfterTheFile) {
    // Only the last extension is cut off, so "backup.tar.gz" becomes "backup.tar". A dot at the
    // very start does not begin an extension, which is why ".bashrc" keeps its full name.
    struct Case {
        std::string path, name;
    } cases[] = {
        {"/home/jan/Rapport 2024.pdf", "Rapport 2024"},
        {"/home/jan/backup.tar.gz", "backup.tar"},
        {"/home/jan/LEESMIJ", "LEESMIJ"},
        {"/home/jan/.bashrc", ".bashrc"},
    };
    for (const auto& c : cases) EXPECT_EQ(DocumentName(c.path), c.name);

    script.file = "/home/jan/Rapport 2024.pdf";
    ASSERT_TRUE(editor->AddFile());
    EXPECT_EQ(script.asked.back(), "file|Bestand selecteren");
    // No row was clicked for this command: the document goes to the end of the top level.
    EXPECT_EQ(fixture->Stored(), "a b[b1 b2[x]] c Rapport 2024");
    EXPECT_EQ(fixture->config->Root()->Children().back()->Path(), "/home/jan/Rapport 2024.pdf");
    EXPECT_EQ(fixture->config->Root()->Children().back()->ItemType(), mitFile);
    script.file.reset();
    EXPECT_FALSE(editor->AddFile());
}

TEST_F(MenuEditTest, EditByKind) {
    // The program needs a path, as the edit dialog must show the present one.
    Node("a")->SetPath("/usr/bin/a");
    TMenuNode* d = fixture->config->Root()->AddChild();
    d->SetID("d");
    d->SetName("Src");
    d->SetItemType(mitDirectory);
    d->SetPath("/src");
    d->SetOpenMode("explorer");
    fixture->config->Root()->AddChild()->SetItemType(mitSeparator);
    fixture->config->Root()->Children().back()->SetID("sep");
    TMenuNode* cred = fixture->config->Root()->AddChild();
    cred->SetItemType(mitCredential);
    cred->SetID("cred");
    // The added nodes are stored before the edits, and the counter is then set back to zero, so
    // that it covers the edits alone.
    fixture->config->SaveToDB();
    announcements = 0;

    // Folder: renamed only to a new, non-empty name.
    script.inputs = {"b", "", "<cancel>", "Werk"};
    // The first three answers must each be refused: the present name "b", an empty name and a
    // cancel. None of them may announce a change; the fourth, "Werk", is a real rename.
    EXPECT_FALSE(editor->Edit("b"));
    EXPECT_FALSE(editor->Edit("b"));
    EXPECT_FALSE(editor->Edit("b"));
    EXPECT_EQ(announcements, 0);
    EXPECT_TRUE(editor->Edit("b"));
    EXPECT_EQ(script.asked.front(), "Map bewerken|Naam:|b");
    EXPECT_EQ(Node("b")->Name(), "Werk");

    // Program: name replaced, path only when a new one is given.
    script.asked.clear();
    // In order: an empty path keeps "/usr/bin/a" while the name changes, then both are replaced,
    // then the dialog is cancelled.
    script.forms = {{"Editor", ""}, {"Editor 2", "/usr/bin/ed"}, {}};
    EXPECT_TRUE(editor->Edit("a"));
    EXPECT_EQ(script.asked.front(), "Snelkoppeling bewerken|Pad:|a|/usr/bin/a");
    EXPECT_EQ(Node("a")->Path(), "/usr/bin/a");
    EXPECT_TRUE(editor->Edit("a"));
    EXPECT_EQ(Node("a")->Name(), "Editor 2");
    EXPECT_EQ(Node("a")->Path(), "/usr/bin/ed");
    EXPECT_FALSE(editor->Edit("a"));

    // Directory: all three replaced.
    script.asked.clear();
    script.forms = {{"Bronnen", "/srv/src", "orvek"}};
    EXPECT_TRUE(editor->Edit("d"));
    EXPECT_EQ(script.asked.front(), "dir|Src|/src|explorer");

    // Separators and credentials have nothing to edit.
    script.asked.clear();
    // The result alone would look the same as a cancelled dialog. The empty list of questions
    // shows that no dialog was opened at all.
    EXPECT_FALSE(editor->Edit("sep"));
    EXPECT_FALSE(editor->Edit("cred"));
    EXPECT_FALSE(editor->Edit(""));
    EXPECT_TRUE(script.asked.empty());

    // Read back in a second configuration, so the checks below see what was stored and not what
    // the editor holds in memory.
    TMenuConfig fresh(fixture->db.get());
    fresh.LoadFromDB();
    EXPECT_EQ(fresh.FindNodeByID("b")->Name(), "Werk");
    EXPECT_EQ(fresh.FindNodeByID("a")->Path(), "/usr/bin/ed");
    EXPECT_EQ(fresh.FindNodeByID("d")->Name(), "Bronnen");
    EXPECT_EQ(fresh.FindNodeByID("d")->Path(), "/srv/src");
    EXPECT_EQ(fresh.FindNodeByID("d")->OpenMode(), "orvek");
}

TEST_F(MenuEditTest, EditOfANodeRemovedWhileItsDialogWasOpenChangesNothing) {
    // This callback runs while Edit waits for its answer. The reload replaces the tree, so a node
    // pointer taken before the question is of no use afterwards; Edit has to find the ID again,
    // and here it no longer exists.
    editor->Dialogs().InputBox = [this](const std::string&, const std::string&,
                                        const std::string&) -> std::optional<std::string> {
        fixture->config->LoadFromDB();  // the tree is replaced meanwhile
        fixture->config->Root()->RemoveChild(Node("b"));
        return "Werk";
    };
    // A valid new name was given, yet the result is false because there is no node left to rename.
    EXPECT_FALSE(editor->Edit("b"));
    EXPECT_EQ(fixture->Memory(), "a c");
}

TEST_F(MenuEditTest, DeleteAFolderWithEverythingBelowItAfterOneQuestion) {
    // Answering no must leave the stored tree as it was.
    script.yes = false;
    EXPECT_FALSE(editor->Delete("b"));
    EXPECT_EQ(fixture->Stored(), "a b[b1 b2[x]] c");
    script.yes = true;
    EXPECT_TRUE(editor->Delete("b"));
    // Two calls of Delete give two questions, although b has three nodes below it: the children
    // are not asked about one by one.
    EXPECT_EQ(script.asked, (std::vector<std::string>{"confirm|Item \"b\" verwijderen?",
                                                      "confirm|Item \"b\" verwijderen?"}));
    EXPECT_EQ(fixture->Memory(), "a c");
    EXPECT_EQ(fixture->Stored(), "a c");
    // x sits two levels below b, so its absence shows that the whole subtree went.
    EXPECT_EQ(Node("x"), nullptr);
}

TEST_F(MenuEditTest, NewBookmarkNeedsANameAndAChangedAddress) {
    struct Case {
        std::string name, url;
        bool added;
    } cases[] = {
        {"Nieuws", "https://nos.nl", true}, {"", "https://nos.nl", false}, {"Nieuws", "<cancel>", false},
        {"Nieuws", "https://", false},      {"Nieuws", "", false},
    };
    for (const auto& c : cases) {
        SetUp();
        script.inputs = {c.name, c.url};
        EXPECT_EQ(editor->AddBookmark(), c.added) << c.name << " " << c.url;
        EXPECT_EQ(script.asked.front(), "Nieuwe bladwijzer|Naam:|");
        // An empty name ends the command before the address is asked. There is no second question
        // then, and the queued address stays unused.
        if (!c.name.empty()) {
            EXPECT_EQ(script.asked.at(1), "Nieuwe bladwijzer|URL:|https://");
        }
        TMenuConfig fresh(fixture->db.get());
        fresh.LoadFromDB();
        EXPECT_EQ(fresh.BookmarkRoot()->Count(), c.added ? 1u : 0u);
        EXPECT_EQ(announcements, c.added ? 1 : 0);  // the bookmark bar rebuilds from it
        if (c.added) {
            EXPECT_EQ(fresh.BookmarkRoot()->Child(0)->ItemType(), mitBookmark);
            EXPECT_EQ(fresh.BookmarkRoot()->Child(0)->Path(), c.url);
        }
        // Bookmarks hang under their own root, so the text of the start menu must not change.
        EXPECT_EQ(fixture->Stored(), "a b[b1 b2[x]] c");
    }
}

// --- The real dialogs through the popup ------------------------------------------------------------

class ContextMenuTest : public MenuEditTest {
protected:
    // The hook is global, and the tests set it to lambdas that refer to their local variables.
    // Without this reset a later test could call into a frame that has ended.
    void TearDown() override {
        RunModalDialog = [](QDialog& d) { return d.exec(); };
    }
};

TEST_F(ContextMenuTest, AddAProgramThroughThePicker) {
    // Two folders play the user's and the system's application directories, so the picker has to
    // gather entries from both.
    const std::string root = test::MakeTempFolder("apps");
    test::WriteFile(root + "/home/applications/editor.desktop",
                    "[Desktop Entry]\nType=Application\nExec=ed\nName=Editor\nName[nl]=Teksteditor\n");
    // NoDisplay=true must keep this entry out of the list.
    test::WriteFile(root + "/home/applications/hidden.desktop",
                    "[Desktop Entry]\nType=Application\nExec=x\nName=Verborgen\nNoDisplay=true\n");
    test::WriteFile(root + "/sys/applications/org.example.Calc.desktop",
                    "[Desktop Entry]\nType=Application\nExec=calc\nName=Rekenmachine\n");
    // The environment must be set before the popup opens the picker, which builds its list from
    // these directories. The Dutch locale selects "Name[nl]", so the editor is listed as
    // "Teksteditor".
    setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root + "/sys").c_str(), 1);
    setenv("LC_ALL", "nl_NL.UTF-8", 1);

    std::vector<std::string> listed;
    // Runs in place of the modal loop. It copies the full list first, because the filter set
    // afterwards narrows it.
    RunModalDialog = [&](QDialog& d) {
        auto& picker = dynamic_cast<TAppPickerForm&>(d);
        for (int i = 0; i < TAppPickerFormTestAccess::ListView(picker)->count(); ++i)
            listed.push_back(TAppPickerFormTestAccess::ListView(picker)->item(i)->text().toStdString());
        // The lower-case text still finds "Teksteditor", which then is row 0, the one to select.
        TAppPickerFormTestAccess::edtFilter(picker)->setText("tekst");
        TAppPickerFormTestAccess::ListView(picker)->setCurrentRow(0);
        TAppPickerFormTestAccess::btnOK(picker)->click();
        // The click has already closed the dialog, so its result can be returned without running
        // an event loop.
        return d.result();
    };
    QWidget owner;
    TMenuContextMenu menu(*fixture->config, &owner);
    // b1 is the first child of b, so the picked program must end up as child 1 of that folder.
    menu.SetContextNodeID("b1");
    TMenuContextMenuTestAccess::mnuAddApp(menu)->trigger();
    unsetenv("LC_ALL");

    // The entry from the system folder comes before the one from the user's folder: the list is in
    // order of name, not of directory.
    EXPECT_EQ(listed, (std::vector<std::string>{"Rekenmachine", "Teksteditor"}));
    EXPECT_EQ(fixture->Stored(), "a b[b1 Teksteditor b2[x]] c");
    TMenuConfig fresh(fixture->db.get());
    fresh.LoadFromDB();
    // The stored path is the prefix followed by the file name of the desktop entry, without the
    // directory it was found in.
    EXPECT_EQ(fresh.FindNodeByID("b")->Child(1)->Path(), "shell:AppsFolder\\editor.desktop");
    EXPECT_EQ(fresh.FindNodeByID("b")->Child(1)->ItemType(), mitApp);
}

TEST_F(ContextMenuTest, EditABookmarkInTheNameAndValueDialog) {
    TMenuNode* bm = fixture->config->CreateNewNode(fixture->config->BookmarkRoot(), mitBookmark);
    bm->SetName("Nieuws");
    bm->SetPath("https://nos.nl");
    fixture->config->SaveToDB();
    QString caption, label;
    RunModalDialog = [&](QDialog& d) {
        caption = d.windowTitle();
        // The fields are found by their object names; findChild gives null for an unknown name, so
        // renaming a field in the dialog breaks this test.
        label = d.findChild<QLabel*>("lblValue")->text();
        EXPECT_EQ(d.findChild<QLineEdit*>("edtValue")->text(), "https://nos.nl");
        d.findChild<QLineEdit*>("edtName")->setText("NOS");
        d.findChild<QLineEdit*>("edtValue")->setText("https://nos.nl/nieuws");
        d.findChild<QPushButton*>("btnOK")->click();
        return d.result();
    };
    QWidget owner;
    TMenuContextMenu menu(*fixture->config, &owner);
    // The bookmark is addressed by its ID, just like a menu row, although it sits under the other
    // root.
    menu.SetContextNodeID(bm->ID());
    TMenuContextMenuTestAccess::mnuEdit(menu)->trigger();
    EXPECT_EQ(caption, "Bladwijzer bewerken");
    EXPECT_EQ(label, "URL:");
    TMenuConfig fresh(fixture->db.get());
    fresh.LoadFromDB();
    ASSERT_EQ(fresh.BookmarkRoot()->Count(), 1u);
    EXPECT_EQ(fresh.BookmarkRoot()->Child(0)->Name(), "NOS");
    EXPECT_EQ(fresh.BookmarkRoot()->Child(0)->Path(), "https://nos.nl/nieuws");

    // A bare domain is stored as an https address.
    RunModalDialog = [&](QDialog& d) {
        // Only the address is changed this time; the name field keeps what the dialog filled in.
        d.findChild<QLineEdit*>("edtValue")->setText("nos.nl/sport");
        d.findChild<QPushButton*>("btnOK")->click();
        return d.result();
    };
    // The popup still has the bookmark as its context after the first edit, so it can be triggered
    // again without setting the ID.
    TMenuContextMenuTestAccess::mnuEdit(menu)->trigger();
    TMenuConfig again(fixture->db.get());
    again.LoadFromDB();
    EXPECT_EQ(again.BookmarkRoot()->Child(0)->Path(), "https://nos.nl/sport");
}

TEST_F(ContextMenuTest, DeleteAFolderThroughTheQuestionBox) {
    QString text;
    RunModalDialog = [&](QDialog& d) {
        // A cast to a reference throws when another kind of dialog opens, so a wrong dialog fails
        // the test at once.
        auto& box = dynamic_cast<QMessageBox&>(d);
        text = box.text();
        EXPECT_EQ(box.icon(), QMessageBox::Question);
        box.button(QMessageBox::Yes)->click();
        return d.result();
    };
    QWidget owner;
    TMenuContextMenu menu(*fixture->config, &owner);
    menu.SetContextNodeID("b");
    TMenuContextMenuTestAccess::mnuDelete(menu)->trigger();
    EXPECT_EQ(text, "Item \"b\" verwijderen?");
    // The context named the deleted node, so it must be cleared; a further command would otherwise
    // refer to an ID that is gone.
    EXPECT_EQ(menu.ContextNodeID(), "");
    EXPECT_EQ(fixture->Stored(), "a c");
}

TEST_F(ContextMenuTest, FolderPromptThroughTheInputBox) {
    std::vector<std::string> seen;
    RunModalDialog = [&](QDialog& d) {
        auto& box = dynamic_cast<QInputDialog&>(d);
        seen.push_back(box.windowTitle().toStdString() + "|" + box.labelText().toStdString() + "|" +
                       box.textValue().toStdString());
        box.reject();  // cancel keeps the preset name
        return d.result();
    };
    QWidget owner;
    TMenuContextMenu menu(*fixture->config, &owner);
    // x lies deep inside b, yet the new folder is expected at the end of the top level: this
    // command does not use the clicked row.
    menu.SetContextNodeID("x");
    TMenuContextMenuTestAccess::mnuAddFolder(menu)->trigger();
    EXPECT_EQ(seen, std::vector<std::string>{"Nieuwe map|Naam:|Nieuwe map"});
    EXPECT_EQ(fixture->Stored(), "a b[b1 b2[x]] c Nieuwe map[]");
}

// "Bestand selecteren" opens centred on the screen, as the program's other dialogs, not at the corner
// of the menu that asks.
TEST(MenuEditDialogs, TheFileDialogOpensCentredOnTheScreen) {
    QWidget owner;
    // The owner sits in the corner with its centre near (80, 200), so a dialog centred on the
    // owner instead of the screen would be noticed on a usual screen size.
    owner.setGeometry(0, 0, 160, 400);
    owner.show();
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QString title;
    RunModalDialog = [&](QDialog& d) {
        // The dialog must be shown and its events handled before its frame has a position worth
        // measuring.
        d.show();
        QApplication::processEvents();
        title = d.windowTitle();
        // Horizontal and vertical deviation together may be 2 pixels, which leaves room for
        // rounding when sizes are halved.
        EXPECT_LE((d.frameGeometry().center() - screenCentre).manhattanLength(), 2);
        d.hide();
        // A rejected dialog must come back from OpenFile as no value, not as an empty path.
        return static_cast<int>(QDialog::Rejected);
    };
    EXPECT_EQ(DefaultMenuEditDialogs(&owner).OpenFile("Bestand selecteren"), std::nullopt);
    EXPECT_EQ(title, "Bestand selecteren");
    // This test has no fixture to restore the hook, and the lambda above refers to local
    // variables, so it is put back here.
    RunModalDialog = [](QDialog& d) { return d.exec(); };
}

}  // namespace
}  // namespace quorl
