// The session codes panel over a real code store in a per-test folder, driven by clicks: the
// counts after two generations, the export into a folder the test picks for the operator, the
// clipboard, the empty and failing cases, the compact form and a late status. One screenshot.
#include "app/admin/session_codes_panel.h"
#include "app/l10n/localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/support/pending_completion.h"
#include "platform/scoped_temp_folder.h"
#include "testing/data_home_folders.h"
#include "testing/file_text.h"
#include "testing/screenshots.h"
#include "testing/settle_events.h"
#include "testing/shown_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::admin {
namespace {

// Answers for the operator: the folder, or a cancel when none; counts the questions.
class TestFolderPicker final : public FolderPicker {
  public:
    // Records the title before waiting on the gate, so a test can see that the question was asked
    // while the answer is still held back.
    QCoro::Task<std::optional<QString>> pickFolder(QString title) override {
        titles.push_back(title);
        if (gate) {
            QCoro::Task<std::optional<bool>> waiting = gate->wait(std::chrono::milliseconds(-1));
            co_await waiting;
        }
        // A copy: co_return of a member would move it away.
        const std::optional<QString> given = answer;
        co_return given;
    }
    std::optional<QString> answer;
    std::vector<QString> titles;
    // When set, the operator answers only once it completes.
    std::optional<support::PendingCompletion<bool>> gate;
};

// Opens the panel in a shown window over the same data folder that store_ uses, so a test can
// prepare and check the database behind the panel's back. Widgets are looked up by name at each
// use, because the panel lays itself out again on every change and a kept pointer could dangle.
class SessionCodesPanelTest : public ::testing::Test {
  protected:
    // The colour check on the generate button compares pixels with the theme's primary colour, so
    // the theme must be applied first.
    void SetUp() override { shell::applyTheme(*qApp); }

    platform::KnownFolders folders() const { return mivo::testing::dataHomeFolders(data_.path()); }
    // Puts the panel on a page, shows it in a new navigator_ and returns once the first load,
    // begun at construction, is over.
    SessionCodesPanel* open(const QString& eventId, bool compact = false,
                            const l10n::AppLocalizations* texts = nullptr) {
        SessionCodesPanelEnvironment environment{folders(), &picker_, clock_, texts};
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("page"));
        auto* panel = new SessionCodesPanel(eventId, QStringLiteral("Svatba Nováků"), compact,
                                            std::move(environment), page);
        panel->setGeometry(24, 24, 520, 400);
        navigator_ = std::make_unique<shell::Navigator>(page);
        EXPECT_TRUE(mivo::testing::showExposed(*navigator_, QSize(568, 460)));
        waitIdle(panel);
        return panel;
    }
    // Spins the event loop for up to 10 s until busy() clears, then lets pending events settle. It
    // does not wait for an action that has yet to set busy.
    static void waitIdle(SessionCodesPanel* panel) {
        EXPECT_TRUE(QTest::qWaitFor([panel] { return !panel->state().busy(); }, 10000));
        mivo::testing::settleEvents();
    }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return mivo::testing::shownChild<T>(*navigator_, name);
    }
    // A label that is not shown yields a marker text, so a comparison fails with a readable value
    // and no null is dereferenced.
    QString text(const QString& name) const {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Both switch rows name their toggle alike, so the row is found first and the checkbox
    // searched inside it.
    QCheckBox* toggle(const QString& row) const {
        QWidget* found = find(row);
        return found ? found->findChild<QCheckBox*>(QStringLiteral("adminSettingSwitchToggle"))
                     : nullptr;
    }
    void click(SessionCodesPanel* panel, QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        waitIdle(panel);
    }
    void tap(SessionCodesPanel* panel, const QString& name) { click(panel, find(name)); }
    // A tap on the switch's indicator.
    void flip(SessionCodesPanel* panel, const QString& row) {
        QCheckBox* box = toggle(row);
        ASSERT_NE(box, nullptr);
        QStyleOptionButton option;
        option.initFrom(box);
        // Asks the style where the indicator is drawn, because a click at the middle of a wide
        // checkbox may fall outside the part that reacts.
        const QRect indicator =
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
        waitIdle(panel);
    }
    bool enabled(const QString& name) const {
        QWidget* found = find(name);
        return found && found->isEnabled();
    }

    // Members are built top down and destroyed bottom up: store_ needs data_ for its path, and
    // navigator_ goes before picker_, to which the panel's environment points.
    platform::ScopedTempFolder data_{"session-codes-panel"};
    platform::ScopedTempFolder exports_{"session-codes-export"};
    storage::SessionCodeStore store_{folders()};
    // A set clock makes the export's file name known in advance.
    std::shared_ptr<support::ManualClock> clock_ = std::make_shared<support::ManualClock>(
        support::Clock::TimePoint(std::chrono::microseconds(1797681600123456)));
    TestFolderPicker picker_;
    std::unique_ptr<shell::Navigator> navigator_;
};

