#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <vector>

// The public AI style catalogue that the maker publishes for every account: categories and
// ready-made styles with their names in several languages and a before and an after picture.
namespace mivo::admin {

// Language code to name.
using PublicPromptNames = QMap<QString, QString>;

// The name for the language, else the Czech one, else the English one, else the id.
QString publicPromptNameFor(const PublicPromptNames& names, QStringView language,
                            const QString& id);

struct PublicPromptCategory {
    QString id;
    PublicPromptNames names;
    std::int64_t position = 0;

    QString nameFor(QStringView language) const { return publicPromptNameFor(names, language, id); }
};

struct PublicPromptStyle {
    // The id under which the style is copied into a library.
    QString id;
    PublicPromptNames names;
    QString prompt;
    QStringList categoryIds;
    std::int64_t version = 1;
    std::int64_t position = 0;
    bool useSimplePrompt = true;
    // The reference photo and the sample made from it.
    QString previewBeforeUrl;
    QString previewAfterUrl;
    // Ties the sample to its prompt; copied unchanged into the library row.
    QString previewPromptHash;

    QString nameFor(QStringView language) const { return publicPromptNameFor(names, language, id); }
};

struct PublicPromptCatalog {
    // Both sorted by position.
    std::vector<PublicPromptCategory> categories;
    std::vector<PublicPromptStyle> prompts;

    // The catalogue of a JSON text, whole or not at all: throws design::FormatError with
    // "Unsupported public prompt catalogue.", "Incomplete public prompt catalogue.", "Invalid
    // public prompt category." or "Invalid public prompt style: <id>".
    static PublicPromptCatalog parse(const QString& text);
};

} // namespace mivo::admin
