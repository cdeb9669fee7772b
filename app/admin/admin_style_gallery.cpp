/*
 * Holds the state behind the public style catalogue: loads it through the service, filters it by
 * category and text, and copies a chosen style into the prompt library. Fields are set before
 * changed() is emitted, so listeners can read the new values at once. The console may go away
 * while a coroutine waits, so members are used after a wait only once a QPointer to this object
 * and state_.shown() have both been checked.
 */
#include "app/admin/admin_style_gallery.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_failure_texts.h"
#include "app/admin/admin_prompt_library.h"
#include "app/admin/admin_sync_scope.h"
#include "app/devices/handled_error_reporter.h"
#include "app/l10n/app_localizations.h"
#include "app/storage/prompt_library_store.h"

#include <QPointer>

namespace mivo::admin {

// State and library are kept as references and must outlive this object.
AdminStyleGallery::AdminStyleGallery(AdminConsoleState& state, AdminPromptLibrary& library,
                                     PublicPromptCatalogSources sources, QObject* parent)
    : QObject(parent), state_(state), library_(library),
      service_(std::make_unique<PublicPromptCatalogService>(std::move(sources))) {}

AdminStyleGallery::~AdminStyleGallery() {
    // The destructor's body runs before the members go, so the service is closed while it still
    // exists.
    service_->close();
}

void AdminStyleGallery::setQuery(const QString& query) {
    // The text is kept as typed, spaces included; the filter trims its own copy.
    query_ = query;
    Q_EMIT changed();
}

void AdminStyleGallery::setCategoryId(const QString& id) {
    // Choosing the same category again raises no signal, so listeners have nothing to redo.
    if (categoryId_ == id) {
        return;
    }
    categoryId_ = id;
    Q_EMIT changed();
}

QCoro::Task<> AdminStyleGallery::loadPublicPromptCatalog() {
    if (catalog_ || loading_ || !state_.shown()) {
        co_return;
    }
    // Set before the first wait, so a second call made meanwhile returns at the guard above.
    loading_ = true;
    error_.clear();
    Q_EMIT changed();
    const QPointer<AdminStyleGallery> self(this);
    PublicPromptCatalog loaded;
    bool failed = false;
    try {
        QCoro::Task<PublicPromptCatalog> loading =
            service_->load([self](PublicPromptCatalog fresher) {
                // A refresh may end after the console went away.
                if (self && self->state_.shown()) {
                    // A fresher catalogue replaces the shown one without touching the search text
                    // or the category, so the filter carries over.
                    self->catalog_ = std::move(fresher);
                    ++self->catalogVersion_;
                    Q_EMIT self->changed();
                }
            });
        // The result goes into a local, because this object may be gone when the wait ends.
        loaded = co_await loading;
    } catch (const std::exception& error) {
        devices::reportHandledError(error, QString(), QStringLiteral("admin.public_catalogue"));
        failed = true;
    }
    // The pointer is tested first, since state_ is itself a member of this object.
    if (!self || !state_.shown()) {
        co_return;
    }
    loading_ = false;
    if (failed) {
        error_ = state_.texts().adminStatusStyleGalleryFailed();
    } else {
        catalog_ = std::move(loaded);
        ++catalogVersion_;
    }
    Q_EMIT changed();
}

QCoro::Task<> AdminStyleGallery::retry() {
    // Has to come first: with a catalogue still there, the load would return at its guard.
    catalog_.reset();
    QCoro::Task<> loading = loadPublicPromptCatalog();
    co_await loading;
}

std::vector<PublicPromptStyle> AdminStyleGallery::visiblePublicStyles() const {
    std::vector<PublicPromptStyle> visible;
    if (!catalog_) {
        return visible;
    }
    // A query of spaces becomes empty here and filters nothing.
    const QString q = query_.trimmed().toLower();
    const QString& language = state_.language();
    for (const PublicPromptStyle& style : catalog_->prompts) {
        if (!categoryId_.isEmpty() && !style.categoryIds.contains(categoryId_)) {
            continue;
        }
        // Name and prompt are searched as one text joined by a space, so "night light" finds a
        // style named "Neon night" whose prompt begins with "Light".
        if (!q.isEmpty() &&
            !(style.nameFor(language) + QLatin1Char(' ') + style.prompt).toLower().contains(q)) {
            continue;
        }
        visible.push_back(style);
    }
    return visible;
}

QString AdminStyleGallery::publicCategoryName(const QString& id) const {
    if (catalog_) {
        for (const PublicPromptCategory& category : catalog_->categories) {
            if (category.id == id) {
                return category.nameFor(state_.language());
            }
        }
    }
    return id;
}

QString AdminStyleGallery::publicStyleCategories(const PublicPromptStyle& style) const {
    QStringList names;
    for (const QString& id : style.categoryIds) {
        names << publicCategoryName(id);
    }
    const QString joined = names.join(QStringLiteral(" · "));
    return joined.isEmpty() ? state_.texts().adminStyleNoCategory() : joined;
}

bool AdminStyleGallery::ownsPublicStyle(const PublicPromptStyle& style) const {
    for (const storage::PromptLibraryEntry& entry : state_.promptLibrary()) {
        if (entry.id == style.id || entry.sourcePublicPromptId == style.id) {
            return true;
        }
    }
    return false;
}

// The style is taken by value because the coroutine can outlive the caller's own object.
QCoro::Task<> AdminStyleGallery::importPublicStyle(PublicPromptStyle style) {
    const QPointer<AdminStyleGallery> self(this);
    try {
        state_.inputs().promptLibrary.importPublicPrompt(
            style.id, style.nameFor(state_.language()), style.prompt, style.useSimplePrompt,
            style.previewBeforeUrl, style.previewAfterUrl, style.previewPromptHash, style.version);
        QCoro::Task<> reloading = library_.reloadPromptLibrary();
        co_await reloading;
        if (self && state_.shown()) {
            // The status is set before the sync, so the operator reads of the success while the
            // sync still runs.
            state_.setStatus(state_.texts().adminStatusStyleImported(), AdminStatusTone::success);
            if (AdminSyncScope* scope = state_.syncScope()) {
                QCoro::Task<> syncing = scope->syncNow();
                co_await syncing;
            }
        }
    } catch (...) {
        // The dialog that awaits this reports it; the operator reads why in their own words.
        if (self && state_.shown()) {
            const l10n::AppLocalizations& texts = state_.texts();
            // The key is a pointer to a member function of the texts, called on the next line. The
            // current exception exists only inside this handler.
            const shell::MessageKey reason = styleImportFailures().keyFor(std::current_exception());
            state_.setStatus(texts.adminStatusStyleImportFailed((texts.*reason)()),
                             AdminStatusTone::error);
        }
        throw;
    }
}

} // namespace mivo::admin
