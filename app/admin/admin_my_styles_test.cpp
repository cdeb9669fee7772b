// The AI styles area's My styles view, driven like an operator against a real store, devcloud's
// identity and object storage, and a sync scope that counts the cycles asked for.
#include "app/admin/admin_layout_ai_styles.h"
#include "app/admin/admin_my_styles_view.h"
#include "app/admin/admin_pieces.h"
#include "app/admin/admin_prompt_pictures.h"
#include "app/admin/admin_prompts_fixture.h"
#include "app/admin/default_prompt.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localizations.h"
#include "testing/screenshots.h"

#include <QAbstractScrollArea>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace mivo::admin::testsupport {
namespace {

using mivo::testing::grabScreenshot;

// Each test puts styles into the store, opens the console, presses the buttons of a card or
// dialog, and then compares three things: the status text, the row read back from the store, and
// the number of syncs asked for. Styles created before the console opens are there from its first
// load; later changes show up once the view has reloaded, so the tests wait for the card to
// change. File picks come from a queue of prepared answers, and uploads go to devcloud, whose
// object metadata is read back.
class MyStylesTest : public PromptsConsoleTest {
  protected:
    // A file of exactly the size under the name, inside the test's folder.
    QString fileOfSize(const QString& name, qint64 size) {
        // The content is plain filler and not a picture, so the content types expected by the
        // tests have to come from the file's ending. Opening for writing truncates, so a name can
        // be used again, and the file is flushed and closed when the QFile leaves scope.
        const QString path = QString::fromStdString((temp_.path() / name.toStdString()).string());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return path;
    }
    // The id token of the auth as a bundle.
    std::shared_ptr<const cloud::CloudUploadAuth> withToken(std::optional<QString> token) {
        auto bundle = std::make_shared<cloud::CloudUploadAuth>();
        bundle->endpoint = QString::fromStdString(cloud_.uploadFunctionUrl());
        // The token is captured by value and lives in the function object held by the bundle. A
        // coroutine lambda reads its captures from that object, so the bundle has to outlive a
        // call that is still running.
        bundle->currentIdToken = [token]() -> QCoro::Task<std::optional<QString>> {
            co_return token;
        };
        return bundle;
    }
    // Reads the store anew on each call, so it shows what was written and not what a card
    // displays. With a count other than one it fails the test but still returns, using a blank
    // entry for an empty library so that front() is not called on it.
    storage::PromptLibraryEntry onlyEntry() {
        const QList<storage::PromptLibraryEntry> library =
            repo_->promptLibrary().loadPromptLibrary();
        EXPECT_EQ(library.size(), 1);
        return library.isEmpty() ? storage::PromptLibraryEntry{} : library.front();
    }
};

TEST_F(MyStylesTest, AnEmptyLibraryShowsItsTextAndBothAddButtons) {
    open();
    EXPECT_EQ(labelText(QStringLiteral("adminNoAiStyles")), en().adminNoAiStyles());
    ASSERT_NE(find(QStringLiteral("adminAddSimplePrompt")), nullptr);
    ASSERT_NE(find(QStringLiteral("adminAddCompletePrompt")), nullptr);
    // The default block shows the built-in reference and offers no restore.
    auto* picture = find<AdminPromptPicture>(QStringLiteral("adminDefaultReferencePicture"));
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->hasPicture());
    EXPECT_EQ(find(QStringLiteral("adminRestoreDefaultPhoto")), nullptr);
}