// Follows the counts through three generations and one redeemed code: 500, 1000, then 1000 - 1 +
// 500 = 1499 unused and 1 used.
TEST_F(SessionCodesPanelTest, TwoGenerationsAddUpAndTheCodesGoToAFileAndTheClipboard) {
    store_.setGlobalEnabled(true);
    store_.setEventEnabled(QStringLiteral("evt-1"), true);
    SessionCodesPanel* panel = open(QStringLiteral("evt-1"));
    EXPECT_EQ(text(QStringLiteral("sessionCodesTitle")), QStringLiteral("Svatba Nováků"));
    EXPECT_EQ(text(QStringLiteral("sessionCodesCounts")),
              QStringLiteral("0 nepoužitých · 0 použitých"));
    EXPECT_FALSE(enabled(QStringLiteral("sessionCodesExport")));
    EXPECT_FALSE(enabled(QStringLiteral("sessionCodesCopy")));

    tap(panel, QStringLiteral("sessionCodesGenerate"));
    EXPECT_EQ(text(QStringLiteral("sessionCodesCounts")),
              QStringLiteral("500 nepoužitých · 0 použitých"));
    EXPECT_EQ(text(QStringLiteral("sessionCodesInfo")),
              QStringLiteral("Vytvořeno 500 nových kódů. Exportujte je pro obsluhu."));
    tap(panel, QStringLiteral("sessionCodesGenerate"));
    EXPECT_EQ(text(QStringLiteral("sessionCodesCounts")),
              QStringLiteral("1000 nepoužitých · 0 použitých"));
    // The export text begins with a code, so its first four characters redeem one. This goes past
    // the panel, whose counts catch up at the next generation's reload.
    ASSERT_EQ(store_.redeem(QStringLiteral("evt-1"),
                            store_.exportUnused(QStringLiteral("evt-1")).left(4)),
              storage::SessionCodeResult::accepted);
    tap(panel, QStringLiteral("sessionCodesGenerate"));
    EXPECT_EQ(text(QStringLiteral("sessionCodesCounts")),
              QStringLiteral("1499 nepoužitých · 1 použitých"));

    // Read before the export and compared with both the file and the clipboard: neither action may
    // use up or change codes.
    const QString unused = store_.exportUnused(QStringLiteral("evt-1"));
    picker_.answer = QString::fromStdString(exports_.path().string());
    tap(panel, QStringLiteral("sessionCodesExport"));
    ASSERT_EQ(picker_.titles, std::vector<QString>{QStringLiteral("Kam uložit kódy?")});
    const QString file =
        QDir(*picker_.answer).filePath(QStringLiteral("mivobox-kody-1797681600123456.txt"));
    EXPECT_EQ(text(QStringLiteral("sessionCodesInfo")).toStdString(),
              (QStringLiteral("Uloženo: ") + file).toStdString());
    EXPECT_EQ(QString::fromStdString(mivo::testing::readFileText(file.toStdString())), unused);

    // No answer means cancel. The info line from the save above also vanishes, since every run
    // starts by clearing it.
    picker_.answer.reset();
    tap(panel, QStringLiteral("sessionCodesExport"));
    EXPECT_EQ(find(QStringLiteral("sessionCodesInfo")), nullptr) << "a cancel says nothing";
    EXPECT_EQ(find(QStringLiteral("sessionCodesError")), nullptr);

    QGuiApplication::clipboard()->clear();
    tap(panel, QStringLiteral("sessionCodesCopy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), unused);
    EXPECT_EQ(text(QStringLiteral("sessionCodesInfo")), QStringLiteral("Kódy zkopírovány."));

    const QImage shot =
        mivo::testing::grabScreenshot(*navigator_, navigator_->size(), QStringLiteral("admin"),
                                      QStringLiteral("session-codes-full"));
    // The filled generate button in the brand red, above its label.
    QWidget* generate = find(QStringLiteral("sessionCodesGenerate"));
    // Maps the button's centre into the screenshot. The sampled strip is 120 wide and 6 high and
    // starts 22 above the centre, so the label's letters do not count; more than half of it must
    // be the primary colour.
    const QPoint centre = generate->mapTo(navigator_.get(), generate->rect().center());
    EXPECT_GT(mivo::testing::shareOfColour(shot, QRect(centre.x() - 60, centre.y() - 22, 120, 6),
                                           shell::themeColors().primary, 16),
              0.5);
}

TEST_F(SessionCodesPanelTest, TheSwitchesWriteTheStoreAndTheEventSwitchAsksForTheBoothOne) {
    SessionCodesPanel* panel = open(QStringLiteral("evt-1"));
    EXPECT_EQ(find(QStringLiteral("sessionCodesGlobal"))->findChildren<QLabel*>().back()->text(),
              QStringLiteral("Pouze na tomto boothu"));
    // Looks the row up anew at each call, as the flip below makes the panel lay itself out again.
    auto eventSubtitle = [&] {
        return find(QStringLiteral("sessionCodesEvent"))->findChildren<QLabel*>().back()->text();
    };
    // The booth switch is still off, so the event row points to where it is turned on.
    EXPECT_EQ(eventSubtitle(), QStringLiteral("Zapněte vstup pomocí kódů v Servisních akcích."));
    flip(panel, QStringLiteral("sessionCodesGlobal"));
    EXPECT_TRUE(store_.status(QStringLiteral("evt-1")).globalEnabled);
    EXPECT_TRUE(toggle(QStringLiteral("sessionCodesGlobal"))->isChecked());
    // run() has reloaded the status, so turning on the booth switch also changes the event row's
    // text.
    EXPECT_EQ(eventSubtitle(), QStringLiteral("Jeden kód = jedno focení. Pouze na tomto boothu."));
    flip(panel, QStringLiteral("sessionCodesEvent"));
    EXPECT_TRUE(store_.status(QStringLiteral("evt-1")).eventEnabled);
    EXPECT_TRUE(toggle(QStringLiteral("sessionCodesEvent"))->isChecked());
}

TEST_F(SessionCodesPanelTest, AnEnglishConsoleShowsThePanelInEnglish) {
    store_.generate(QStringLiteral("evt-1"));
    const l10n::AppLocalizations& en = l10n::lookupAppLocalizations(u"en");
    SessionCodesPanel* panel = open(QStringLiteral("evt-1"), false, &en);
    const auto labels = [&](const char* row) {
        QStringList texts;
        for (const QLabel* label : find(QString::fromLatin1(row))->findChildren<QLabel*>()) {
            texts << label->text();
        }
        return texts;
    };
    EXPECT_TRUE(labels("sessionCodesGlobal").contains(QStringLiteral("Entry by codes")));
    EXPECT_TRUE(labels("sessionCodesGlobal").contains(QStringLiteral("On this booth only")));
    EXPECT_TRUE(labels("sessionCodesEvent").contains(QStringLiteral("Codes for this event")));
    EXPECT_TRUE(labels("sessionCodesEvent")
                    .contains(QStringLiteral("Switch on entry by codes under “Service actions”.")));
    const storage::SessionCodeStatus status = store_.status(QStringLiteral("evt-1"));
    // Rules out a pass on an empty store, where the count would be 0 as well.
    ASSERT_GT(status.unused, 0);
    EXPECT_EQ(text(QStringLiteral("sessionCodesCounts")),
              QStringLiteral("%1 unused · 0 used").arg(status.unused));
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("sessionCodesCopy"))
                    ->text()
                    .endsWith(QStringLiteral("Copy codes")));
    tap(panel, QStringLiteral("sessionCodesCopy"));
    EXPECT_EQ(text(QStringLiteral("sessionCodesInfo")), QStringLiteral("Codes copied."));
}

