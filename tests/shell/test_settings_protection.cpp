// quorl-test: labels=ui main=qt
// "Bescherming" on a bare panel: the block lists' switches and status lines, the sponsored-results
// filter, the whitelist and the refresh request; and the section open in the dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/settings_fixture.h"

namespace quorl {
namespace {

using test::TMessage;

// Runs the protection section without the dialog around it. Build comes before C, which
// dereferences section, and what the section must show at the start is set on services before
// Build.
class SettingsProtectionTest : public test::TSettingsSectionFixture {
protected:
    void Build() { section = &BuildSection<TProtectionSection>(); }
    TSettingsFormTestAccess::TProtection C() const { return TSettingsFormTestAccess::Of(*section); }

    TProtectionSection* section = nullptr;
};

TEST_F(SettingsProtectionTest, BlockListSwitchesWithCountsAndDates) {
    // A fixed zone makes the expected text the same on every machine. The clock stands at 13:05:09
    // UTC on 8 March, before summer time starts on the last Sunday of that month, so one hour is
    // added and the label shows 14:05.
    test::TTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    services.Database->SetClock(
        [] { return std::chrono::system_clock::from_time_t(1772975109); });  // 08-03-2026 14:05
    services.Blocker->SetListEnabled(kListGeneral, false);                   // the lists start switched on
    // Two lines with a host each, which gives the "2 domeinen" in the status line and, through the
    // fixed clock, its date.
    services.Blocker->UpdateListFromData(kListMalware, "0.0.0.0 bad.example\n0.0.0.0 worse.example\n");
    Build();
    EXPECT_EQ(C().FChkBlocklist[0]->text(), "Tarvic (unified+fakenews+gambling+porn)");
    EXPECT_EQ(C().FChkBlocklist[1]->text(), "BlocklistProject Malware");
    EXPECT_EQ(C().FLblBlocklistStatus[0]->text(), "  Nog niet gedownload");
    EXPECT_EQ(C().FLblBlocklistStatus[1]->text(), "  2 domeinen - Laatste update: 08-03-2026 14:05");
    EXPECT_EQ(C().FLblBlocklistStatus[2]->text(), "  Nog niet gedownload");
    // The check boxes follow the numbers of the lists: the general list, switched off above, is at
    // 0 and the malware list at 1.
    EXPECT_FALSE(C().FChkBlocklist[0]->isChecked());
    EXPECT_TRUE(C().FChkBlocklist[1]->isChecked());
    EXPECT_TRUE(C().FChkBlocklist[2]->isChecked());

    // One list goes on and one goes off, so both directions are tested; the third is left alone
    // and must stay on.
    C().FChkBlocklist[0]->click();
    C().FChkBlocklist[1]->click();
    EXPECT_TRUE(services.Blocker->GetListEnabled(0));
    EXPECT_FALSE(services.Blocker->GetListEnabled(1));
    // Stored at once: a blocker reading the database now sees the same.
    TAdBlocker reread(services.Database);
    EXPECT_TRUE(reread.GetListEnabled(0));
    EXPECT_FALSE(reread.GetListEnabled(1));
    EXPECT_TRUE(reread.GetListEnabled(2));
    EXPECT_TRUE(messages.empty());
}

TEST_F(SettingsProtectionTest, SponsoredFilterIsStoredAtOnce) {
    Build();
    EXPECT_EQ(C().FChkSponsored->text(), "Verberg gesponsorde producten (Google, Amazon, bol.com)");
    ASSERT_TRUE(C().FChkSponsored->isChecked());
    C().FChkSponsored->click();
    EXPECT_FALSE(services.Blocker->SponsoredFilterEnabled());
    // A new blocker has only the database to read from, so this sees the stored value and not what
    // services.Blocker holds in memory.
    EXPECT_FALSE(TAdBlocker(services.Database).SponsoredFilterEnabled());
    C().FChkSponsored->click();
    EXPECT_TRUE(TAdBlocker(services.Database).SponsoredFilterEnabled());
}

TEST_F(SettingsProtectionTest, WhitelistRemovesTheSelectedDomainOnly) {
    services.Blocker->AddToWhitelist("bank.example");
    services.Blocker->AddToWhitelist("shop.example");
    Build();
    ASSERT_EQ(C().FLstWhitelist->count(), 2);
    // Makes sure that no row is selected, whatever the list chose when it was filled.
    C().FLstWhitelist->clearSelection();
    C().FBtnWhitelistRemove->click();  // no selection: nothing happens
    EXPECT_EQ(services.Blocker->GetWhitelistDomains().size(), 2u);
    // value(0) gives null when nothing is found, where at(0) on an empty list would be an error;
    // the next line then stops the test.
    QListWidgetItem* shop = C().FLstWhitelist->findItems("shop.example", Qt::MatchExactly).value(0);
    ASSERT_NE(shop, nullptr);
    C().FLstWhitelist->setCurrentItem(shop);
    C().FBtnWhitelistRemove->click();
    EXPECT_EQ(services.Blocker->GetWhitelistDomains(), std::vector<std::string>{"bank.example"});
    // The removal has reached the database as well as the blocker in use.
    EXPECT_EQ(TAdBlocker(services.Database).GetWhitelistDomains(), std::vector<std::string>{"bank.example"});
    ASSERT_EQ(C().FLstWhitelist->count(), 1);
    EXPECT_EQ(C().FLstWhitelist->item(0)->text(), "bank.example");
}

TEST_F(SettingsProtectionTest, UpdateListsNowFiresTheRequest) {
    Build();
    C().FBtnUpdateLists->click();  // nothing wired: only the box
    int requests = 0;
    // Connected after the first click, so one request is counted for the second click, while the
    // box has appeared both times.
    QObject::connect(form.get(), &TSettingsForm::BlocklistUpdateRequested, [&] { ++requests; });
    C().FBtnUpdateLists->click();
    EXPECT_EQ(requests, 1);
    const TMessage box{TKind::mkInformation, "Bescherming",
                       "Blocklists worden op de achtergrond bijgewerkt."};
    EXPECT_EQ(messages, (std::vector<TMessage>{box, box}));
}

// ---- In the dialog ---------------------------------------------------------------------------------

class SettingsProtectionInDialogTest : public test::TSettingsDialogFixture {};

// The protection section as a user sees it; with QUORL_SCREENSHOT set (under Xvfb) the dialog is saved
// to that file.
TEST_F(SettingsProtectionInDialogTest, ProtectionSectionAsShown) {
    test::TTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    services.Database->SetClock([] { return std::chrono::system_clock::from_time_t(1772975109); });
    // Gives the section some of everything to show: lists with domains and a date, one list
    // switched off and a filled whitelist.
    services.Blocker->UpdateListFromData(kListMalware, "0.0.0.0 bad.example\n0.0.0.0 worse.example\n");
    services.Blocker->UpdateListFromData(kListPhishing, "0.0.0.0 phish.example\n");
    services.Blocker->SetListEnabled(kListGeneral, false);
    services.Blocker->AddToWhitelist("mijnbank.nl");
    services.Blocker->AddToWhitelist("webwinkel.example");
    auto form = MakeForm(true, false);
    ClickHeader(*form, 6);
    // Lets the event loop run for a moment, so that layout and painting are done before positions
    // are read.
    QTest::qWait(100);
    // Every control of the open section lies inside the dialog.
    for (QWidget* w : C(*form).FSectionPanels.at(6)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A control's own position is relative to the panel; mapTo turns it into the dialog's
        // coordinates, in which rect() is given.
        const QRect r(w->mapTo(form.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(form->rect().contains(r)) << w->metaObject()->className();
    }
    // bottom() is the last row inside the check box, so a larger y means that the two do not
    // overlap.
    EXPECT_GT(C(*form).FBtnClose->y(), C(*form).FChkContextMenu->geometry().bottom());
    // Without the variable no file is written; with it, Qt takes the image format from the ending
    // of the name.
    if (const char* shot = std::getenv("QUORL_SCREENSHOT")) {
        EXPECT_TRUE(form->grab().save(shot));
    }
}

}  // namespace
}  // namespace quorl
