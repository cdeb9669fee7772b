// BoothLocaleScope over a live controller: the context-free handle, the
// change signal the views re-translate on, and the scope going away.
#include "app/l10n/booth_locale_controller.h"
#include "app/l10n/booth_locale_scope.h"
#include "app/l10n/language_surface.h"
#include "app/l10n/localizations.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>

namespace mivo::l10n {
namespace {

// A view as the screens build them: it reads its texts from the scope and
// re-translates itself on the scope's change signal.
class StatusView : public QLabel {
  public:
    explicit StatusView(BoothLocaleScope* scope) : scope_(scope) {
        retranslate();
        connect(scope, &BoothLocaleScope::localeChanged, this, [this] {
            ++retranslations;
            retranslate();
        });
    }
    int retranslations = 0;

  private:
    void retranslate() { setText(scope_->localizations().statusSection()); }
    BoothLocaleScope* scope_;
};

class BoothLocaleScopeTest : public ::testing::Test {
  protected:
    void finishPass() { QCoreApplication::processEvents(); }

    BoothLocaleController controller_{u"en"_qs, u"cs"_qs};
};

TEST_F(BoothLocaleScopeTest, StartsWithTheControllerAndSetsTheHandle) {
    BoothLocaleScope scope(&controller_);
    EXPECT_EQ(scope.locale(), u"en"_qs);
    EXPECT_EQ(boothLocalizations().localeName(), u"en"_qs);
    EXPECT_EQ(scope.localizations().statusSection(), u"Status"_qs);
    EXPECT_EQ(editorStrings(&scope).propertiesTitle(), u"Properties"_qs);
}

TEST_F(BoothLocaleScopeTest, ViewsRetranslateOnlyWhenTheEffectiveLocaleChanges) {
    BoothLocaleScope scope(&controller_);
    StatusView view(&scope);
    QWidget guest;
    new LanguageSurface(&guest, &controller_, true);

    guest.show();
    finishPass();
    EXPECT_EQ(view.retranslations, 1);
    EXPECT_EQ(view.text(), u"Stav"_qs);
    EXPECT_EQ(editorStrings(&scope).localeName(), u"cs"_qs);

    // The operator switches language while the guest screen is on top: no
    // rebuild, but the context-free handle follows the operator.
    controller_.applyAppLanguage(u"de");
    EXPECT_EQ(view.retranslations, 1);
    EXPECT_EQ(view.text(), u"Stav"_qs);
    EXPECT_EQ(boothLocalizations().localeName(), u"de"_qs);

    guest.hide();
    finishPass();
    EXPECT_EQ(view.retranslations, 2);
    EXPECT_EQ(view.text(), u"Status"_qs);
    EXPECT_EQ(scope.locale(), u"de"_qs);
}

TEST_F(BoothLocaleScopeTest, HandleIsCzechAfterTheScopeGoesAway) {
    {
        BoothLocaleScope scope(&controller_);
        controller_.applyAppLanguage(u"uk");
        EXPECT_EQ(boothLocalizations().localeName(), u"uk"_qs);
    }
    EXPECT_EQ(boothLocalizations().localeName(), u"cs"_qs);
    EXPECT_EQ(boothLocalizations().statusSection(), u"Stav"_qs);
}

TEST_F(BoothLocaleScopeTest, FollowsAnotherController) {
    BoothLocaleScope scope(&controller_);
    StatusView view(&scope);
    BoothLocaleController other(u"fr"_qs, u"pl"_qs);
    scope.setController(&other);
    EXPECT_EQ(scope.controller(), &other);
    EXPECT_EQ(BoothLocaleScope::controllerOf(&scope), &other);
    EXPECT_EQ(view.text(), u"État"_qs);
    EXPECT_EQ(boothLocalizations().localeName(), u"fr"_qs);

    controller_.applyAppLanguage(u"ru"); // the old controller is no longer heard
    EXPECT_EQ(view.retranslations, 1);
    EXPECT_EQ(boothLocalizations().localeName(), u"fr"_qs);
    EXPECT_EQ(BoothLocaleScope::controllerOf(nullptr), nullptr);
}

} // namespace
} // namespace mivo::l10n
