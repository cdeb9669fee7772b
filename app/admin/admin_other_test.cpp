// The other area driven like an operator over a real store: the console's own language (what a
// choice stores and applies, a stored code it does not know, a load that comes after the area
// showed, a store that cannot write) and the app guide's chapter chooser, with the screenshot.
#include "app/admin/admin_other_screen.h"
#include "app/admin/admin_security_fixture.h"
#include "app/l10n/app_localizations.h"
#include "app/tutorial/tutorial_start_dialog.h"
#include "testing/screenshots.h"

#include <QComboBox>
#include <QDialog>

namespace mivo::admin {
namespace {

using testsupport::SecurityConsoleTest;

// Reaches the widgets by object name, as the drop-down is replaced on a language change. A pointer
// kept from before such a change must not be used again; picker() finds the present one.
class OtherAreaTest : public SecurityConsoleTest {
  public:
    void openOther() {
        open();
        goTo(AdminArea::other);
        // A failed ASSERT leaves only this helper and the calling test goes on, so the tests still
        // check the picker for null themselves.
        ASSERT_TRUE(shows(QStringLiteral("adminOtherScreen")));
    }
    QComboBox* picker() const { return find<QComboBox>(QStringLiteral("adminAppLanguagePicker")); }
    // The operator picks the language from the list.
    void choose(const QString& code) {
        QComboBox* list = picker();
        ASSERT_NE(list, nullptr);
        // findData gives -1 for a code that is not in the list; the check stops before that would
        // clear the selection.
        const int index = list->findData(code);
        ASSERT_GE(index, 0) << code.toStdString();
        list->setCurrentIndex(index);
        // Qt emits activated only for a user's own choice, not for setCurrentIndex, so the signal
        // the screen listens to is sent by hand.
        Q_EMIT list->activated(index);
        settle();
    }
};

TEST_F(OtherAreaTest, OnlyAnotherLanguageIsStoredAndAppliedAndTheConsoleSpeaksIt) {
    repo_->settings().saveAppLanguage(QStringLiteral("en"));
    openOther();
    QComboBox* list = picker();
    ASSERT_NE(list, nullptr);
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        names << list->itemData(i).toString();
    }
    EXPECT_EQ(names, (QStringList{"cs", "en", "sk", "ru", "de", "es", "fr", "pl", "uk"}));
    EXPECT_EQ(list->currentText(), QStringLiteral("English"));
    EXPECT_EQ(list->property("key").toString(), QStringLiteral("app-language-en"));
    EXPECT_EQ(text(QStringLiteral("adminGuideText")), en().tutorialSectionText());

    // The language shown: nothing is stored or applied.
    repo_->settings().setAppSetting(QStringLiteral("app_language"), QStringLiteral("en-GB"));
    // The stored value was just changed to "en-GB" while the list still shows "en". If choosing
    // the shown language wrote anything, the setting would now read "en" and the next check would
    // fail.
    choose(QStringLiteral("en"));
    EXPECT_EQ(setting("app_language"), QStringLiteral("en-GB"));
    EXPECT_EQ(locale_.appLocale(), QStringLiteral("en"));

