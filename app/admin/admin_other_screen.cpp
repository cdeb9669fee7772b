/*
 * Lays out a fixed-width column with the console's language choice and the entry to the app guide.
 * The constructor builds everything except the language drop-down, which render() creates and
 * later replaces. A choice in the list goes to AdminConsoleState, whose changed signal leads back
 * to render(); the screen itself never stores the language. render() compares a key made from the
 * language with the last one, so state changes that leave the language alone cost nothing and keep
 * the list as it is.
 */
#include "app/admin/admin_other_screen.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_event_form.h"
#include "app/admin/admin_pieces.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/mivo_mascot.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"
#include "app/support/clock.h"
#include "app/tutorial/tutorial_anchor.h"
#include "app/tutorial/tutorial_controller.h"
#include "app/tutorial/tutorial_start_dialog.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::admin {

namespace {

constexpr int kColumnWidth = 520;
constexpr int kSectionGap = 18;
constexpr int kMascotHeight = 104;
constexpr int kIconPixels = 22;
// Room between the icon and the button's text, kept inside the icon's image.
constexpr int kIconGap = 8;

// The school icon of "Take the guide": a mortarboard, drawn so that no icon font is needed.
QIcon schoolIcon(QColor colour) {
    // Without an application object there is no screen to ask, so the ratio falls back to 1. At a
    // ratio of 2 the pixmap holds 60 by 44 real pixels but is still painted in 30 by 22 logical
    // units.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(kIconPixels + kIconGap, kIconPixels) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is given in fractions of the 22-unit height, so it scales with kIconPixels. The
    // board's top corner lies at 0.50 * 22 = 11 across and 0.14 * 22 = 3.08 down. Nothing is drawn
    // beyond 22 units across, which leaves the last 8 transparent as the gap before the text.
    const double s = kIconPixels;
    QPainterPath board;
    board.moveTo(0.50 * s, 0.14 * s);
    board.lineTo(0.98 * s, 0.38 * s);
    board.lineTo(0.50 * s, 0.62 * s);
    board.lineTo(0.02 * s, 0.38 * s);
    board.closeSubpath();
    QPainterPath cap;
    cap.moveTo(0.22 * s, 0.50 * s);
    cap.lineTo(0.22 * s, 0.72 * s);
    cap.quadTo(0.50 * s, 0.92 * s, 0.78 * s, 0.72 * s);
    cap.lineTo(0.78 * s, 0.50 * s);
    cap.lineTo(0.50 * s, 0.64 * s);
    cap.closeSubpath();
    QPainterPath tassel;
    tassel.addRect(QRectF(0.86 * s, 0.40 * s, 0.06 * s, 0.34 * s));
    // The shapes overlap. They are united first because a single path holding all three would
    // follow the default odd-even fill rule and leave holes where two of them cover each other.
    painter.fillPath(board.united(cap).united(tassel), colour);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

AdminOtherScreen::AdminOtherScreen(AdminConsoleState& state, support::TimerFactory& timers,
                                   std::shared_ptr<const support::Clock> clock,
                                   tutorial::TutorialController* tour, QWidget* parent)
    : QWidget(parent), state_(state), tour_(tour), clock_(std::move(clock)) {
    setObjectName(QStringLiteral("adminOtherScreen"));
    const l10n::AppLocalizations& texts = state.texts();

    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("adminOtherColumn"));
    column->setFixedWidth(kColumnWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kSectionGap);

    // The console's own language.
    auto* pickerBox = new QWidget;
    auto* pickerColumn = new QVBoxLayout(pickerBox);
    pickerColumn->setContentsMargins(0, 0, 0, 0);
    pickerColumn->setSpacing(6);
    auto* pickerLabel = new QLabel(texts.tutorialLanguagePickerTitle(), pickerBox);
    pickerLabel->setObjectName(QStringLiteral("adminAppLanguageLabel"));
    pickerLabel->setFont(shell::themeFont(15, QFont::DemiBold));
    pickerColumn->addWidget(pickerLabel);
    // Left empty here. render() fills this holder, so a new drop-down lands under the label
    // without the rest of the section being rebuilt.
    pickerHolder_ = new QVBoxLayout;
    pickerHolder_->setContentsMargins(0, 0, 0, 0);
    pickerColumn->addLayout(pickerHolder_);
    // The anchor sits on the box, which stays, and not on the drop-down, which is replaced when
    // the language changes.
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::languagePicker, pickerBox, tour_);
    QLabel* hint = shell::makeLabel(
        texts.appLanguageHint(), "adminAppLanguageHint", nullptr,
        {.font = shell::themeFont(14), .role = shell::ColorRole::onSurfaceVariant, .wrap = true});
    // Up to three lines.
    hint->setMaximumHeight(hint->fontMetrics().lineSpacing() * 3 + 6);
    auto* language = new AdminSection(texts.adminAreaLanguageTitle(), {pickerBox, hint});
    language->setObjectName(QStringLiteral("adminLanguageSection"));
    stack->addWidget(language);