TEST_F(MyStylesTest, TheEditorStoresOnlyWhatWasConfirmedWithBothTexts) {
    open();
    // Loading may leave a status of its own, so the text after opening is kept as the baseline for
    // "the status stays" instead of expecting an empty one.
    const QString loaded = state().status();

    // Cancel, and a tap outside: nothing stored, the status stays.
    tap(QStringLiteral("adminAddSimplePrompt"));
    ASSERT_NE(find(QStringLiteral("adminPromptEditorDialog")), nullptr);
    EXPECT_EQ(labelText(QStringLiteral("adminPromptEditorTitle")), en().adminNewPromptTitle());
    type(QStringLiteral("adminPromptName"), QStringLiteral("neon"));
    tap(QStringLiteral("adminPromptEditorCancel"));
    // The dialog closes asynchronously. Without the wait, the next press and the texts typed after
    // it could meet the dialog that is still closing.
    ASSERT_TRUE(waitFor([this] { return topDialog() == nullptr; }));
    tap(QStringLiteral("adminAddSimplePrompt"));
    type(QStringLiteral("adminPromptText"), QStringLiteral("make it glow"));
    // Rejecting the dialog stands in for the tap outside. The prompt text was typed but the name
    // was not, and neither may reach the store.
    topDialog()->reject();
    ASSERT_TRUE(waitFor([this] { return topDialog() == nullptr; }));
    EXPECT_TRUE(repo_->promptLibrary().loadPromptLibrary().isEmpty());
    EXPECT_EQ(state().status(), loaded);
    EXPECT_EQ(scope_.syncRequests, 0);

    // A name of spaces: nothing stored, the required-fields status.
    tap(QStringLiteral("adminAddSimplePrompt"));
    // Three blanks trim to an empty name, which counts as missing although the field is not empty.
    // The dialog closes all the same, and the refusal shows in the status alone.
    type(QStringLiteral("adminPromptName"), QStringLiteral("   "));
    type(QStringLiteral("adminPromptText"), QStringLiteral("make it glow"));
    tap(QStringLiteral("adminPromptEditorSave"));
    ASSERT_TRUE(waitFor([this] { return topDialog() == nullptr; }));
    EXPECT_TRUE(repo_->promptLibrary().loadPromptLibrary().isEmpty());
    EXPECT_EQ(state().status(), en().adminStatusPromptFieldsRequired());
    EXPECT_EQ(scope_.syncRequests, 0);

    // A complete prompt, texts trimmed: stored, one sync, shown after the reload.
    tap(QStringLiteral("adminAddCompletePrompt"));
    // The outer blanks are there to be removed: " neon " has to be stored as "neon" and "make it
    // glow  " as "make it glow". The entry is read from the store, so trimming just for display
    // would not pass.
    type(QStringLiteral("adminPromptName"), QStringLiteral(" neon "));
    type(QStringLiteral("adminPromptText"), QStringLiteral("make it glow  "));
    tap(QStringLiteral("adminPromptEditorSave"));
    ASSERT_TRUE(waitFor([this] { return state().status() == en().adminStatusPromptCreated(); }));
    storage::PromptLibraryEntry created = onlyEntry();
    EXPECT_EQ(created.name, QStringLiteral("neon"));
    EXPECT_EQ(created.prompt, QStringLiteral("make it glow"));
    EXPECT_FALSE(created.useSimplePrompt);
    EXPECT_EQ(scope_.syncRequests, 1);
    // The status changes once the prompt is stored, while the card appears with the reload after
    // it, so it needs a wait of its own.
    ASSERT_TRUE(waitFor([&] { return card(created.id) != nullptr; }));
    EXPECT_EQ(labelText(QStringLiteral("adminPromptKind"), card(created.id)),
              en().adminPromptTypeComplete());

    // Editing starts from the entry; the switch turned on is stored.
    click(inCard(created.id, QStringLiteral("adminPromptEdit")));
    EXPECT_EQ(labelText(QStringLiteral("adminPromptEditorTitle")), en().adminEditPromptTitle());
    // The type in the search matters, because the cards' name labels carry the same object name as
    // the editor's field.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("adminPromptName"))->text(), QStringLiteral("neon"));
    // The search is limited to the dialog, so a switch of the same name on the page behind it
    // cannot be picked. It starts off because this style was added as a complete prompt.
    auto* toggle = find<QAbstractButton>(QStringLiteral("adminSettingSwitchToggle"), topDialog());
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isChecked());
    click(toggle);
    tap(QStringLiteral("adminPromptEditorSave"));
    ASSERT_TRUE(waitFor([this] { return state().status() == en().adminStatusPromptUpdated(); }));
    EXPECT_TRUE(onlyEntry().useSimplePrompt);
    EXPECT_EQ(scope_.syncRequests, 2);
    ASSERT_TRUE(waitFor([&] {
        return labelText(QStringLiteral("adminPromptKind"), card(created.id)) ==
               en().adminSimplePromptSwitch();
    }));
}

