#pragma once

// What the AI styles area's tests share: the console over a real store inside a navigator of its
// own, signed in against devcloud (object storage with download tokens), a sync scope that
// counts the cycles asked for, a file picker that answers what the test scripted, pictures hosted
// in devcloud's storage and read through an image cache in a folder of the test's own, and the
// taps and reads of an operator.

#include "app/admin/admin_console_fixture.h"
#include "app/admin/admin_prompt_library.h"
#include "app/admin/admin_service_screen.h"
#include "app/admin/file_picker.h"
#include "app/admin/highlight_transition.h"
#include "app/admin/prompt_image_cache.h"
#include "app/cloud/firebase_storage_rest_client.h"
#include "app/shell/booth_keyboard_dialog.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/storage/local_booth_repository.h"
#include "app/support/pending_completion.h"
#include "platform/scoped_temp_folder.h"
#include "testing/settle_events.h"
#include "testing/shown_widget.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <deque>
#include <memory>

namespace mivo::admin::testsupport {

// Answers each pick with the next scripted path (none once the script is used up).
class ScriptedFilePicker final : public FilePicker {
  public:
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList extensions) override {
        offered = extensions;
        ++picks;
        std::optional<QString> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    std::deque<std::optional<QString>> answers;
    QStringList offered;
    int picks = 0;
};

// The sync scope of these tests: counts the cycles asked for and, while held, answers only when
// the test lets it go.
class CountingSyncScope final : public AdminSyncScope {
  public:
    QCoro::Task<> syncNow() override {
        ++syncRequests;
        if (held) {
            support::PendingCompletion<bool> gate = *held;
            QCoro::Task<std::optional<bool>> waiting = gate.wait(std::chrono::milliseconds(-1));
            co_await waiting;
        }
    }
    std::shared_ptr<const cloud::EventSyncResult> lastResult() const override { return {}; }
    void setPromptFastSync(bool) override {}

    std::optional<support::PendingCompletion<bool>> held;
    int syncRequests = 0;
};

class PromptsConsoleTest : public AdminConsoleFixture {
  public:
    using Json = devcloud::Json;

    PromptsConsoleTest() { shell::applyTheme(*qApp); }
    ~PromptsConsoleTest() override { navigator_.reset(); }

    AdminPromptOptions options() {
        AdminPromptOptions prompts;
        prompts.storageRoot = QString::fromStdString(cloud_.baseUrl());
        prompts.bucket = QString::fromStdString(cloud_.settings().bucket);
        prompts.filePicker = picker_;
        prompts.imageCache = &cache_;
        prompts.catalogue.functionUrl = QUrl(QString::fromStdString(cloud_.catalogueUrl()));
        prompts.catalogue.cacheFile = temp_.path() / "support" / "public-prompt-catalog.json";
        return prompts;
    }

    // The console on the AI styles area, signed in with the auth (the test account's by default).
    AdminServiceScreen* open(std::shared_ptr<const cloud::CloudUploadAuth> auth = {},
                             std::optional<AdminPromptOptions> prompts = {}) {
        AdminServiceScreenEnvironment environment;
        environment.syncScope = &scope_;
        environment.localeController = &locale_;
        environment.tutorial = &tour_;
        environment.timers = timers_;
        environment.clock = frames_;
        environment.prompts = prompts ? *prompts : options();
        console_ = new AdminServiceScreen(
            inputs(AdminInitialView::events, {}, auth ? auth : signedIn()), std::move(environment));
        navigator_ = std::make_unique<shell::Navigator>(console_);
        EXPECT_TRUE(mivo::testing::showExposed(*navigator_, QSize(1600, 900)));
        waitFor([this] { return state().loadedOnce() && !state().loading(); });
        mivo::testing::runTask(state().goToArea(AdminArea::prompts));
        settle();
        finishHighlights(*frames_);
        settle();
        return console_;
    }
    AdminConsoleState& state() { return console_->state(); }