    choose(QStringLiteral("de"));
    EXPECT_EQ(setting("app_language"), QStringLiteral("de"));
    EXPECT_EQ(locale_.appLocale(), QStringLiteral("de"));
    EXPECT_EQ(state().appLanguage(), std::optional<QString>(QStringLiteral("de")));
    const l10n::AppLocalizations& german = l10n::lookupAppLocalizations(u"de");
    // The guide's text has to turn German as well, which need not have happened when choose()
    // returns, so the test waits for it.
    ASSERT_TRUE(waitFor(
        [&] { return text(QStringLiteral("adminGuideText")) == german.tutorialSectionText(); }));
    // Looked up again, because the list pointer from the start of the test belongs to the English
    // drop-down.
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(picker()->currentText(), german.languageNameGerman());
    EXPECT_EQ(picker()->property("key").toString(), QStringLiteral("app-language-de"));
    EXPECT_TRUE(handledErrors().empty());
}

TEST_F(OtherAreaTest, AStoredCodeItDoesNotKnowShowsAsCzech) {
    repo_->settings().setAppSetting(QStringLiteral("app_language"), QStringLiteral("xx"));
    openOther();
    ASSERT_NE(picker(), nullptr);
    // Czech is the first entry, so an unknown code must end at index 0 and not at -1, which would
    // show an empty box.
    EXPECT_EQ(picker()->currentIndex(), 0);
    EXPECT_EQ(picker()->itemData(0).toString(), QStringLiteral("cs"));
}

TEST_F(OtherAreaTest, ALanguageLoadedAfterTheAreaShowedAppearsInTheList) {
    repo_->settings().saveAppLanguage(QStringLiteral("fr"));
    // The console before its first load: the area shows no language yet.
    AdminServiceScreenEnvironment around;
    around.localeController = &locale_;
    around.tutorial = &tour_;
    around.timers = timers_;
    around.clock = frames_;
    // The screen is built directly on the state of a console that has not been shown, which is how
    // it gets to see a state without a language.
    auto* console = new AdminServiceScreen(inputs(), std::move(around));
    auto* area = new AdminOtherScreen(console->state(), *timers_, frames_, &tour_, console);
    auto* list = area->findChild<QComboBox*>(QStringLiteral("adminAppLanguagePicker"));
    ASSERT_NE(list, nullptr);
    // An index of -1 means that nothing is selected: "fr" is already in the store, but the state
    // has not loaded it.
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_TRUE(list->property("key").toString().isEmpty());

    navigator_ = std::make_unique<shell::Navigator>(console);
    navigator_->resize(QSize(1600, 900));
    navigator_->show();
    ASSERT_TRUE(waitFor([&] { return console->state().appLanguage().has_value(); }));
    list = area->findChild<QComboBox*>(QStringLiteral("adminAppLanguagePicker"));
    // For a moment the old and the new drop-down can carry the same object name, because the old
    // one is deleted later. The search is repeated until the one found has the French key.
    ASSERT_TRUE(waitFor([&] {
        list = area->findChild<QComboBox*>(QStringLiteral("adminAppLanguagePicker"));
        return list && list->property("key").toString() == QStringLiteral("app-language-fr");
    }));
    EXPECT_EQ(list->itemData(list->currentIndex()).toString(), QStringLiteral("fr"));
}

TEST_F(OtherAreaTest, AStoreThatCannotWriteIsReportedAndTheLanguageStillApplies) {
    repo_->settings().saveAppLanguage(QStringLiteral("en"));
    openOther();
    // With the table renamed, writes to app_settings fail while the rest of the database goes on
    // working.
    store_.inspect().exec("ALTER TABLE app_settings RENAME TO app_settings_gone");
    choose(QStringLiteral("sk"));
    EXPECT_EQ(locale_.appLocale(), QStringLiteral("sk"));
    EXPECT_EQ(state().appLanguage(), std::optional<QString>(QStringLiteral("sk")));
    const std::vector<std::string> errors = handledErrors();
    // Must stop the test when it fails, since back() on an empty vector is undefined.
    ASSERT_FALSE(errors.empty());
    // Only the last report is checked, and only for the name of the failed operation, not for the
    // database's wording.
    EXPECT_NE(errors.back().find("admin.app_language"), std::string::npos) << errors.back();
    store_.inspect().exec("ALTER TABLE app_settings_gone RENAME TO app_settings");
}

TEST_F(OtherAreaTest, TakeTheGuideOpensTheChapterChooser) {
    repo_->settings().saveAppLanguage(QStringLiteral("en"));
    openOther();
    const QImage image = mivo::testing::grabScreenshot(
        *navigator_, QSize(1600, 900), QStringLiteral("admin"), QStringLiteral("other-area"));
    // The column stands top-left at 520 wide.
    auto* column = find(QStringLiteral("adminOtherColumn"));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->width(), 520);
    EXPECT_FALSE(image.isNull());
    ASSERT_NE(find(QStringLiteral("adminGuideMascot")), nullptr);
    EXPECT_EQ(find(QStringLiteral("adminGuideMascot"))->height() >= 104, true);

    tap(QStringLiteral("adminTakeGuideButton"));
    // The navigator may hold other dialogs too; qobject_cast gives null for those, so only the
    // chooser's own type ends the wait.
    ASSERT_TRUE(waitFor([&] {
        for (QDialog* dialog : navigator_->dialogs()) {
            if (qobject_cast<tutorial::TutorialStartDialog*>(dialog)) {
                return true;
            }
        }
        return false;
    }));
}

} // namespace
} // namespace mivo::admin
