#pragma once

#include <QString>
#include <QStringView>
#include <span>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::admin {

// The ten starter AI styles every account begins with; the order is their position in the list
// and in the library.
enum class DefaultPromptStyle {
    cartoon,
    popArt,
    watercolor,
    oil,
    anime,
    cyberpunk,
    vintage,
    noir,
    winter,
    party,
};

// One starter style; constant.
struct DefaultPrompt {
    // The library row id: "prompt-default-" and the starter's key.
    QString id;
    DefaultPromptStyle style;
    // English, whatever the operator's language.
    QString prompt;
    // An earlier wording that still identifies the starter's row, or empty.
    QString previousPrompt;
    // The sample picture among the application's resources.
    QString previewAsset;
};

// The ten starters in style order.
std::span<const DefaultPrompt> defaultPrompts();

// The starter whose id equals the text exactly; none for any other text.
const DefaultPrompt* defaultPromptById(QStringView id);

// The style's name in the given message table.
QString defaultPromptName(const l10n::AppLocalizations& localizations, DefaultPromptStyle style);

// The name to show for a library row: a starter's row that still carries the name it was seeded
// with (in whichever language the store then used) shows the starter's name in the given table;
// any other row, a renamed starter included, shows its own name.
QString shownPromptName(const l10n::AppLocalizations& localizations, QStringView id,
                        const QString& name);

// The sample prompt hash of a starter's published sample picture (64 lower-case hex digits),
// matched exactly; empty for any other id.
QString starterPromptPreviewHash(QStringView id);

// The address of a starter's published sample picture on the public web site:
// "<site>/photos/ai-prompt-<key>.jpg", the key being the id without its first "prompt-default-".
QString starterPromptPreviewUrl(QStringView id);

// The starters' original reference photo, published beside their samples.
QString starterPromptReferenceUrl();

} // namespace mivo::admin
