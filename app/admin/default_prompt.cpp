/*
 * Holds the built-in starter prompts and answers questions about them by id or style: the prompt
 * itself, its name in a language, and the hash and address of its preview. The id,
 * "prompt-default-" plus a short key, ties the list to the hash table and to the preview's file
 * name. Names are not stored with the starters but read from the localizations through the style,
 * which lets shownPromptName() recognise an untouched name in one language and show it in another.
 */
#include "app/admin/default_prompt.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/localizations.h"

#include <array>
#include <utility>

namespace mivo::admin {
namespace {

using Style = DefaultPromptStyle;

// Derives the id and the preview's path from the one key: "oil" gives "prompt-default-oil" and
// "assets/ai_prompts/oil.jpg". Changing a key therefore breaks the match with the hash table and
// with ids already stored. previousPrompt stays empty unless a starter passes an earlier wording.
DefaultPrompt starter(const char* key, Style style, const char* prompt,
                      const char* previousPrompt = "") {
    return DefaultPrompt{
        .id = QStringLiteral("prompt-default-") + QLatin1String(key),
        .style = style,
        .prompt = QString::fromUtf8(prompt),
        .previousPrompt = QString::fromUtf8(previousPrompt),
        .previewAsset =
            QStringLiteral("assets/ai_prompts/") + QLatin1String(key) + QStringLiteral(".jpg"),
    };
}

// Built at the first call and kept until the program ends, which is why the functions below can
// hand out spans and pointers into it. The size is written out: an entry taken away without
// lowering the 10 would leave a blank starter at the end.
const std::array<DefaultPrompt, 10>& starters() {
    static const std::array<DefaultPrompt, 10> list{
        starter("cartoon", Style::cartoon,
                "Transform the photo into a colorful hand-drawn cartoon illustration with bold "
                "clean outlines and flat cel-shaded coloring, like a modern animated movie. Keep "
                "the people clearly recognizable."),
        starter("popart", Style::popArt,
                "Restyle the photo as a 1960s pop-art comic panel: thick black ink outlines, "
                "visible halftone dot shading and bright, saturated primary colors."),
        starter("watercolor", Style::watercolor,
                "Repaint the photo as a soft watercolor painting with visible paper texture, "
                "gentle color bleeds and loose, flowing brush strokes."),
        starter("oil", Style::oil,
                "Transform the photo into a classical oil painting with rich, textured brush "
                "strokes, deep colors and warm gallery lighting."),
        starter("anime", Style::anime,
                "Transform the photo into a colorful hand-drawn 2D animation illustration "
                "inspired by modern Japanese animated films, with bold clean outlines, expressive "
                "illustrated faces and flat cel-shaded coloring. Keep everyone clearly "
                "recognizable.",
                "Restyle the people and the scene in modern Japanese anime style: clean line "
                "art, expressive eyes, soft cel shading and vibrant colors."),
        starter("cyberpunk", Style::cyberpunk,
                "Reimagine the scene as a neon-lit cyberpunk night with glowing magenta and cyan "
                "lights, wet reflections and a futuristic city backdrop."),
        starter("vintage", Style::vintage,
                "Give the photo a vintage analog film look: warm faded tones, soft grain, subtle "
                "light leaks and a nostalgic 1970s mood."),
        starter("noir", Style::noir,
                "Convert the photo into a dramatic high-contrast black-and-white film-noir "
                "portrait with deep shadows, moody cinematic lighting and a smoky atmosphere."),
        starter("winter", Style::winter,
                "Add a magical snowy winter atmosphere: gently falling snowflakes, soft frosty "
                "light, a cool palette and a cozy seasonal mood."),
        starter("party", Style::party,
                "Add a festive party atmosphere with golden confetti in the air, warm bokeh "
                "string lights and a glamorous celebratory glow."),
    };
    return list;
}

// Kept apart from the list above and matched by the full id, so a new starter needs a row here
// too; without one its hash comes back empty.
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 10> previewHashes{{
    {u"prompt-default-cartoon",
     u"594ef10f0351c8f4e71b2e53cfe89c0a5a8c0cb7a27c233298abc715776425bf"},
    {u"prompt-default-popart", u"ce943c568299c6b932ca0b325435d879f36ad0f1bcb599b377dfc393e20323a3"},
    {u"prompt-default-watercolor",
     u"b9e6066f5558364947ea1aa9ed1bb0e4d2bde9e5279a765a5b3c8ff4228aefd5"},
    {u"prompt-default-oil", u"ab6957a197b86f17fbf8e4ad6e41a1de9c9a4fd29fdf683c489559ca5b6942f9"},
    {u"prompt-default-anime", u"8ee98e63eebea8b5b38140b1736e2128afac7cb8a11db0a2827d709e4e6df536"},
    {u"prompt-default-cyberpunk",
     u"a14a7763450c7e17a68f6bf5e6b01edd50732610a7cfa4008afda65766d2ec47"},
    {u"prompt-default-vintage",
     u"8baa68050140bf84cf529e571a1642c3c21379a8421bba353dce1edce064ee62"},
    {u"prompt-default-noir", u"dea4328c933875c4a087466451c388de4907d56f66a2d374010b5959872b74de"},
    {u"prompt-default-winter", u"3e8f62ae5476959e1146fbbfcb113ff8d234ab9ae6ec9181789bd55101f6a575"},
    {u"prompt-default-party", u"756a4616109d1320fa57832b1d141ce357128afba74b45dd0d2ec8485c4e3f18"},
}};

using NameAccessor = QString (l10n::AppLocalizations::*)() const;

// Gives the accessor and not the text, so that one mapping serves whichever language object the
// caller applies it to. With no default label, compilers can warn when a new style has no case.
// Party leaves the switch for the final return, which gives the function a result on every path.
NameAccessor nameAccessor(Style style) {
    switch (style) {
    case Style::cartoon:
        return &l10n::AppLocalizations::svcPromptNameCartoon;
    case Style::popArt:
        return &l10n::AppLocalizations::svcPromptNamePopArt;
    case Style::watercolor:
        return &l10n::AppLocalizations::svcPromptNameWatercolor;
    case Style::oil:
        return &l10n::AppLocalizations::svcPromptNameOil;
    case Style::anime:
        return &l10n::AppLocalizations::svcPromptNameAnime;
    case Style::cyberpunk:
        return &l10n::AppLocalizations::svcPromptNameCyberpunk;
    case Style::vintage:
        return &l10n::AppLocalizations::svcPromptNameVintage;
    case Style::noir:
        return &l10n::AppLocalizations::svcPromptNameNoir;
    case Style::winter:
        return &l10n::AppLocalizations::svcPromptNameWinter;
    case Style::party:
        break;
    }
    return &l10n::AppLocalizations::svcPromptNameParty;
}

} // namespace

// The span points into the static list and stays valid for the rest of the program.
std::span<const DefaultPrompt> defaultPrompts() {
    return starters();
}

// The pointer leads into the static list, so the caller must not delete it. An id that is no
// starter's, such as that of an operator's own prompt, gives null.
const DefaultPrompt* defaultPromptById(QStringView id) {
    for (const DefaultPrompt& prompt : starters()) {
        if (prompt.id == id) {
            return &prompt;
        }
    }
    return nullptr;
}

QString defaultPromptName(const l10n::AppLocalizations& localizations, DefaultPromptStyle style) {
    // The inner parentheses are needed: a call binds tighter than .*, so the accessor has to be
    // joined to its object first.
    return (localizations.*nameAccessor(style))();
}

// Translates a starter's name as long as it is still one of the built-in ones. A starter stored
// under its German name and shown in Polish matches at "de" and comes back in Polish. A name typed
// by the operator matches none of the languages and is kept, as is the name of a prompt that is no
// starter.
QString shownPromptName(const l10n::AppLocalizations& localizations, QStringView id,
                        const QString& name) {
    const DefaultPrompt* starter = defaultPromptById(id);
    if (!starter) {
        return name;
    }
    // The match is exact, letter case included. A language missing from this list would leave
    // names stored in it untranslated, so a new one has to be added here.
    for (const char16_t* code : {u"cs", u"de", u"en", u"es", u"fr", u"pl", u"ru", u"sk", u"uk"}) {
        if (name == defaultPromptName(l10n::lookupAppLocalizations(code), starter->style)) {
            return defaultPromptName(localizations, starter->style);
        }
    }
    return name;
}

// An unknown id gives an empty string, so callers have to be ready for a prompt without a hash.
QString starterPromptPreviewHash(QStringView id) {
    for (const auto& [starterId, hash] : previewHashes) {
        if (id == QStringView(starterId)) {
            return QStringView(hash).toString();
        }
    }
    return {};
}

// Takes the full id or the bare key: "prompt-default-oil" and "oil" both end in
// "ai-prompt-oil.jpg". Unlike the hash, the address is put together without a look at the list, so
// an unknown id gives one as well.
QString starterPromptPreviewUrl(QStringView id) {
    const QStringView prefix = u"prompt-default-";
    const QStringView key = id.startsWith(prefix) ? id.mid(prefix.size()) : id;
    // The macro must be a string literal for QStringLiteral, and without a closing slash, since
    // the path that follows brings its own.
    return QStringLiteral(MIVO_PUBLIC_SITE_URL) + QStringLiteral("/photos/ai-prompt-") +
           key.toString() + QStringLiteral(".jpg");
}

QString starterPromptReferenceUrl() {
    return QStringLiteral(MIVO_PUBLIC_SITE_URL) + QStringLiteral("/photos/ai-prompt-reference.jpg");
}

} // namespace mivo::admin