    static void settle() { mivo::testing::settleEvents(); }
    template <typename Condition>
    static bool waitFor(Condition condition, int ms = 5000) {
        const bool met = QTest::qWaitFor(condition, ms);
        settle();
        return met;
    }
    template <typename T = QWidget>
    T* find(const QString& name, QWidget* inside = nullptr) const {
        return mivo::testing::shownChild<T>(*navigator_, inside ? *inside : *navigator_, name);
    }
    QWidget* card(const QString& id) const { return find(QStringLiteral("adminPromptCard:") + id); }
    template <typename T = QAbstractButton>
    T* inCard(const QString& id, const QString& name) const {
        QWidget* holder = card(id);
        return holder ? find<T>(name, holder) : nullptr;
    }
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    void tap(const QString& name) { click(find(name)); }
    // Runs an action to its end (the busy flag down again).
    void tapAndWait(QWidget* widget, int ms = 5000) {
        click(widget);
        EXPECT_TRUE(waitFor([this] { return !state().busy(); }, ms));
    }
    QDialog* topDialog() const {
        const std::vector<QDialog*> open = navigator_->dialogs();
        return open.empty() ? nullptr : open.back();
    }
    shell::BoothKeyboardDialog* keyboard() const {
        return qobject_cast<shell::BoothKeyboardDialog*>(topDialog());
    }
    // Taps the field and types the text (lower-case letters and spaces) on the booth keyboard.
    void type(const QString& field, const QString& text) {
        QWidget* target = find(field);
        ASSERT_NE(target, nullptr) << field.toStdString();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(target)) {
            target = area->viewport();
        }
        click(target);
        shell::BoothKeyboardDialog* dialog = keyboard();
        ASSERT_NE(dialog, nullptr) << "a tap on " << field.toStdString() << " opens the keyboard";
        for (const QChar key : text) {
            const QString name = key == QLatin1Char(' ') ? QStringLiteral("boothKeySpace")
                                                         : QStringLiteral("boothKey:") + key;
            click(dialog->findChild<QAbstractButton*>(name));
        }
        click(dialog->findChild<QAbstractButton*>(QStringLiteral("boothKeyboardDone")));
        ASSERT_TRUE(waitFor([&] { return keyboard() == nullptr; }));
    }
    QString labelText(const QString& name, QWidget* inside = nullptr) const {
        auto* label = find<QLabel>(name, inside);
        return label ? label->text() : QStringLiteral("<none>");
    }

    // A JPEG of the colour stored in devcloud; gives its download address.
    QString hostPicture(const QString& name, QColor colour) {
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPG");
        const QString token = QString::fromStdString(cloud_.account().idToken);
        cloud::FirebaseStorageRestClient storage(cloud::FirebaseStorageRestClient::Config{
            QString::fromStdString(cloud_.baseUrl()),
            QString::fromStdString(cloud_.settings().bucket),
            [token]() -> QCoro::Task<std::optional<QString>> {
                co_return std::optional<QString>(token);
            },
            nullptr, cloud::kStorageRequestTimeout});
        const QString objectPath = QStringLiteral("prompt-references/") +
                                   QString::fromStdString(cloud_.account().uid) +
                                   QStringLiteral("/test/") + name + QStringLiteral(".jpg");
        return mivo::testing::runTask(storage.uploadObject(bytes, "image/jpeg", objectPath));
    }
    // A row as a sync cycle brings it from the cloud.
    void putRemotePrompt(storage::PromptLibraryEntry entry) {
        cloud::PromptLibrarySyncRecord record;
        record.entry = std::move(entry);
        record.createdAt = QStringLiteral("2026-01-01T10:00:00.000Z");
        record.updatedAt = record.createdAt;
        record.remoteUpdatedAt = record.createdAt;
        repo_->promptLibrary().upsertPromptFromRemote(record);
    }
    std::vector<Json> uploads() {
        std::vector<Json> found;
        for (const Json& request : cloud_.journal()) {
            if (request.value("method", "") == "POST" &&
                request.value("target", "").find("prompt-references") != std::string::npos) {
                found.push_back(request);
            }
        }
        return found;
    }

    std::shared_ptr<support::ManualClock> frames_ = std::make_shared<support::ManualClock>();
    std::shared_ptr<ScriptedFilePicker> picker_ = std::make_shared<ScriptedFilePicker>();
    platform::ScopedTempFolder temp_{"mivo-admin-prompts"};
    PromptImageCache cache_{temp_.path() / "prompt-image-cache-v1"};
    CountingSyncScope scope_;
    AdminServiceScreen* console_ = nullptr;
    std::unique_ptr<shell::Navigator> navigator_;
};

} // namespace mivo::admin::testsupport
