#pragma once

#include "app/admin/admin_visual_assets.h"
#include "app/cloud/layout_library_service.h"

#include <optional>

namespace mivo::editor {
class PictureCache;
}

namespace mivo::admin {

class PromptImageCache;

// What the templates and screens tabs reach outside the console; the defaults are the booth's.
struct AdminDesignAreaOptions {
    AdminVisualAssetOptions assets;
    // The AI style tiles' pictures; none: the process-wide cache.
    PromptImageCache* imageCache = nullptr;
    // The editors' pictures; none: the process-wide cache.
    editor::PictureCache* pictures = nullptr;
    // The template library's documents and storage; none: the build's cloud settings.
    std::optional<cloud::LayoutLibraryService::Endpoints> libraryEndpoints;
};

} // namespace mivo::admin
