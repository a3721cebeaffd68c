// quorl-test: labels=ui main=qt
// The two input dialogs: their controls and the return rules, driven through the modal-run seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "common/desktop_screen.h"
#include "platform/qt/input_dialogs.h"

namespace quorl {
namespace {

// Searches the whole widget tree under the dialog for a child of this type and object name. Tests
// thus depend on the names the dialogs give their controls, not on the layout; a miss is reported
// with the name.
template <typename T>
T* Find(QDialog& d, const char* name) {
    auto* w = d.findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Answers the next dialog: sets edits by name, optionally a combo index, then presses a button.
struct TAnswer {
    std::vector<std::pair<const char*, QString>> Edits;
    // -1 leaves the choice the dialog itself preset.
    int ComboIndex = -1;
    const char* Button = "btnOK";
};

// Swaps the global RunModalDialog for a function that fills in and closes the dialog from code, so
// no test waits for a user. A test sets the answer, calls the dialog function and then looks at
// what was seen.
class InputDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunModalDialog = [this](QDialog& d) {
            // What the dialog shows is recorded before the answer is applied; the other way round,
            // the tests would see their own input instead of the initial texts.
            seen.caption = d.windowTitle();
            seen.size = d.size();
            // The name and value dialog has no such combo box, and then the recorded index keeps
            // its earlier value.
            if (auto* cb = d.findChild<QComboBox*>("cbOpenMode")) seen.comboIndex = cb->currentIndex();
            for (auto* e : d.findChildren<QLineEdit*>()) seen.edits[e->objectName()] = e->text();
            for (auto& [name, text] : answer.Edits) Find<QLineEdit>(d, name)->setText(text);
            if (answer.ComboIndex >= 0) Find<QComboBox>(d, "cbOpenMode")->setCurrentIndex(answer.ComboIndex);
            // A click runs the connected slots before it returns, so the result is already set
            // when it is read on the next line.
            Find<QPushButton>(d, answer.Button)->click();
            return d.result();
        };
    }
    void TearDown() override {
        // The hook is global and holds a pointer to this fixture, which is destroyed after the
        // test; left in place, it would be called on a dead object.
        RunModalDialog = [](QDialog& d) { return d.exec(); };
    }

