// Links only the shared library: what the host sees of the application.
#include <gtest/gtest.h>

#include "app/app_info.h"
#include "app/l10n/localizations.h"

namespace mivo {
namespace {

TEST(MivoboxApp, CarriesTheVersionAndTheRooms) {
  EXPECT_EQ(appVersion(), QStringLiteral(MIVO_APP_VERSION));
  // The tables are reached through the shared library alone.
  EXPECT_EQ(l10n::lookupAppLocalizations(u"de").uiCancelAction(), u"Abbrechen"_qs);
  EXPECT_EQ(l10n::boothLocalizations().localeName(), u"cs"_qs);
}

}  // namespace
}  // namespace mivo