TEST_F(MyStylesTest, TheEditorsSwitchSaysWhatItsPositionMeans) {
    open();
    tap(QStringLiteral("adminAddSimplePrompt"));
    // Looks for the text among the dialog's visible labels. Hidden labels are left out, so the
    // check works whether the dialog swaps the text of one label or shows one of two.
    const auto subtitleShown = [this](const QString& text) {
        for (QLabel* label : topDialog()->findChildren<QLabel*>()) {
            if (label->isVisibleTo(topDialog()) && label->text() == text) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(subtitleShown(en().adminSimplePromptOn()));
    click(find<QAbstractButton>(QStringLiteral("adminSettingSwitchToggle"), topDialog()));
    EXPECT_TRUE(subtitleShown(en().adminSimplePromptOff()));
    EXPECT_FALSE(subtitleShown(en().adminSimplePromptOn()));
    // Both fields are the booth's: read-only, no system keyboard.
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("adminPromptName"))->isReadOnly());
    EXPECT_TRUE(find<QPlainTextEdit>(QStringLiteral("adminPromptText"))->isReadOnly());
    tap(QStringLiteral("adminPromptName"));
    ASSERT_NE(keyboard(), nullptr);
    EXPECT_EQ(labelText(QStringLiteral("boothKeyboardTitle")), en().adminPromptNameKeyboardTitle());
    click(keyboard()->findChild<QAbstractButton*>(QStringLiteral("boothKeyboardCancel")));
    waitFor([this] { return keyboard() == nullptr; });
    type(QStringLiteral("adminPromptName"), QStringLiteral("x"));
    // A QPlainTextEdit is a scroll area and receives its mouse events on the viewport. A click
    // sent to the widget itself would not take the path of a real tap.
    click(find<QPlainTextEdit>(QStringLiteral("adminPromptText"))->viewport());
    ASSERT_NE(keyboard(), nullptr);
    EXPECT_EQ(labelText(QStringLiteral("boothKeyboardTitle")), en().adminPromptTextKeyboardTitle());
}

TEST_F(MyStylesTest, DeleteRetryAndRestoreRunTheirStoreOperationWithTheirSync) {
    const storage::PromptLibraryEntry kept = repo_->promptLibrary().createPrompt(
        QStringLiteral("Kept"), QStringLiteral("keep it"), true);
    const storage::PromptLibraryEntry gone = repo_->promptLibrary().createPrompt(
        QStringLiteral("Gone"), QStringLiteral("drop it"), true);
    // A copy of the kept style with the same id, so writing it replaces that row instead of adding
    // a third; the count of two after the cancelled delete depends on this. It has a failed sample
    // for the retry and a photo of its own for Original.
    storage::PromptLibraryEntry failed = kept;
    failed.previewStatus = QStringLiteral("failed");
    failed.referenceUrl = hostPicture(QStringLiteral("own"), Qt::darkCyan);
    failed.referenceObjectPath = QStringLiteral("prompt-references/u/x/1.jpg");
    putRemotePrompt(failed);
    open();

    // The delete confirmation names the style; cancel keeps it.
    click(inCard(gone.id, QStringLiteral("adminPromptDelete")));
    EXPECT_EQ(labelText(QStringLiteral("adminDeletePromptDialogBody")),
              en().adminDeletePromptBody(QStringLiteral("Gone")));
    tap(QStringLiteral("adminDeletePromptCancel"));
    waitFor([this] { return topDialog() == nullptr; });
    EXPECT_EQ(repo_->promptLibrary().loadPromptLibrary().size(), 2);
    click(inCard(gone.id, QStringLiteral("adminPromptDelete")));
    tap(QStringLiteral("adminDeletePromptConfirm"));
    ASSERT_TRUE(waitFor([this] { return state().status() == en().adminStatusPromptDeleted(); }));
    EXPECT_EQ(card(gone.id), nullptr);
    EXPECT_EQ(repo_->promptLibrary().loadPromptLibrary().size(), 1);
    // Unlike the retry and the restored photo below, a delete does not ask the scope for a sync.
    // The later counts of 1 and 2 build on this zero.
    EXPECT_EQ(scope_.syncRequests, 0);

    // A failed sample: its box and the retry.
    ASSERT_NE(card(kept.id), nullptr);
    EXPECT_EQ(labelText(QStringLiteral("adminPromptPreviewStateText"), card(kept.id)),
              en().adminPromptPreviewFailed());
    tapAndWait(inCard(kept.id, QStringLiteral("adminPromptRetry")));
    EXPECT_EQ(state().status(), en().adminStatusPromptPreviewRegenerating());
    EXPECT_EQ(onlyEntry().previewStatus, QStringLiteral("queued"));
    EXPECT_EQ(scope_.syncRequests, 1);
    // The card is checked first because it may be missing for a moment during the reload, and a
    // missing card must not pass for one whose retry button is gone.
    ASSERT_TRUE(waitFor(
        [&] { return card(kept.id) && !inCard(kept.id, QStringLiteral("adminPromptRetry")); }));

    // The style's own photo: Original clears it and queues a sample.
    tapAndWait(inCard(kept.id, QStringLiteral("adminPromptOriginal")));
    EXPECT_EQ(state().status(), en().adminStatusPromptReferenceRestored());
    EXPECT_TRUE(onlyEntry().referenceUrl.isEmpty());
    EXPECT_EQ(scope_.syncRequests, 2);
    ASSERT_TRUE(waitFor(
        [&] { return card(kept.id) && !inCard(kept.id, QStringLiteral("adminPromptOriginal")); }));
}

