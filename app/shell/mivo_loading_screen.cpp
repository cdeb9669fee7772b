/*
 * Builds the whole page once, in the constructor, and has no later layout or update code. The
 * brand mark and the text sit in a column between two equal stretches, which keeps the pair
 * vertically centred at any height. That column goes into the backdrop widget, which fills the
 * page because its layout has no margins.
 */
#include "app/shell/mivo_loading_screen.h"

#include "app/l10n/app_localizations.h"
#include "app/shell/mivo_brand_drawing.h"
#include "app/shell/mivo_brand_mark.h"
#include "app/shell/mivo_dark_backdrop.h"
#include "app/shell/theme.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <cmath>

namespace mivo::shell {

namespace {

// The spacer gets this less the mark's rounded overhang: an overhang of 10 would leave a spacer of
// 62.
constexpr int kMarkToText = 72;
constexpr int kTextPixels = 38;

} // namespace

MivoLoadingScreen::MivoLoadingScreen(const l10n::AppLocalizations& strings, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("mivoLoadingScreen"));
    QPalette page = palette();
    page.setColor(QPalette::Window, QColor(kBackdropMiddle));
    setPalette(page);
    // A plain child widget does not paint its Window colour unless this is on, so the palette set
    // above would have no effect by itself.
    setAutoFillBackground(true);

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    auto* mark = new MivoBrandMark(false);
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    // The gap runs from the mark's row, not from the room its arms and shadow reach into.
    layout->addSpacing(kMarkToText - int(std::lround(mivoBrandMarkOverhang(false))));
    text_ = new QLabel(strings.uiAppLoading());
    text_->setObjectName(QStringLiteral("mivoLoadingText"));
    text_->setFont(themeFont(kTextPixels, QFont::Black));
    text_->setAlignment(Qt::AlignHCenter);
    // Starting from the label's own palette keeps its other colour roles.
    QPalette words = text_->palette();
    words.setColor(QPalette::WindowText, QColor(kWordCream));
    text_->setPalette(words);
    layout->addWidget(text_, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(new MivoDarkBackdrop(column));
}

} // namespace mivo::shell
