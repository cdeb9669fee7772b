#pragma once

#include "app/admin/public_prompt_catalog_service.h"

#include <QString>
#include <memory>

namespace mivo::admin {

class FilePicker;
class PromptImageCache;

// What the AI styles area reaches outside the console; the defaults are the booth's.
struct AdminPromptOptions {
    // The object storage that reference photos go to (the build's cloud settings).
    QString storageRoot = defaultStorageRoot();
    QString bucket = defaultBucket();
    // Picks reference photos; none: a file dialog over the console.
    std::shared_ptr<FilePicker> filePicker;
    // Where the pictures come from; none: the process-wide cache.
    PromptImageCache* imageCache = nullptr;
    // The public style catalogue's sources.
    PublicPromptCatalogSources catalogue;

    static QString defaultStorageRoot();
    static QString defaultBucket();
};

} // namespace mivo::admin