TEST_F(SessionCodesPanelTest, WithNoUnusedCodesAnExportFindsNothingToWrite) {
    SessionCodesPanel* panel = open(QStringLiteral("evt-1"));
    picker_.answer = QString::fromStdString(exports_.path().string());
    // The state is called directly because the export button is disabled without unused codes. A
    // QCoro task starts at once, so busy is already set when waitIdle() looks.
    QCoro::Task<> exporting = panel->state().exportCodes(picker_);
    waitIdle(panel);
    EXPECT_EQ(text(QStringLiteral("sessionCodesInfo")), QStringLiteral("Žádné nepoužité kódy."));
    EXPECT_TRUE(picker_.titles.empty()) << "no folder is asked for";
    EXPECT_TRUE(QDir(*picker_.answer).isEmpty());
}

TEST_F(SessionCodesPanelTest, TheCompactFormShowsOnlyTheEventSwitch) {
    // Codes exist, so the rows missing below are left out by the compact form and not for want of
    // codes.
    store_.generate(QStringLiteral("evt-1"));
    open(QStringLiteral("evt-1"), true);
    EXPECT_NE(find(QStringLiteral("sessionCodesEvent")), nullptr);
    for (const char* name : {"sessionCodesTitle", "sessionCodesGlobal", "sessionCodesCounts",
                             "sessionCodesGenerate", "sessionCodesExport", "sessionCodesCopy"}) {
        EXPECT_EQ(find(QString::fromLatin1(name)), nullptr) << name;
    }
}