TEST_F(MyStylesTest, ReferencePhotosAreSizeCheckedTypedAndStoredUnderTheirPath) {
    const storage::PromptLibraryEntry style = repo_->promptLibrary().createPrompt(
        QStringLiteral("Neon"), QStringLiteral("make it glow"), true);
    open();
    const std::string uid = cloud_.account().uid;

    // One byte over 15 MiB: refused before any request.
    picker_->answers.push_back(fileOfSize(QStringLiteral("big.jpg"), kLargestReferencePhoto + 1));
    click(inCard(style.id, QStringLiteral("adminPromptPhoto")));
    EXPECT_EQ(state().status(), en().adminStatusReferencePhotoTooLarge());
    EXPECT_TRUE(uploads().empty());
    EXPECT_EQ(picker_->offered, (QStringList{"jpg", "jpeg", "png", "webp"}));

    // Exactly 15 MiB as ".JPEG": image/jpeg under ".jpg", the style's row changed.
    picker_->answers.push_back(fileOfSize(QStringLiteral("exact.JPEG"), kLargestReferencePhoto));
    // 15 MiB through devcloud's multipart intake takes a while.
    tapAndWait(inCard(style.id, QStringLiteral("adminPromptPhoto")), 60000);
    EXPECT_EQ(state().status(), en().adminStatusPromptReferenceChanged());
    storage::PromptLibraryEntry changed = onlyEntry();
    const QString prefix =
        QStringLiteral("prompt-references/%1/%2/").arg(QString::fromStdString(uid), style.id);
    // An ASSERT, because the stamp below is cut out by the length of this prefix and would be
    // meaningless with a different path.
    ASSERT_TRUE(changed.referenceObjectPath.startsWith(prefix))
        << changed.referenceObjectPath.toStdString();
    ASSERT_TRUE(changed.referenceObjectPath.endsWith(QStringLiteral(".jpg")));
    // What remains between the folder and the ending: "prompt-references/u/s/1700000000000001.jpg"
    // gives "1700000000000001", since chopped(4) drops ".jpg". If it is not a number, toLongLong
    // gives 0 and the bound fails too.
    const QString stamp = changed.referenceObjectPath.mid(prefix.size()).chopped(4);
    bool digits = false;
    EXPECT_GT(stamp.toLongLong(&digits), 1'700'000'000'000'000LL);
    EXPECT_TRUE(digits);
    EXPECT_EQ(changed.referenceHash, stamp);
    EXPECT_FALSE(changed.referenceUrl.isEmpty());
    EXPECT_EQ(changed.previewStatus, QStringLiteral("queued"));
    const std::optional<Json> stored =
        cloud_.objectMetadata(changed.referenceObjectPath.toStdString());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->value("contentType", ""), "image/jpeg");
    // The size is searched for in the metadata's whole text, so the check holds whether the field
    // is stored as a number or as a string.
    EXPECT_NE(stored->dump().find(std::to_string(kLargestReferencePhoto)), std::string::npos)
        << stored->dump();
    EXPECT_EQ(scope_.syncRequests, 1);

    // The default photo as ".webp": image/webp under "default", then Restore the original.
    picker_->answers.push_back(fileOfSize(QStringLiteral("mine.webp"), 2048));
    tapAndWait(find(QStringLiteral("adminChangeDefaultPhoto")));
    EXPECT_EQ(state().status(), en().adminStatusDefaultReferenceChanged());
    const PromptReferenceDefaults defaults = repo_->promptLibrary().loadPromptReferenceDefaults();
    EXPECT_TRUE(defaults.objectPath.startsWith(
        QStringLiteral("prompt-references/%1/default/").arg(QString::fromStdString(uid))));
    EXPECT_TRUE(defaults.objectPath.endsWith(QStringLiteral(".webp")));
    EXPECT_EQ(cloud_.objectMetadata(defaults.objectPath.toStdString())->value("contentType", ""),
              "image/webp");
    // Changing the default must not touch a style that has its own photo, so the path from the
    // first upload has to be unchanged.
    EXPECT_EQ(onlyEntry().referenceObjectPath, changed.referenceObjectPath)
        << "the styles keep their photos";
    ASSERT_TRUE(
        waitFor([this] { return find(QStringLiteral("adminRestoreDefaultPhoto")) != nullptr; }));
    tapAndWait(find(QStringLiteral("adminRestoreDefaultPhoto")));
    EXPECT_EQ(state().status(), en().adminStatusDefaultReferenceRestored());
    EXPECT_FALSE(repo_->promptLibrary().loadPromptReferenceDefaults().isCustom());
    ASSERT_TRUE(
        waitFor([this] { return find(QStringLiteral("adminRestoreDefaultPhoto")) == nullptr; }));
    auto* picture = find<AdminPromptPicture>(QStringLiteral("adminDefaultReferencePicture"));
    ASSERT_NE(picture, nullptr);
    // QImage compares the pixels, so this shows that the built-in picture is really back on screen
    // and not just that the custom address was cleared from the store.
    EXPECT_EQ(picture->image(), builtInReferencePicture());
    // One sync each for the style's photo, the default photo and the restored default. The refused
    // file at the start added none.
    EXPECT_EQ(scope_.syncRequests, 3);

    // A cancelled pick changes nothing.
    const QString before = state().status();
    // No answer was queued for this pick and the earlier ones are used up, so the picker has no
    // file to give. Even the status of the previous action must stay.
    click(find(QStringLiteral("adminChangeDefaultPhoto")));
    EXPECT_EQ(state().status(), before);
}

