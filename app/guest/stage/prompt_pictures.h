#pragma once

#include "app/editor/picture_source.h"
#include "app/storage/prompt_library_entry.h"

#include <QString>
#include <optional>

// Where the "before" and "after" pictures of an AI style card come from. A text starting with
// "http" is a web address, fetched in the background; any other text a file of this booth.
namespace mivo::guest {

// A picture that ships with the application, by its name among the resources
// ("assets/ai_prompts/reference.jpg").
editor::PictureSource applicationAsset(const QString& name);

// The style's reference photo, else the application's own reference photo.
std::optional<editor::PictureSource> promptBeforePicture(const storage::PromptLibraryEntry& style);

// The style's preview, else the sample of the starter style it was made from; none (the
// placeholder) for a style with neither.
std::optional<editor::PictureSource> promptAfterPicture(const storage::PromptLibraryEntry& style);

} // namespace mivo::guest