TEST_F(SessionCodesPanelTest, FailuresShowTheErrorLineAndLeaveThePanelUsable) {
    store_.setGlobalEnabled(true);
    store_.generate(QStringLiteral("evt-1"));
    SessionCodesPanel* panel = open(QStringLiteral("evt-1"));

    // A folder that is a file: the write fails, the counts and the actions stay.
    const std::filesystem::path notAFolder = exports_.path() / "plain-file";
    mivo::testing::writeFileText(notAFolder, "x");
    // The export path now lies below plain-file, a regular file, so the write throws on the worker
    // and run() turns that into the error line.
    picker_.answer = QString::fromStdString(notAFolder.string());
    tap(panel, QStringLiteral("sessionCodesExport"));
    EXPECT_TRUE(text(QStringLiteral("sessionCodesError"))
                    .startsWith(QStringLiteral("Operace s kódy se nezdařila: ")))
        << text(QStringLiteral("sessionCodesError")).toStdString();
    // The throw skipped the status reload, so these counts come from the first load.
    EXPECT_EQ(text(QStringLiteral("sessionCodesCounts")),
              QStringLiteral("500 nepoužitých · 0 použitých"));
    EXPECT_TRUE(enabled(QStringLiteral("sessionCodesExport")));
    EXPECT_TRUE(enabled(QStringLiteral("sessionCodesGenerate")));
    EXPECT_EQ(find(QStringLiteral("sessionCodesProgress")), nullptr);

    // A blank event id: the store refuses it.
    panel->setEventId(QStringLiteral("  "));
    waitIdle(panel);
    // Everything after the prefix is the exception's own text, carried from the worker by
    // offUiThread().
    EXPECT_EQ(text(QStringLiteral("sessionCodesError")),
              QStringLiteral("Operace s kódy se nezdařila: An event is required."));
    EXPECT_FALSE(panel->state().busy());
    EXPECT_EQ(find(QStringLiteral("sessionCodesProgress")), nullptr);
    // The next event loads again and clears the error.
    panel->setEventId(QStringLiteral("evt-1"));
    waitIdle(panel);
    EXPECT_EQ(find(QStringLiteral("sessionCodesError")), nullptr);
    EXPECT_TRUE(toggle(QStringLiteral("sessionCodesEvent"))->isEnabled());
}

TEST_F(SessionCodesPanelTest, AStatusOfAnEventThePanelHasLeftIsDropped) {
    store_.generate(QStringLiteral("evt-1"));
    SessionCodesPanel* panel = open(QStringLiteral("evt-1"));
    ASSERT_EQ(panel->state().status()->unused, 500);
    // The export on evt-1 waits for the operator while the host moves the panel to evt-2.
    support::PendingCompletion<bool> gate;
    // The picker gets a copy, so the test relies on copies of a completion sharing one result:
    // completing gate below releases the picker.
    picker_.gate = gate;
    bool exported = false;
    // exported turns true only after the whole export task, its closing status reading included,
    // which is what the last checks need.
    QCoro::Task<> exporting =
        panel->state().exportCodes(picker_).then([&exported] { exported = true; });
    // The first question proves that the export has started on evt-1 and is held at the gate.
    ASSERT_TRUE(QTest::qWaitFor([this] { return picker_.titles.size() == 1U; }, 10000));
    // The old status goes at once (the new one may come back before setEventId returns).
    std::vector<int> shownUnused;
    // Records what each changed() would show: the unused count, or -1 without a status.
    QObject::connect(&panel->state(), &SessionCodesPanelState::changed, panel, [&] {
        shownUnused.push_back(panel->state().status() ? panel->state().status()->unused : -1);
    });
    panel->setEventId(QStringLiteral("evt-2"));
    ASSERT_FALSE(shownUnused.empty());
    // setEventId() emits right after dropping the status, so the first entry must be -1 and not
    // 500.
    EXPECT_EQ(shownUnused.front(), -1);
    // A status here can only be evt-2's, as evt-1's was dropped and its export is still waiting.
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->state().status().has_value(); }, 10000));
    EXPECT_EQ(panel->state().status()->unused, 0);
    // Now the operator cancels; the export reads evt-1's status, which nobody shows any more.
    gate.complete(true);
    // The picker's answer is unset, so the export ends as a cancel; run() then reads evt-1's 500
    // unused codes, finds eventId_ at evt-2 and leaves the status as it is.
    ASSERT_TRUE(QTest::qWaitFor([&exported] { return exported; }, 10000));
    waitIdle(panel);
    EXPECT_EQ(panel->state().status()->unused, 0) << "evt-1's status came too late";
    EXPECT_EQ(text(QStringLiteral("sessionCodesCounts")),
              QStringLiteral("0 nepoužitých · 0 použitých"));
}

} // namespace
} // namespace mivo::admin