    TAnswer answer;
    // Not cleared between two dialogs in one test: a later dialog overwrites the entries it has.
    struct {
        QString caption;
        QSize size;
        int comboIndex = -1;
        std::map<QString, QString> edits;
    } seen;
};

TEST_F(InputDialogsTest, NameAndValueShowsCaptionLabelAndInitialTexts) {
    // Other texts than the initial ones, so the checks at the end prove that both were written
    // back.
    std::string name = "x", value = "y";
    EXPECT_TRUE(InputNameAndValue("Bladwijzer bewerken", "URL:", "Nieuws", "https://nos.nl", name, value));
    EXPECT_EQ(seen.caption, "Bladwijzer bewerken");
    EXPECT_EQ(seen.size, QSize(400, 142));
    EXPECT_EQ(seen.edits["edtName"], "Nieuws");
    EXPECT_EQ(seen.edits["edtValue"], "https://nos.nl");
    EXPECT_EQ(name, "Nieuws");
    EXPECT_EQ(value, "https://nos.nl");
}

TEST_F(InputDialogsTest, NameAndValueReturnRules) {
    // OK with an empty name returns false but still hands back what was typed, while Cancel
    // returns false and empties both results. An empty value is accepted, and blanks are not
    // trimmed.
    struct Case {
        const char* what;
        TAnswer answer;
        bool result;
        std::string name, value;
    } cases[] = {
        {"OK with name and value",
         {{{"edtName", "Editor"}, {"edtValue", "/usr/bin/ed"}}},
         true,
         "Editor",
         "/usr/bin/ed"},
        {"OK with an empty value", {{{"edtName", "Editor"}, {"edtValue", ""}}}, true, "Editor", ""},
        {"OK with an empty name", {{{"edtName", ""}, {"edtValue", "/usr/bin/ed"}}}, false, "", "/usr/bin/ed"},
        {"OK keeps blanks as typed", {{{"edtName", " a "}, {"edtValue", " b "}}}, true, " a ", " b "},
        {"Cancel", {{{"edtName", "Editor"}, {"edtValue", "/usr/bin/ed"}}, -1, "btnCancel"}, false, "", ""},
    };
    for (const auto& c : cases) {
        answer = c.answer;
        // Starts from "old" to tell results that were emptied from results that were not touched.
        std::string name = "old", value = "old";
        EXPECT_EQ(InputNameAndValue("Snelkoppeling bewerken", "Pad:", "n", "v", name, value), c.result)
            << c.what;
        EXPECT_EQ(name, c.name) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
    }
}

TEST_F(InputDialogsTest, DirectoryEntryReturnRules) {
    // The combo index stands for the mode: 0 is "explorer", 1 is "orvek". The initial mode is
    // compared with its case, so "Orvek" shows index 0 and comes back as "explorer". An empty name
    // or path is refused with the typed texts and the mode still handed back; Cancel empties all
    // three.
    struct Case {
        const char* what;
        std::string initialMode;
        TAnswer answer;
        int shownIndex;
        bool result;
        std::string name, path, mode;
    } cases[] = {
        {"explorer kept",
         "explorer",
         {{{"edtName", "Src"}, {"edtPath", "/src"}}},
         0,
         true,
         "Src",
         "/src",
         "explorer"},
        {"orvek preselected",
         "orvek",
         {{{"edtName", "Src"}, {"edtPath", "/src"}}},
         1,
         true,
         "Src",
         "/src",
         "orvek"},
        {"other case is not orvek",
         "Orvek",
         {{{"edtName", "Src"}, {"edtPath", "/src"}}},
         0,
         true,
         "Src",
         "/src",
         "explorer"},
        {"orvek chosen",
         "explorer",
         {{{"edtName", "Src"}, {"edtPath", "/src"}}, 1},
         0,
         true,
         "Src",
         "/src",
         "orvek"},
        {"empty path refused",
         "explorer",
         {{{"edtName", "Src"}, {"edtPath", ""}}},
         0,
         false,
         "Src",
         "",
         "explorer"},
        {"empty name refused",
         "explorer",
         {{{"edtName", ""}, {"edtPath", "/src"}}},
         0,
         false,
         "",
         "/src",
         "explorer"},
        {"cancel",
         "orvek",
         {{{"edtName", "Src"}, {"edtPath", "/src"}}, -1, "btnCancel"},
         1,
         false,
         "",
         "",
         ""},
    };
    for (const auto& c : cases) {
        answer = c.answer;
        std::string name = "old", path = "old", mode = "old";
        EXPECT_EQ(InputDirectoryEntry("", "", c.initialMode, name, path, mode), c.result) << c.what;
        EXPECT_EQ(seen.caption, "Directory toevoegen") << c.what;
        EXPECT_EQ(seen.size, QSize(400, 192)) << c.what;
        // This is the preset index, taken before the answer chose one: in "orvek chosen" it is 0
        // although the mode returned is "orvek".
        EXPECT_EQ(seen.comboIndex, c.shownIndex) << c.what;
        EXPECT_EQ(name, c.name) << c.what;
        EXPECT_EQ(path, c.path) << c.what;
        EXPECT_EQ(mode, c.mode) << c.what;
    }
}

TEST_F(InputDialogsTest, BrowseFillsPathAndOnlyAnEmptyName) {
    // The picked folder always replaces the path, but its last part becomes the name just when the
    // name field is empty. The root has no last part, so the name stays empty, and an empty pick
    // counts as cancelled.
    struct Case {
        const char* what;
        QString name, path, picked;
        QString expectStart, expectName, expectPath;
    } cases[] = {
        {"empty name takes the folder's name", "", "", "/home/jan/projecten", "", "projecten",
         "/home/jan/projecten"},
        {"typed name stays", "Werk", "/home", "/home/jan/projecten", "/home", "Werk", "/home/jan/projecten"},
        {"root leaves the name empty", "", "", "/", "", "", "/"},
        {"cancelled picker changes nothing", "", "/tmp", "", "/tmp", "", "/tmp"},
    };
    for (const auto& c : cases) {
        // Still "unset" after the call if the button never reached the picker.
        QString start = "unset";
        // Stands in for the folder picker: it notes the folder it is told to start in, which is
        // the text of the path field, and returns the case's choice at once.
        const TPickFolder pick = [&](QWidget*, const QString& s) {
            start = s;
            return c.picked;
        };
        // Replaces the fixture's hook for this case. It refers to locals of the loop and is set
        // anew each round; TearDown puts the normal one back.
        RunModalDialog = [&](QDialog& d) {
            Find<QLineEdit>(d, "edtName")->setText(c.name);
            Find<QLineEdit>(d, "edtPath")->setText(c.path);
            Find<QPushButton>(d, "btnBrowse")->click();
            // The fields are read while the dialog is open, because a rejected dialog hands back
            // no texts through the result arguments.
            seen.edits["edtName"] = Find<QLineEdit>(d, "edtName")->text();
            seen.edits["edtPath"] = Find<QLineEdit>(d, "edtPath")->text();
            return int(QDialog::Rejected);
        };
        std::string n, p, m;
        EXPECT_FALSE(InputDirectoryEntry("", "", "explorer", n, p, m, pick));
        EXPECT_EQ(start, c.expectStart) << c.what;
        EXPECT_EQ(seen.edits["edtName"], c.expectName) << c.what;
        EXPECT_EQ(seen.edits["edtPath"], c.expectPath) << c.what;
    }
}

TEST_F(InputDialogsTest, DirectoryDialogControls) {
    answer.Button = "btnCancel";
    RunModalDialog = [this](QDialog& d) {
        auto* cb = Find<QComboBox>(d, "cbOpenMode");
        // Count and order matter, not just the texts: the mode that is returned follows from the
        // index.
        EXPECT_EQ(cb->count(), 2);
        EXPECT_EQ(cb->itemText(0), "Bestandsbeheer");
        EXPECT_EQ(cb->itemText(1), "Orvek Code");
        // With free text the box could hold something that is neither of the two modes.
        EXPECT_FALSE(cb->isEditable());
        EXPECT_EQ(Find<QLabel>(d, "lblOpenMode")->text(), "Openen met:");
        // The default button is the one Enter presses in a dialog.
        EXPECT_TRUE(Find<QPushButton>(d, "btnOK")->isDefault());
        EXPECT_EQ(Find<QPushButton>(d, "btnCancel")->text(), "Annuleren");
        return int(QDialog::Rejected);
    };
    std::string n, p, m;
    EXPECT_FALSE(InputDirectoryEntry("a", "/b", "explorer", n, p, m));
}

// The one-line text box and the yes/no question both editors use: OK gives the typed text, cancel
// nothing; only Yes confirms.
TEST(SimpleDialogs, InputTextAndConfirmYesNo) {
    QString caption, prompt, preset;
    bool accept = true;
    RunModalDialog = [&](QDialog& d) {
        // A cast to a reference throws when the dialog is of another class, so the test fails
        // there instead of reading a wrong object.
        auto& box = dynamic_cast<QInputDialog&>(d);
        caption = box.windowTitle(), prompt = box.labelText(), preset = box.textValue();
        EXPECT_EQ(box.cancelButtonText(), "Annuleren");
        // Set even when the dialog is about to be cancelled: the second call thus shows that typed
        // text is dropped.
        box.setTextValue(QStringLiteral("Nieuwe naam"));
        // done() sets the result and closes the dialog without an event loop having run.
        box.done(accept ? QDialog::Accepted : QDialog::Rejected);
        return box.result();
    };
    EXPECT_EQ(InputText(nullptr, "Nieuwe map", "Naam:", "Oud"), "Nieuwe naam");
    EXPECT_EQ(caption, "Nieuwe map");
    EXPECT_EQ(prompt, "Naam:");
    EXPECT_EQ(preset, "Oud");
    accept = false;
    // No value at all, so callers can tell a cancel from an empty text.
    EXPECT_EQ(InputText(nullptr, "Nieuwe map", "Naam:", "Oud"), std::nullopt);

    // The hook below holds this by reference, so changing it later changes the button pressed
    // without a new hook.
    QMessageBox::StandardButton press = QMessageBox::Yes;
    RunModalDialog = [&](QDialog& d) {
        auto& box = dynamic_cast<QMessageBox&>(d);
        caption = box.windowTitle(), prompt = box.text();
        box.button(press)->click();
        // For a message box this is the code of the pressed button, not Accepted or Rejected.
        return box.result();
    };
    EXPECT_TRUE(ConfirmYesNo(nullptr, "Map verwijderen?"));
    EXPECT_EQ(caption, "Quorl");
    EXPECT_EQ(prompt, "Map verwijderen?");
    press = QMessageBox::No;
    EXPECT_FALSE(ConfirmYesNo(nullptr, "Map verwijderen?"));
    // A plain TEST has no TearDown, and the hook refers to locals of this function, so it is put
    // back here.
    RunModalDialog = [](QDialog& d) { return d.exec(); };
}

// A style that puts icons on dialog buttons, as some desktops' styles do.
class TIconButtonStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // This hint makes a button box put icons on its standard buttons. Other hints go to the
        // base style, so the dialogs keep their normal look and sizes.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// The text box and the question open centred on the screen, not over the window that asks, and their
// buttons carry no icons, like the other dialogs' buttons.
TEST_F(InputDialogsTest, TextBoxAndQuestionAreCentredWithPlainButtons) {
    // The name is kept, not the pointer, because setStyle deletes the style that was in use.
    const QString styleBefore = QApplication::style()->name();
    // The application takes ownership of the new style, so nothing here deletes it.
    QApplication::setStyle(new TIconButtonStyle);
    QWidget owner;  // the start menu, in a corner of the screen
    // Far enough from the middle to tell the two placements apart: on a 1280 x 800 screen the
    // window's centre is near (79, 199) and the screen's near (639, 399).
    owner.setGeometry(0, 0, 160, 400);
    owner.show();
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    std::vector<std::string> seenDialogs;
    RunModalDialog = [&](QDialog& d) {
        // Shown for real, with its pending events handled, since size, position and window frame
        // are settled no sooner.
        d.show();
        QApplication::processEvents();
        seenDialogs.push_back(d.windowTitle().toStdString());
        // Horizontal and vertical distance together may be 2 pixels, which leaves room for the
        // rounding of odd sizes.
        EXPECT_LE((d.frameGeometry().center() - screenCentre).manhattanLength(), 2)
            << d.windowTitle().toStdString();
        const QList<QPushButton*> buttons = d.findChildren<QPushButton*>();
        // Without this the loop below would pass on a dialog in which no buttons were found.
        EXPECT_GE(buttons.size(), 2);
        for (QPushButton* button : buttons)
            EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
        d.hide();
        return static_cast<int>(QDialog::Rejected);
    };
    EXPECT_EQ(InputText(&owner, "Nieuwe map", "Naam:", "Nieuwe map"), std::nullopt);
    EXPECT_FALSE(ConfirmYesNo(&owner, "Item \"Werk\" verwijderen?"));
    // Shows that the hook ran for both dialogs, in this order; the checks inside it count for
    // nothing if it was never called.
    EXPECT_EQ(seenDialogs, (std::vector<std::string>{"Nieuwe map", "Quorl"}));
    RunModalDialog = [](QDialog& d) { return d.exec(); };
    // The style belongs to the whole application and would otherwise stay on for later tests.
    QApplication::setStyle(styleBefore);
}

// "Nieuwe map" and "Map bewerken" on a 1280 x 800 desktop: wide enough for the caption and a name of 40
// characters, and centred in the work area.
TEST_F(InputDialogsTest, TextBoxIsWideEnoughForItsCaptionAndALongName) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The sizes below are meant for this desktop, so on another screen the test stops here.
    ASSERT_EQ(area, QRect(0, 0, 1280, 800));
    for (const char* caption : {"Nieuwe map", "Map bewerken"}) {
        SCOPED_TRACE(caption);
        RunModalDialog = [&](QDialog& d) {
            d.show();
            QApplication::processEvents();
            auto* edit = d.findChild<QLineEdit*>();
            EXPECT_NE(edit, nullptr);
            // An EXPECT does not stop the function, and an ASSERT cannot be used in a lambda that
            // returns a value, hence the explicit return before the pointer is used.
            if (edit == nullptr) return static_cast<int>(QDialog::Rejected);
            // Measured in the edit's own font, so the width asked for follows the font of the
            // machine.
            const int text = QFontMetrics(edit->font()).horizontalAdvance(QString(40, QLatin1Char('n')));
            EXPECT_GE(d.width(), 360);
            EXPECT_GE(edit->width(), text + 4);  // the edit's own margins beside its text
            // x() is the space left of the edit inside the dialog; twice that means the right side
            // has at least as much.
            EXPECT_GE(d.width(), edit->width() + 2 * edit->x());
            EXPECT_TRUE(area.contains(d.frameGeometry())) << d.frameGeometry().width();
            EXPECT_LE((d.frameGeometry().center() - area.center()).manhattanLength(), 2);
            d.hide();
            return static_cast<int>(QDialog::Rejected);
        };
        // The preset of 60 characters is longer than the 40 that must fit: the dialog has to stay
        // within the work area and centred even then.
        EXPECT_EQ(InputText(nullptr, caption, "Naam:", std::string(60, 'n')), std::nullopt);
    }
    RunModalDialog = [](QDialog& d) { return d.exec(); };
}

}  // namespace
}  // namespace quorl
