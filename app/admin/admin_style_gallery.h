#pragma once

#include "app/admin/public_prompt_catalog.h"
#include "app/admin/public_prompt_catalog_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace mivo::admin {

class AdminConsoleState;
class AdminPromptLibrary;

// The style gallery's behaviour and fields: the catalogue service (made with the console, closed
// when it goes), the catalogue once loaded (kept for the console's life), the loading flag, the
// error text, the search text and the chosen category; the filter, the names for the console's
// language, ownership, and the import into the library. Names are chosen for the open event's
// language, not the operator's.
class AdminStyleGallery : public QObject {
    Q_OBJECT

  public:
    AdminStyleGallery(AdminConsoleState& state, AdminPromptLibrary& library,
                      PublicPromptCatalogSources sources, QObject* parent = nullptr);
    ~AdminStyleGallery() override;

    AdminConsoleState& state() const { return state_; }
    AdminPromptLibrary& library() const { return library_; }

    const std::optional<PublicPromptCatalog>& catalog() const { return catalog_; }
    // Raised whenever another catalogue takes the shown one's place.
    int catalogVersion() const { return catalogVersion_; }
    bool loading() const { return loading_; }
    const QString& error() const { return error_; }
    const QString& query() const { return query_; }
    const QString& categoryId() const { return categoryId_; }
    void setQuery(const QString& query);
    // Empty: all categories.
    void setCategoryId(const QString& id);

    // Loads unless a catalogue is there or a load runs; a failure shows only in the view.
    QCoro::Task<> loadPublicPromptCatalog();
    // Empties the catalogue and loads again.
    QCoro::Task<> retry();

    std::vector<PublicPromptStyle> visiblePublicStyles() const;
    // The style's category names joined with " · ", else "No category".
    QString publicStyleCategories(const PublicPromptStyle& style) const;
    // The category's name for the language; the id when no loaded category has it.
    QString publicCategoryName(const QString& id) const;
    // A library row has the style's id, or names it as its source.
    bool ownsPublicStyle(const PublicPromptStyle& style) const;
    // Copies the style into the library, reloads it, shows the status and asks for a sync. A
    // failure shows "The style couldn't be added: <error>" and is thrown on to the caller.
    QCoro::Task<> importPublicStyle(PublicPromptStyle style);

  signals:
    // Any field above changed.
    void changed();

  private:
    AdminConsoleState& state_;
    AdminPromptLibrary& library_;
    std::unique_ptr<PublicPromptCatalogService> service_;
    std::optional<PublicPromptCatalog> catalog_;
    bool loading_ = false;
    QString error_;
    QString query_;
    QString categoryId_;
    int catalogVersion_ = 0;
};

} // namespace mivo::admin
