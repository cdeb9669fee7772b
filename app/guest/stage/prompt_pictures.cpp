/*
 * Chooses the source of each half of a style card by trying the style's own text first and falling
 * back step by step. Nothing is loaded here; the caller gets a description of where the picture
 * is.
 */
#include "app/guest/stage/prompt_pictures.h"

#include "app/admin/default_prompt.h"

#include <QUrl>

namespace mivo::guest {
namespace {

// An empty text answers none, which is what makes both callers go on to their fallback.
std::optional<editor::PictureSource> givenPicture(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (text.startsWith(QStringLiteral("http"))) {
        return editor::PictureSource::web(QUrl(text));
    }
    return editor::PictureSource::file(text);
}

} // namespace

editor::PictureSource applicationAsset(const QString& name) {
    // The application's pictures are built into it as Qt resources under their names.
    return editor::PictureSource::file(QStringLiteral(":/") + name);
}

// Always answers a source, as the reference photo stands in.
std::optional<editor::PictureSource> promptBeforePicture(const storage::PromptLibraryEntry& style) {
    if (auto given = givenPicture(style.referenceUrl)) {
        return given;
    }
    return applicationAsset(QStringLiteral("assets/ai_prompts/reference.jpg"));
}

std::optional<editor::PictureSource> promptAfterPicture(const storage::PromptLibraryEntry& style) {
    if (auto given = givenPicture(style.previewUrl)) {
        return given;
    }
    // The lookup may answer null, for a style not made from a starter.
    const admin::DefaultPrompt* starter = admin::defaultPromptById(style.builtInKey);
    if (starter && !starter->previewAsset.isEmpty()) {
        return applicationAsset(starter->previewAsset);
    }
    return std::nullopt;
}

} // namespace mivo::guest
