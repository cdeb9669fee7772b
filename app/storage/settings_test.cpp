/*
 * Exercises the settings area of the local store against a real database in a temporary folder,
 * and two pure helpers, the PIN verifier and the locale mapping, without a store. The store tests
 * change settings through repo->settings() and mostly read the raw entry back with getAppSetting,
 * so the stored text is pinned as well as the behaviour. Where that interface cannot show or set
 * up a state, a second connection from store.inspect() reads or edits the tables. Steps inside a
 * test build on what earlier steps stored, so their order matters.
 */
#include "app/storage/pin_verifier.h"
#include "app/storage/store_fixture.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace mivo::storage {
namespace {

using testing::StoreFixture;

class LocalStoreSettingsTest : public ::testing::Test {
  protected:
    // Must stay declared before repo: repo is opened from it, and members are destroyed in reverse
    // order, so the store closes before its temporary folder goes.
    StoreFixture store;
    std::unique_ptr<LocalBoothRepository> repo = store.open();

    // Counts in the table itself, because a read by key yields one value and would hide a
    // duplicate row. An aggregate without grouping always returns one row, here 0 for an unknown
    // key, so the step's result needs no check.
    int rowsWithKey(const char* key) {
        SQLite::Database db = store.inspect();
        SQLite::Statement count(db, "select count(*) from app_settings where key = ?");
        count.bind(1, key);
        count.executeStep();
        return count.getColumn(0).getInt();
    }
};

TEST_F(LocalStoreSettingsTest, KeysReadEmptyUntilWrittenAndKeepOneRow) {
    EXPECT_EQ(repo->settings().getAppSetting("booth_id"), "");
    repo->settings().setAppSetting("booth_id", "first");
    repo->settings().setAppSetting("booth_id", "second");
    EXPECT_EQ(repo->settings().getAppSetting("booth_id"), "second");
    EXPECT_EQ(rowsWithKey("booth_id"), 1);
    // Keys and values are data, never part of a statement.
    const QString odd = QStringLiteral("x'); drop table app_settings; --");
    // Spliced into a statement, the quote would close the literal and the drop would run. The last
    // read of booth_id shows that the table and its other row survived.
    repo->settings().setAppSetting(odd, odd);
    EXPECT_EQ(repo->settings().getAppSetting(odd), odd);
    EXPECT_EQ(repo->settings().getAppSetting("booth_id"), "second");
}

TEST_F(LocalStoreSettingsTest, PinIsCheckedOnlyWhileOn) {
    // Off: every entry passes, even an empty one.
    EXPECT_TRUE(repo->settings().verifyAdminPin(""));
    // Saved with blanks around it, yet plain "4711" is accepted below, so the PIN is trimmed
    // before it is hashed.
    repo->settings().updateAdminPin(true, QStringLiteral(" 4711 "));
    const QString stored = repo->settings().getAppSetting("admin_pin_hash");
    EXPECT_TRUE(stored.startsWith("pbkdf2_sha256$")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("4711"));

    struct Entry {
        const char* pin;
        bool accepted;
    };
    // Outer blanks and tabs of an entry are ignored, but one digit more or less is refused. The
    // empty entry, which passed while the check was off, now fails.
    for (const Entry& e : {Entry{"4711", true}, Entry{"  4711\t", true}, Entry{"47111", false},
                           Entry{"471", false}, Entry{"", false}}) {
        EXPECT_EQ(repo->settings().verifyAdminPin(e.pin), e.accepted) << e.pin;
    }

    // Switching off keeps the stored hash; the comparison with stored further down depends on
    // that.
    repo->settings().updateAdminPin(false, std::nullopt);
    EXPECT_TRUE(repo->settings().verifyAdminPin("0000"));
    // Switching on again without a new PIN keeps the old one; a blank new PIN is no PIN.
    repo->settings().updateAdminPin(true, QStringLiteral("   "));
    // Equal text proves that nothing was hashed again, since a fresh salt would have given a
    // different verifier.
    EXPECT_EQ(repo->settings().getAppSetting("admin_pin_hash"), stored);
    EXPECT_TRUE(repo->settings().verifyAdminPin("4711"));
    EXPECT_FALSE(repo->settings().verifyAdminPin("0000"));
}

TEST_F(LocalStoreSettingsTest, EverySavedPinGetsItsOwnSalt) {
    repo->settings().updateAdminPin(true, QStringLiteral("1234"));
    const QString first = repo->settings().getAppSetting("admin_pin_hash");
    repo->settings().updateAdminPin(true, QStringLiteral("1234"));
    // The same PIN saved twice gives two different texts. Both can still be checked because the
    // salt travels inside the verifier.
    EXPECT_NE(repo->settings().getAppSetting("admin_pin_hash"), first);
    EXPECT_TRUE(repo->settings().verifyAdminPin("1234"));
}

TEST_F(LocalStoreSettingsTest, PinOnWithoutVerifierRefusesEverything) {
    // Writes the flag directly to reach a state with the check on and no hash stored. That state
    // must refuse even the empty entry, the opposite of the check being off.
    repo->settings().setAppSetting("admin_pin_enabled", "1");
    EXPECT_FALSE(repo->settings().verifyAdminPin(""));
    EXPECT_FALSE(repo->settings().verifyAdminPin("1234"));
}

TEST_F(LocalStoreSettingsTest, OlderUnsaltedVerifierIsAcceptedAndReplaced) {
    // SHA-256 of "2468", as older versions stored it.
    const QString older =
        QStringLiteral("a1fb4e703a9ef1fa4936801721ff285a97ac85330856674412e054892afe6972");
    repo->settings().setAppSetting("admin_pin_enabled", "1");
    repo->settings().setAppSetting("admin_pin_hash", older);
    // A wrong entry must leave the older hash untouched; only a successful check may replace it,
    // as only then is the right PIN at hand to hash anew.
    EXPECT_FALSE(repo->settings().verifyAdminPin("2469"));
    EXPECT_EQ(repo->settings().getAppSetting("admin_pin_hash"), older);
    EXPECT_TRUE(repo->settings().verifyAdminPin(" 2468 "));
    const QString replaced = repo->settings().getAppSetting("admin_pin_hash");
    EXPECT_TRUE(replaced.startsWith("pbkdf2_sha256$")) << replaced.toStdString();
    // Checked again against the replacement, which must accept the same PIN and still refuse its
    // neighbour 2469.
    EXPECT_TRUE(repo->settings().verifyAdminPin("2468"));
    EXPECT_FALSE(repo->settings().verifyAdminPin("2469"));
}

TEST(PinVerifierTest, DamagedOrForeignVerifiersMatchNothing) {
    const QString good = makePinVerifier(QStringLiteral("1234"));
    // Stops the test on failure: the damaged variants are cut from this verifier, and their
    // mismatches would prove nothing if the intact one did not match.
    ASSERT_EQ(checkPinVerifier(good, "1234"), PinCheck::match);
    const QStringList parts = good.split('$');
    const QString hugeWork = parts[0] + "$999999999$" + parts[2] + "$" + parts[3];
    const QString otherWork = parts[0] + "$1$" + parts[2] + "$" + parts[3];
    // Each variant must give a mismatch and not an exception: empty text, the PIN in clear, a huge
    // or altered work number, a third field that is not hex, a last field cut to ten characters,
    // and another scheme. The clear text "1234" equals the entry and still does not count.
    for (const QString& stored :
         {QString(), QStringLiteral("1234"), hugeWork, otherWork,
          QStringLiteral("pbkdf2_sha256$1000$zz$") + parts[3],
          parts[0] + "$" + parts[1] + "$" + parts[2] + "$" + parts[3].left(10),
          QStringLiteral("md5$1$00$00"),
          // Upper-case hex is no verifier of older versions.
          QStringLiteral("03AC674216F3E15C761EE1A5E255F067953623C8B388B4459E13F978D7C846F4")}) {
        EXPECT_EQ(checkPinVerifier(stored, "1234"), PinCheck::mismatch) << stored.toStdString();
    }
    // The same digits in lower case do match, with a result of their own, so that a caller can
    // tell when a stored verifier is due for replacement.
    EXPECT_EQ(
        checkPinVerifier(
            QStringLiteral("03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4"),
            "1234"),
        PinCheck::matchOfOlderForm);
}

TEST_F(LocalStoreSettingsTest, UnattendedEventFollowsTheMode) {
    // The mode has not been switched on yet, so the id is ignored and the entry stays empty.
    repo->settings().setActiveUnattendedEvent(QStringLiteral("event-1"));
    EXPECT_EQ(repo->settings().getAppSetting("active_unattended_event_id"), "");
    repo->settings().updateUnattendedMode(true);
    repo->settings().setActiveUnattendedEvent(QStringLiteral("event-1"));
    EXPECT_EQ(repo->settings().getAppSetting("unattended_mode_enabled"), "1");
    EXPECT_EQ(repo->settings().getAppSetting("active_unattended_event_id"), "event-1");
    repo->settings().setActiveUnattendedEvent(std::nullopt);
    EXPECT_EQ(repo->settings().getAppSetting("active_unattended_event_id"), "");
    repo->settings().setActiveUnattendedEvent(QStringLiteral("event-2"));
    // Switching off clears event-2 along with the flag, so a later switch-on does not resume an
    // old event.
    repo->settings().updateUnattendedMode(false);
    EXPECT_EQ(repo->settings().getAppSetting("unattended_mode_enabled"), "0");
    EXPECT_EQ(repo->settings().getAppSetting("active_unattended_event_id"), "");
    // While off, a stored id stays as it is.
    repo->settings().setAppSetting("active_unattended_event_id", "kept");
    repo->settings().setActiveUnattendedEvent(QStringLiteral("event-3"));
    EXPECT_EQ(repo->settings().getAppSetting("active_unattended_event_id"), "kept");
}

TEST_F(LocalStoreSettingsTest, PauseTourAndQrPaymentAreStoredAsText) {
    repo->settings().updateTechnicalPauseActive(true);
    EXPECT_EQ(repo->settings().getAppSetting("technical_pause_active"), "1");
    repo->settings().updateTechnicalPauseActive(false);
    EXPECT_EQ(repo->settings().getAppSetting("technical_pause_active"), "0");

    EXPECT_FALSE(repo->settings().isFirstRunTutorialOffered());
    repo->settings().markFirstRunTutorialOffered();
    EXPECT_TRUE(repo->settings().isFirstRunTutorialOffered());
    EXPECT_EQ(repo->settings().getAppSetting("first_run_tutorial_offered"), "1");

    repo->settings().updateBoothQrPayment(
        payments::BoothQrPayment({.enabled = true,
                                  .priceMinor = 2500,
                                  .outageBehavior = payments::PaymentOutageBehavior::free}));
    // Compares the exact text, so key names, their order and the compact form are all part of what
    // is stored.
    EXPECT_EQ(repo->settings().getAppSetting("qr_payment_json"),
              R"({"enabled":true,"priceMinor":2500,"outageBehavior":"free"})");
    EXPECT_EQ(repo->settings().boothQrPayment().priceMinor(), 2500);
    // Broken JSON, empty text, an array and an object with missing keys all read as the default
    // payment. The last one shows that a partial object is not merged with defaults.
    for (const char* unreadable : {"{not json", "", "[]", R"({"enabled":true})"}) {
        repo->settings().setAppSetting("qr_payment_json", unreadable);
        EXPECT_EQ(repo->settings().boothQrPayment(), payments::BoothQrPayment()) << unreadable;
    }
}

struct LocaleCase {
    const char* locale;
    const char* language;
};

TEST(BoothLanguageForLocaleTest, PicksTheLanguagePart) {
    // The language is what precedes the first separator, trimmed and in lower case: " SK_sk "
    // gives sk. Names without a language (C, POSIX, empty, "_US") give Czech, while a language
    // that is named but not offered, such as pt, gives English.
    const LocaleCase cases[] = {
        {"de_DE.UTF-8", "de"}, {"de-AT@euro", "de"}, {" SK_sk ", "sk"}, {"uk_UA", "uk"},
        {"C", "cs"},           {"POSIX", "cs"},      {"C.UTF-8", "cs"}, {"", "cs"},
        {"_US", "cs"},         {"pt_BR", "en"},      {"en_GB", "en"},   {"iw_IL", "en"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsStore::boothLanguageForSystemLocale(QString::fromLatin1(c.locale)),
                  c.language)
            << c.locale;
    }
}

class LocalStoreLanguageTest : public LocalStoreSettingsTest {
  protected:
    void addEvent(const char* id, const char* language, bool current) {
        SQLite::Database db = store.inspect();
        // The print columns are literals, so parameter 4 is the language although it is the sixth
        // column. The id doubles as name and slug.
        SQLite::Statement insert(db, "insert into events (id, name, slug, print_enabled, "
                                     "print_copies, language, is_current, created_at, updated_at) "
                                     "values (?, ?, ?, 1, 1, ?, ?, '', '')");
        insert.bind(1, id);
        insert.bind(2, id);
        insert.bind(3, id);
        insert.bind(4, language);
        insert.bind(5, current ? 1 : 0);
        insert.exec();
    }
};

TEST_F(LocalStoreLanguageTest, BoothLanguageFollowsTheCurrentEvent) {
    repo->settings().setAppSetting("booth_language", "sk");
    EXPECT_EQ(repo->settings().loadBoothLanguage(), "sk");
    addEvent("e1", "de", true);
    // The current event's language wins over the stored sk, and loading also writes it back to
    // booth_language.
    EXPECT_EQ(repo->settings().loadBoothLanguage(), "de");
    EXPECT_EQ(repo->settings().getAppSetting("booth_language"), "de");
    {
        SQLite::Database db = store.inspect();
        // With no current event the stored value decides again. It is now de, left by the load
        // above, and no longer sk.
        db.exec("update events set is_current = 0");
    }
    EXPECT_EQ(repo->settings().loadBoothLanguage(), "de");
}

TEST_F(LocalStoreLanguageTest, WithoutStoredLanguageTheSystemLocaleDecides) {
    store.environment["LANG"] = "fr_FR.UTF-8";
    store.environment["LC_MESSAGES"] = "pl_PL.UTF-8";
    // The fixture's store was opened with the earlier variables, and open hands over a copy of
    // them, so the change takes effect only in a newly opened store.
    repo = store.open();
    EXPECT_EQ(repo->systemLocaleName(), "pl_PL.UTF-8");
    EXPECT_EQ(repo->settings().loadBoothLanguage(), "pl");
    // A language derived from the locale is not stored, unlike one taken from an event, which is
    // written back below.
    EXPECT_EQ(repo->settings().getAppSetting("booth_language"), "");
    // An event language outside the nine is read as Czech.
    addEvent("e1", "xx", true);
    EXPECT_EQ(repo->settings().loadBoothLanguage(), "cs");
    EXPECT_EQ(repo->settings().getAppSetting("booth_language"), "cs");
}

TEST_F(LocalStoreLanguageTest, AppLanguageIsTakenOnceFromTheBoothLanguage) {
    repo->settings().setAppSetting("booth_language", "es");
    EXPECT_EQ(repo->settings().loadAppLanguage(), "es");
    EXPECT_EQ(repo->settings().getAppSetting("app_language"), "es");
    repo->settings().setAppSetting("booth_language", "fr");
    // The first load copied es into app_language, so the later change of the booth language to fr
    // no longer reaches it.
    EXPECT_EQ(repo->settings().loadAppLanguage(), "es");
    // Saving normalises to the language part, RU_ru to ru. An unsupported pt then loads as Czech,
    // not as the English that a pt system locale gives.
    repo->settings().saveAppLanguage("RU_ru");
    EXPECT_EQ(repo->settings().getAppSetting("app_language"), "ru");
    repo->settings().saveAppLanguage("pt");
    EXPECT_EQ(repo->settings().loadAppLanguage(), "cs");
}

} // namespace
} // namespace mivo::storage
