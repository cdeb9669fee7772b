// Links only the shared library: what the host sees of the application.
#include "app/l10n/localizations.h"
#include "app/shell/booth_runtime_info.h"

#include <gtest/gtest.h>

namespace mivo {
namespace {

TEST(MivoboxApp, CarriesTheVersionAndTheRooms) {
    EXPECT_EQ(shell::appVersion(), QStringLiteral(MIVO_APP_VERSION));
    EXPECT_EQ(shell::BoothRuntimeInfo::current().productName, u"Mivobox"_qs);
    // The tables are reached through the shared library alone.
    EXPECT_EQ(l10n::lookupAppLocalizations(u"de").uiCancelAction(), u"Abbrechen"_qs);
    EXPECT_EQ(l10n::boothLocalizations().localeName(), u"cs"_qs);
}

} // namespace
} // namespace mivo