TEST_F(MyStylesTest, RestoreTheOriginalNeedsBothTheAddressAndTheObjectPath) {
    struct Case {
        const char* url;
        const char* objectPath;
        bool offered;
    };
    for (const Case& c :
         {Case{"https://x/p.jpg", "", false}, Case{"", "prompt-references/a", false},
          Case{"https://x/p.jpg", "prompt-references/a", true}}) {
        // Set before the console opens, so that the first load already sees it. An address without
        // an object path, or a path without an address, does not count as a custom photo.
        repo_->promptLibrary().setPromptReferenceDefaults(PromptReferenceDefaults{
            QString::fromLatin1(c.url), QString::fromLatin1(c.objectPath), QStringLiteral("1")});
        open();
        EXPECT_EQ(find(QStringLiteral("adminRestoreDefaultPhoto")) != nullptr, c.offered)
            << c.url << " " << c.objectPath;
        // Removes the console, so that a button from one case cannot be found in the next and the
        // next open() starts from the new defaults.
        navigator_.reset();
    }
}

TEST_F(MyStylesTest, RefusedUploadsLeaveTheStoreAlone) {
    const storage::PromptLibraryEntry style = repo_->promptLibrary().createPrompt(
        QStringLiteral("Neon"), QStringLiteral("make it glow"), true);
    // A token whose claims name no account (the signature is not read here).
    const QString noAccount = QStringLiteral("eyJhbGciOiJub25lIn0.") +
                              QString::fromLatin1(QByteArray(R"({"email":"x@example.test"})")
                                                      .toBase64(QByteArray::Base64UrlEncoding |
                                                                QByteArray::OmitTrailingEquals)) +
                              QStringLiteral(".c2ln");
    struct Case {
        std::optional<QString> token;
        QString status;
    };
    // A missing token and an empty one are treated alike, as no connection. A token that can be
    // read but names no account has a status of its own, so the operator is not sent to check the
    // network.
    const std::vector<Case> cases = {
        {std::nullopt, en().adminStatusReferenceUploadNeedsInternet()},
        {QString(), en().adminStatusReferenceUploadNeedsInternet()},
        {noAccount, en().adminStatusReferenceUploadNoAccount()},
    };
    for (const Case& c : cases) {
        open(withToken(c.token));
        picker_->answers.push_back(fileOfSize(QStringLiteral("a.png"), 100));
        tapAndWait(inCard(style.id, QStringLiteral("adminPromptPhoto")));
        EXPECT_EQ(state().status(), c.status);
        // The file was already picked, so this shows that the token is checked between the pick
        // and the first upload request.
        EXPECT_TRUE(uploads().empty());
        navigator_.reset();
    }

    // Storage answers without a download token: the old photo stays.
    open();
    // The upload itself succeeds with 200, but the body holds just a name and a bucket. Without a
    // token no address can be built for the photo, so the success must not be written to the
    // style.
    cloud_.answerNext("POST", "prompt-references", 200,
                      Json{{"name", "prompt-references/x"}, {"bucket", cloud_.settings().bucket}});
    picker_->answers.push_back(fileOfSize(QStringLiteral("a.png"), 100));
    tapAndWait(inCard(style.id, QStringLiteral("adminPromptPhoto")));
    EXPECT_EQ(state().status(), en().adminStatusReferenceUploadNoUrl());
    // Compares the whole entry with the one created at the start, so a half-written change, such
    // as a new object path without an address, would fail. The sync count below covers the three
    // refused cases as well.
    EXPECT_EQ(onlyEntry(), style);
    EXPECT_EQ(scope_.syncRequests, 0);
}