    // The app guide.
    auto* guideRow = new QWidget;
    auto* guideLayout = new QHBoxLayout(guideRow);
    guideLayout->setContentsMargins(0, 0, 0, 0);
    guideLayout->setSpacing(16);
    // clock_ must be used here and not the clock parameter, which was moved from in the
    // initialiser list and is null by now.
    auto* mascot = new shell::MivoMascot(shell::MivoPose::wave, kMascotHeight, false,
                                         shell::MascotEnvironment{timers, *clock_}, guideRow);
    mascot->setObjectName(QStringLiteral("adminGuideMascot"));
    guideLayout->addWidget(mascot, 0, Qt::AlignTop);
    auto* guideColumn = new QVBoxLayout;
    guideColumn->setContentsMargins(0, 0, 0, 0);
    guideColumn->setSpacing(14);
    auto* guideText = new QLabel(texts.tutorialSectionText(), guideRow);
    guideText->setObjectName(QStringLiteral("adminGuideText"));
    guideText->setWordWrap(true);
    guideText->setFont(shell::themeFont(15));
    guideColumn->addWidget(guideText);
    auto* take = new QPushButton(texts.tutorialStartAction(), guideRow);
    take->setObjectName(QStringLiteral("adminTakeGuideButton"));
    shell::setButtonKind(take, shell::ButtonKind::filled);
    take->setIcon(schoolIcon(shell::themeColors().onPrimary));
    // The full image size, 30 by 22 with the gap included; a 22 by 22 icon size would shrink the
    // drawing to fit.
    take->setIconSize(QSize(kIconPixels + kIconGap, kIconPixels));
    // A screen built without a tour uses the shared one from boothTutorial(). It is looked up at
    // the click, not at construction.
    connect(take, &QPushButton::clicked, this, [this] {
        tutorial::TutorialController& controller = tour_ ? *tour_ : tutorial::boothTutorial();
        auto choosing = tutorial::showTutorialStartDialog(this, state_.texts(), controller);
    });
    auto* takeRow = new QHBoxLayout;
    takeRow->addWidget(take);
    takeRow->addStretch(1);
    guideColumn->addLayout(takeRow);
    guideLayout->addLayout(guideColumn, 1);
    auto* guide = new AdminSection(texts.tutorialSectionTitle(), {guideRow});
    guide->setObjectName(QStringLiteral("adminGuideSection"));
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::guideCard, guide, tour_);
    stack->addWidget(guide);

    // Top-left, without an alignment of the column itself, so that it takes the height its
    // wrapped texts need at 520 wide.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(column);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    connect(&state, &AdminConsoleState::changed, this, &AdminOtherScreen::render);
    render();
}

// With no language loaded the key is empty; with "de" it is "app-language-de". pickerKey_ starts
// as "-", which matches neither form, so the first call builds a list even before a language is
// known.
void AdminOtherScreen::render() {
    const QString shown = state_.appLanguage().value_or(QString());
    const QString key = shown.isEmpty() ? QString() : QStringLiteral("app-language-") + shown;
    if (key == pickerKey_) {
        return;
    }
    pickerKey_ = key;
    // This can run inside the old list's own activated signal, since a choice changes the state
    // and the state calls back here. The list is therefore taken out and hidden at once but
    // deleted only later, when that signal has returned.
    if (picker_) {
        pickerHolder_->removeWidget(picker_);
        picker_->hide();
        picker_->deleteLater();
    }
    // The callback holds the state and not the list or this screen, so replacing the list cannot
    // leave it with a stale widget.
    AdminConsoleState* state = &state_;
    picker_ = adminLanguagePicker(
        shown, state_.texts(), [state](const QString& code) { state->changeAppLanguage(code); },
        this);
    picker_->setObjectName(QStringLiteral("adminAppLanguagePicker"));
    picker_->setProperty("key", key);
    pickerHolder_->addWidget(picker_);
}

} // namespace mivo::admin
