#pragma once

#include "app/design/editor_seed_strings.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>

namespace mivo::design {

// Rewrites the seeded texts of one language into another, for when an event's
// language changes: screen captions and element names by the seed table,
// layout names ("Layout 2 (copy)") by their parts. Any other text is the
// operator's and stays.
class SeedTranslator {
  public:
    SeedTranslator(QStringView fromLanguage, QStringView toLanguage);

    // The text in the target language, or the text itself when it is no seed.
    QString translate(const QString& text) const;
    bool isSeed(const QString& text) const;

    // The JSON text with the seeded texts under the given keys translated,
    // as compact JSON; none when nothing changed or as soon as one text under
    // those keys was typed by the operator (then nothing is translated at
    // all). Texts directly inside lists are never touched. Throws FormatError
    // when the text is no JSON.
    std::optional<std::string> translateJson(std::string_view jsonText,
                                             const QStringList& keys) const;

  private:
    std::optional<QString> translateLayoutName(const QString& text) const;

    const EditorSeedStrings& from_;
    const EditorSeedStrings& to_;
    QHash<QString, QString> seeds_;
};

} // namespace mivo::design