TEST_F(MyStylesTest, CardsShowTheSampleOfTheirState) {
    const QString sample = hostPicture(QStringLiteral("sample"), QColor(0x2e, 0x7d, 0x32));
    const QString own = hostPicture(QStringLiteral("own"), QColor(0x15, 0x65, 0xc0));
    const auto style = [](const char* id, const QString& name, const QString& prompt,
                          std::int64_t position, const char* status) {
        storage::PromptLibraryEntry entry;
        entry.id = QString::fromLatin1(id);
        entry.name = name;
        entry.prompt = prompt;
        entry.position = position;
        entry.previewStatus = QString::fromLatin1(status);
        return entry;
    };
    // A sample being made while an older one exists, plus a photo of its own: the card should keep
    // both pictures visible and mark the sample as being replaced.
    storage::PromptLibraryEntry updating = style(
        "updating", QStringLiteral("Neon night"),
        QStringLiteral("Turn the scene into a night street lit by neon signs."), 0, "processing");
    updating.referenceUrl = own;
    updating.previewUrl = sample;
    storage::PromptLibraryEntry failed =
        style("failed", QStringLiteral("Oil portrait"),
              QStringLiteral("Paint the photo in thick oil."), 1, "failed");
    failed.useSimplePrompt = false;
    storage::PromptLibraryEntry starter =
        style("starter", QStringLiteral("Cartoon"), defaultPrompts().front().prompt, 2, "done");
    // The starter has no sample address. This key is what links it to the picture shipped with the
    // application.
    starter.builtInKey = defaultPrompts().front().id;
    const storage::PromptLibraryEntry generating = style(
        "generating", QStringLiteral("Winter"), QStringLiteral("Add falling snow."), 3, "queued");
    storage::PromptLibraryEntry done =
        style("done", QStringLiteral("Green glow"),
              QStringLiteral("A very long prompt that goes on and on. ").repeated(12), 4, "done");
    done.previewUrl = sample;
    storage::PromptLibraryEntry broken =
        style("broken", QStringLiteral("Lost"), QStringLiteral("Gone."), 5, "done");
    // Nothing is hosted at this address, so the fetch fails although the style's state says
    // "done".
    broken.previewUrl = sample + QStringLiteral("-missing");
    for (const auto& entry : {updating, failed, starter, generating, done, broken}) {
        putRemotePrompt(entry);
    }
    open();
    // Looks the card up anew on each call, since a reload may replace the widgets and a kept
    // pointer would then dangle.
    const auto comparison = [this](const QString& id) {
        QWidget* holder = card(id);
        return holder ? holder->findChild<AdminPromptComparison*>() : nullptr;
    };
    // The broken sample is part of the wait because its failure also takes a request. Checked
    // earlier, its card could still be fetching, and the test would not see the fall-back to the
    // state box.
    ASSERT_TRUE(waitFor(
        [&] {
            return comparison(QStringLiteral("updating"))->sample()->hasPicture() &&
                   comparison(QStringLiteral("updating"))->reference()->hasPicture() &&
                   comparison(QStringLiteral("done"))->sample()->hasPicture() &&
                   comparison(QStringLiteral("broken"))->showsState();
        },
        10000));

    // Generating over a shown sample: the sample under "Updating…".
    EXPECT_NE(find(QStringLiteral("adminPromptUpdatingBadge"), card(QStringLiteral("updating"))),
              nullptr);
    EXPECT_FALSE(comparison(QStringLiteral("updating"))->showsState());
    // Failed: its box and Retry; no Original without a photo of its own.
    EXPECT_EQ(
        labelText(QStringLiteral("adminPromptPreviewStateText"), card(QStringLiteral("failed"))),
        en().adminPromptPreviewFailed());
    EXPECT_NE(inCard(QStringLiteral("failed"), QStringLiteral("adminPromptRetry")), nullptr);
    EXPECT_EQ(inCard(QStringLiteral("failed"), QStringLiteral("adminPromptOriginal")), nullptr);
    EXPECT_NE(inCard(QStringLiteral("updating"), QStringLiteral("adminPromptOriginal")), nullptr);
    EXPECT_EQ(inCard(QStringLiteral("updating"), QStringLiteral("adminPromptRetry")), nullptr);
    // A starter without a sample address: its resource picture, and the built-in reference.
    EXPECT_EQ(comparison(QStringLiteral("starter"))->sample()->image(),
              starterSamplePicture(defaultPrompts().front().id));
    EXPECT_EQ(comparison(QStringLiteral("starter"))->reference()->image(),
              builtInReferencePicture());
    // Generating with nothing to show: the box alone.
    EXPECT_EQ(labelText(QStringLiteral("adminPromptPreviewStateText"),
                        card(QStringLiteral("generating"))),
              en().adminPromptPreviewGenerating());
    EXPECT_EQ(find(QStringLiteral("adminPromptUpdatingBadge"), card(QStringLiteral("generating"))),
              nullptr);
    // A sample that cannot be fetched: the state box of its state.
    EXPECT_EQ(
        labelText(QStringLiteral("adminPromptPreviewStateText"), card(QStringLiteral("broken"))),
        en().adminPromptPreviewNone());
    // Three lines of prompt at most, cut with an ellipsis.
    auto* text = find<AdminLineLimitedLabel>(QStringLiteral("adminPromptTextPreview"),
                                             card(QStringLiteral("done")));
    ASSERT_NE(text, nullptr);
    // Three lines have two line breaks between them. The label's text is already the cut one, so
    // both the breaks and the ellipsis can be read from it.
    EXPECT_EQ(text->text().count(QLatin1Char('\n')), 2);
    EXPECT_TRUE(text->text().endsWith(QStringLiteral("…")));

    const QImage shot = grabScreenshot(*navigator_, QSize(1600, 1500), QStringLiteral("admin"),
                                       QStringLiteral("ai-styles-my-styles"));
    // The card's rectangle is mapped into the navigator's coordinates because the screenshot is
    // taken of the navigator. The share of the sample's green then shows that it is painted in
    // this card, not merely loaded.
    const QRect updatingCard(card(QStringLiteral("updating"))->mapTo(navigator_.get(), QPoint()),
                             card(QStringLiteral("updating"))->size());
    EXPECT_GT(mivo::testing::shareOfColour(shot, updatingCard, QColor(0x2e, 0x7d, 0x32), 24), 0.05);

    // The enlarged comparison: full screen on black with the close button.
    click(comparison(QStringLiteral("done")));
    QDialog* enlarged = topDialog();
    ASSERT_NE(enlarged, nullptr);
    EXPECT_EQ(enlarged->objectName(), QStringLiteral("adminPromptComparisonDialog"));
    EXPECT_EQ(enlarged->size(), navigator_->size());
    auto* full = enlarged->findChild<AdminPromptComparison*>();
    ASSERT_TRUE(waitFor([&] { return full->sample()->hasPicture(); }));
    // The enlarged view has to hold the picture in its own width of 320 and not a copy reduced for
    // the card. It is waited for first, because the new comparison gets its picture on its own.
    EXPECT_EQ(full->sample()->image().width(), 320) << "pictures at full size";
    tap(QStringLiteral("adminPromptComparisonClose"));
    EXPECT_TRUE(waitFor([this] { return topDialog() == nullptr; }));
}

