/*
 * Checks the table of starter styles against the functions that read from it: ids, names, sample
 * hashes, web addresses and bundled pictures. The first test walks the table and ties a row's
 * position, key, asset and hash together, so the later tests can make do with single ids. The
 * picture test opens the real image files, which must therefore be registered as Qt resources. The
 * last test stands apart: it covers the reference defaults and uses no starter.
 */
#include "app/admin/default_prompt.h"
#include "app/admin/prompt_reference_defaults.h"
#include "app/l10n/localizations.h"
#include "app/l10n/message_maps.h"

#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace mivo::admin {
namespace {

TEST(DefaultPromptTest, ListHoldsTheTenStartersInStyleOrder) {
    const auto prompts = defaultPrompts();
    ASSERT_EQ(prompts.size(), 10u);
    const QRegularExpression hexDigest(QStringLiteral("^[0-9a-f]{64}$"));
    QSet<QString> hashes;
    for (std::size_t i = 0; i < prompts.size(); ++i) {
        const DefaultPrompt& p = prompts[i];
        SCOPED_TRACE(p.id.toStdString());
        EXPECT_EQ(static_cast<std::size_t>(p.style), i);
        ASSERT_TRUE(p.id.startsWith(QStringLiteral("prompt-default-")));
        // The prefix is 15 characters long, so "prompt-default-popart" leaves "popart", and the
        // asset has to be "assets/ai_prompts/popart.jpg".
        const QString key = p.id.mid(15);
        EXPECT_EQ(p.previewAsset, QStringLiteral("assets/ai_prompts/%1.jpg").arg(key));
        // Compares addresses, not contents: the lookup must return the table's own element, and
        // the table must stay in one place between calls.
        EXPECT_EQ(defaultPromptById(p.id), &p);
        EXPECT_FALSE(p.prompt.isEmpty());
        // Anime alone has an earlier wording; for the other nine styles the field must be empty.
        EXPECT_EQ(p.previousPrompt.isEmpty(), p.style != DefaultPromptStyle::anime);
        const QString hash = starterPromptPreviewHash(p.id);
        EXPECT_TRUE(hexDigest.match(hash).hasMatch()) << hash.toStdString();
        hashes.insert(hash);
        // The admin console's own map of starter names must agree with the style's name.
        const auto& english = l10n::lookupAppLocalizations(u"en");
        EXPECT_EQ(l10n::starterPromptName(english, p.id), defaultPromptName(english, p.style));
    }
    // The set drops duplicates, so one hash used for two starters would leave nine entries here.
    EXPECT_EQ(hashes.size(), 10);
    EXPECT_EQ(prompts[1].id, QStringLiteral("prompt-default-popart"));
    EXPECT_EQ(prompts[9].id, QStringLiteral("prompt-default-party"));
    EXPECT_TRUE(prompts[4].previousPrompt.startsWith(QStringLiteral("Restyle the people")));
}

TEST(DefaultPromptTest, LookupsMatchIdsExactly) {
    EXPECT_EQ(defaultPromptById(u""), nullptr);
    EXPECT_EQ(defaultPromptById(u"prompt-default-Party"), nullptr);
    EXPECT_EQ(defaultPromptById(u"prompt-default-party"), &defaultPrompts().back());
    EXPECT_EQ(starterPromptPreviewHash(u"prompt-default-cartoon"),
              QStringLiteral("594ef10f0351c8f4e71b2e53cfe89c0a5a8c0cb7a27c233298abc715776425bf"));
    // A null QString equals an empty one, so this accepts either as "no hash". Letter case and a
    // trailing blank both count as a different id.
    EXPECT_EQ(starterPromptPreviewHash(u"prompt-default-Cartoon"), QString());
    EXPECT_EQ(starterPromptPreviewHash(u""), QString());
    EXPECT_EQ(starterPromptPreviewHash(u"prompt-default-cartoon "), QString());
}

TEST(DefaultPromptTest, NamesComeFromTheGivenTable) {
    const auto& english = l10n::lookupAppLocalizations(u"en");
    EXPECT_EQ(defaultPromptName(english, DefaultPromptStyle::vintage),
              QStringLiteral("Retro film"));
    EXPECT_EQ(defaultPromptName(english, DefaultPromptStyle::popArt),
              QStringLiteral("Pop art comic"));
    // A second language shows that the name is taken from the table passed in and not from a fixed
    // one.
    const auto& czech = l10n::lookupAppLocalizations(u"cs");
    EXPECT_EQ(defaultPromptName(czech, DefaultPromptStyle::cartoon),
              QStringLiteral("Pohádkový kreslený styl"));
}

TEST(DefaultPromptTest, PicturesAreOnTheSiteAndAmongTheResources) {
    const QString site = QStringLiteral(MIVO_PUBLIC_SITE_URL);
    EXPECT_EQ(starterPromptPreviewUrl(u"prompt-default-popart"),
              site + QStringLiteral("/photos/ai-prompt-popart.jpg"));
    EXPECT_EQ(starterPromptPreviewUrl(u"prompt-default-cartoon"),
              site + QStringLiteral("/photos/ai-prompt-cartoon.jpg"));
    EXPECT_EQ(starterPromptReferenceUrl(),
              site + QStringLiteral("/photos/ai-prompt-reference.jpg"));

    // The reference photo belongs to no starter, so the loop below would miss it.
    QStringList assets{QStringLiteral("assets/ai_prompts/reference.jpg")};
    for (const DefaultPrompt& starter : defaultPrompts()) {
        assets << starter.previewAsset;
    }
    for (const QString& asset : assets) {
        SCOPED_TRACE(asset.toStdString());
        const QImage picture(QStringLiteral(":/") + asset);
        // QImage is null when the resource is absent or can't be decoded; stopping here keeps the
        // width check from running on nothing.
        ASSERT_FALSE(picture.isNull());
        EXPECT_GE(picture.width(), 256);
    }
}

TEST(PromptReferenceDefaultsTest, CustomNeedsAddressAndObjectPath) {
    EXPECT_FALSE(PromptReferenceDefaults{}.isCustom());
    const QString url = QStringLiteral("https://x/y.jpg");
    const QString path = QStringLiteral("refs/a.jpg");
    EXPECT_FALSE((PromptReferenceDefaults{url, {}, {}}.isCustom()));
    // The third value has no say: with it but without an address the result is false, and with
    // address and path alone it is true.
    EXPECT_FALSE((PromptReferenceDefaults{{}, path, QStringLiteral("17")}.isCustom()));
    EXPECT_TRUE((PromptReferenceDefaults{url, path, {}}.isCustom()));
}

} // namespace
} // namespace mivo::admin
