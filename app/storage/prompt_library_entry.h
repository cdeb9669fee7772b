#pragma once

#include <QString>
#include <cstdint>

namespace mivo::storage {

// One AI style of the account's library, a row of prompt_libraries.
struct PromptLibraryEntry {
    QString id;
    QString name;
    QString prompt;
    bool useSimplePrompt = true;
    std::int64_t position = 0;
    // The built-in id while the row is a marked built-in row, else empty.
    QString builtInKey;
    QString referenceUrl;
    QString referenceObjectPath;
    QString referenceHash;
    // "queued" (a new preview is wanted), "done", or a state the cloud set.
    QString previewStatus;
    QString previewUrl;
    QString previewPromptHash;
    QString previewError;
    QString sourcePublicPromptId;
    std::int64_t sourcePublicVersion = 0;
    QString importedAt;
    // The last change of an imported style's prompt or flag since its import; empty when none.
    QString sourceEditedAt;

    bool isBuiltIn() const { return !builtInKey.isEmpty(); }

    bool operator==(const PromptLibraryEntry&) const = default;
};

} // namespace mivo::storage