TEST_F(MyStylesTest, TheEditorDialogScreenshot) {
    const storage::PromptLibraryEntry style = repo_->promptLibrary().createPrompt(
        QStringLiteral("Neon night"),
        QStringLiteral("Turn the scene into a night street lit by neon signs."), false);
    open();
    click(inCard(style.id, QStringLiteral("adminPromptEdit")));
    ASSERT_NE(find(QStringLiteral("adminPromptEditorDialog")), nullptr);
    grabScreenshot(*navigator_, QSize(1600, 900), QStringLiteral("admin"),
                   QStringLiteral("ai-style-editor-dialog"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("adminPromptName"))->text(),
              QStringLiteral("Neon night"));
    EXPECT_LE(find(QStringLiteral("adminPromptName"))->width(), 460);
}

TEST_F(MyStylesTest, StarterNamesFollowTheOperatorsLanguageThoughSeededInCzech) {
    // Seeded while the console was Czech; the operator renamed one starter; the console is
    // English now.
    l10n::setBoothLocalizations(u"cs");
    repo_->promptLibrary().seedDefaultPrompts(defaultPrompts());
    l10n::setBoothLocalizations(u"en");
    const DefaultPrompt& noir = defaultPrompts()[7];
    repo_->promptLibrary().updatePrompt(noir.id, QStringLiteral("Our own noir"), noir.prompt, true);
    // Confirms that the store really holds the Czech name. Without it the test would also pass if
    // seeding had used English and the view had shown the stored names unchanged.
    ASSERT_EQ(repo_->promptLibrary().loadPromptLibrary().front().name,
              defaultPromptName(l10n::lookupAppLocalizations(u"cs"), DefaultPromptStyle::cartoon));
    open();
    // A starter's name follows the console's language until the operator changes it. The renamed
    // one is expected exactly as typed, and the others in English.
    const auto expected = [&](const DefaultPrompt& starter) {
        return starter.id == noir.id ? QStringLiteral("Our own noir")
                                     : defaultPromptName(en(), starter.style);
    };
    for (const DefaultPrompt& starter : defaultPrompts()) {
        SCOPED_TRACE(starter.id.toStdString());
        auto* name = find<AdminElidedLabel>(QStringLiteral("adminPromptName"), card(starter.id));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), expected(starter));
    }
    grabScreenshot(*navigator_, QSize(1600, 900), QStringLiteral("admin"),
                   QStringLiteral("ai-styles-english"));

    // The layout's AI style dialog lists the same names; a cut one shows whole in its tooltip.
    std::unique_ptr<QWidget> picker(buildAiPromptPicker(
        QString(), {}, {}, repo_->promptLibrary().loadPromptLibrary(), cache_, en(), nullptr));
    picker->resize(1200, 400);
    picker->show();
    settle();
    for (const DefaultPrompt& starter : defaultPrompts()) {
        SCOPED_TRACE(starter.id.toStdString());
        QWidget* tile =
            picker->findChild<QWidget*>(QStringLiteral("adminAiPromptTile_") + starter.id);
        ASSERT_NE(tile, nullptr);
        auto* name = tile->findChild<AdminElidedLabel*>(QStringLiteral("adminAiPromptTileName"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), expected(starter));
        // Four pixels less than the text needs forces a cut. The tooltip is expected to be up to
        // date after a repaint, which paints at once where update() would wait for the event loop;
        // the picker was shown before, since a hidden widget is not painted.
        name->setFixedWidth(name->fontMetrics().horizontalAdvance(name->text()) - 4);
        name->repaint();
        EXPECT_EQ(name->toolTip(), name->text()) << "cut, so the tooltip holds it whole";
        // Four pixels more than needed, so the name fits again. The tooltip has to be cleared
        // then, or it would repeat a name that can be read in full.
        name->setFixedWidth(name->fontMetrics().horizontalAdvance(name->text()) + 4);
        name->repaint();
        EXPECT_EQ(name->toolTip(), QString()) << "whole again";
    }
}

