/*
 * Builds a static page for a failed start: a centred column with the brand mark, three text labels
 * and a close button, set on the dark backdrop. The constructor does all the work and keeps
 * pointers only to the detail label and the button, which the accessors hand out. The labels come
 * from one helper, so they share colour, wrapping and plain-text handling and differ in size,
 * weight and object name. The one interaction is the button's click, which closes the enclosing
 * window.
 */
#include "app/root/startup_failure_screen.h"

#include "app/l10n/app_localizations.h"
#include "app/shell/mivo_brand_drawing.h"
#include "app/shell/mivo_brand_mark.h"
#include "app/shell/mivo_dark_backdrop.h"
#include "app/shell/theme.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::root {

namespace {

constexpr int kColumnWidth = 860;
constexpr int kTitlePixels = 38;
constexpr int kDetailPixels = 20;
constexpr int kHintPixels = 18;
constexpr int kButtonHeight = 64;

// Builds a centred, wrapping label that belongs to nobody until a layout adopts it. Font and word
// wrap are set before the height is measured at the end, as both decide how many lines the text
// takes at kColumnWidth.
QLabel* creamLabel(const QString& text, const char* name, int pixels, QFont::Weight weight) {
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    label->setFont(shell::themeFont(pixels, weight));
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    // Without this QLabel guesses the format, and a message holding something like "<name>" could
    // be taken for markup and lose its words.
    label->setTextFormat(Qt::PlainText);
    QPalette words = label->palette();
    words.setColor(QPalette::WindowText, QColor(shell::kWordCream));
    label->setPalette(words);
    // Wrapped lines need their whole height, which the column's stretch would otherwise take.
    label->setMinimumHeight(label->heightForWidth(kColumnWidth));
    return label;
}

} // namespace

StartupFailureScreen::StartupFailureScreen(const l10n::AppLocalizations& strings,
                                           const QString& detail, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("startupFailureScreen"));
    QPalette page = palette();
    page.setColor(QPalette::Window, QColor(shell::kBackdropMiddle));
    setPalette(page);
    // A plain child widget does not paint its own background, so the palette colour above would
    // have no effect without this.
    setAutoFillBackground(true);

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    // This stretch and its equal at the end share the spare height, which keeps the content in the
    // vertical middle.
    layout->addStretch(1);
    layout->addWidget(new shell::MivoBrandMark(false), 0, Qt::AlignHCenter);
    // Comes on top of the layout's spacing of 20, so mark and texts stand 44 apart.
    layout->addSpacing(24);
    auto* texts = new QWidget;
    // Must match the width the labels measured their heights for; a narrower column would wrap
    // into more lines than they reserved.
    texts->setFixedWidth(kColumnWidth);
    auto* textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(16);
    textLayout->addWidget(creamLabel(strings.uiStartupFailedTitle(), "startupFailureTitle",
                                     kTitlePixels, QFont::Black));
    // The failed step's own words: what an attendant reads out to support.
    detail_ = creamLabel(detail, "startupFailureDetail", kDetailPixels, QFont::Normal);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textLayout->addWidget(detail_);
    textLayout->addWidget(
        creamLabel(strings.uiStartupFailedHint(), "startupFailureHint", kHintPixels, QFont::Bold));
    layout->addWidget(texts, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    close_ = new QPushButton(strings.uiStartupFailedClose());
    close_->setObjectName(QStringLiteral("startupFailureClose"));
    shell::setButtonKind(close_, shell::ButtonKind::filled);
    close_->setMinimumHeight(kButtonHeight);
    close_->setMinimumWidth(320);
    layout->addWidget(close_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // window() is looked up at the click, not now, so it finds the top-level window that holds the
    // screen by then.
    connect(close_, &QPushButton::clicked, this, [this] { window()->close(); });

    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(new shell::MivoDarkBackdrop(column));
}

} // namespace mivo::root
