#pragma once

#include "app/admin/admin_visual_assets.h"

#include <functional>

class QWidget;

namespace mivo::editor {
class PictureCache;
}

namespace mivo::admin {

class AdminServiceScreen;
class PromptImageCache;

// What the templates and screens tabs reach outside the console; the defaults are the booth's.
struct AdminDesignAreaOptions {
    AdminVisualAssetOptions assets;
    // The AI style tiles' pictures; none: the process-wide cache.
    PromptImageCache* imageCache = nullptr;
    // The editors' pictures; none: the process-wide cache.
    editor::PictureCache* pictures = nullptr;
    // The bar of the template library above the layout-set editor; none leaves its place empty.
    std::function<QWidget*(AdminServiceScreen& console)> libraryBar;
};

} // namespace mivo::admin