TEST(ElidedAtWordTest, CutsOnlyAfterAWholeWord) {
    QFont font;
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    const QString name = QStringLiteral("Pohádkový kreslený styl");
    const auto width = [&](const QString& text) { return metrics.horizontalAdvance(text); };
    const QString ellipsis = QStringLiteral("…");
    struct Case {
        int width;
        QString shown;
    };
    // The widths are measured with the same metrics, so the cases do not depend on the installed
    // font. Each pair is a boundary: at the exact width the text stays, one pixel less drops
    // another whole word, from three words to two and then to one. The blank before the dropped
    // word goes too, so the ellipsis follows a letter.
    for (const Case& c :
         {Case{width(name), name}, Case{width(name) - 1, QStringLiteral("Pohádkový kreslený…")},
          Case{width(QStringLiteral("Pohádkový kreslený…")), QStringLiteral("Pohádkový kreslený…")},
          Case{width(QStringLiteral("Pohádkový kreslený…")) - 1, QStringLiteral("Pohádkový…")},
          Case{width(QStringLiteral("Pohádkový…")), QStringLiteral("Pohádkový…")}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(elidedAtWord(name, metrics, c.width), c.shown);
    }
    // A first word too wide alone is the one cut inside a word.
    const QString cut = elidedAtWord(name, metrics, width(QStringLiteral("Pohád…")));
    EXPECT_TRUE(cut.endsWith(ellipsis));
    EXPECT_FALSE(cut.contains(QLatin1Char(' ')));
    EXPECT_LE(width(cut), width(QStringLiteral("Pohád…")));
}

} // namespace
} // namespace mivo::admin::testsupport
