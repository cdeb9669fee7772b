/*
 * Turns the controller's current step into a widget tree that is thrown away and built again
 * whenever something changes. The constructor, setSituation() and setStrings() end in rebuild(),
 * which first works out rules_, then swaps content_, and then lets the build functions read both;
 * that order matters, since they take no other input about the step. Input goes straight from the
 * buttons to the controller, so the card has to be told to rebuild when the step moves on. The
 * wanted height travels the opposite way: the card asks its layout, the layout asks the scrolling
 * middle, and that asks the texts.
 */
#include "app/tutorial/tutorial_card.h"

#include "app/l10n/app_localizations.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"
#include "app/tutorial/tutorial_chapter_names.h"
#include "app/tutorial/tutorial_controller.h"
#include "app/tutorial/tutorial_speech_bubble.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mivo::tutorial {

namespace {

// Used for the left, right and bottom margins of the content; the top margin is set apart in
// rebuild().
constexpr int kPadding = 18;
constexpr double kCornerRadius = 24;
constexpr int kProgressHeight = 6;
// The big size is for steps without a target, where the mascot stands alone above the texts; the
// side size shares a row with the bubble.
constexpr double kBigMascot = 150;
constexpr double kSideMascot = 128;
constexpr int kCloseSize = 48;

// The middle of the card: as high as its content wants, and scrolling once it gets less.
class CardScroll final : public QScrollArea {
  public:
    // With no horizontal bar and a resizable widget, the content has to wrap to the width it gets.
    // The Preferred policy lets the layout squeeze the area below its hint, down to
    // minimumSizeHint(), and that is when scrolling starts.
    explicit CardScroll(QWidget* parent) : QScrollArea(parent) {
        setObjectName(QStringLiteral("tutorialCardScroll"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The viewport must not paint a background of its own, or it would cover the surface that
        // the card draws in paintEvent().
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // Gives 0 until a body has been set. The texts are measured at the width less the bar: with a
    // bar of 15 px and a width of 400, the body is asked for its height at 385.
    int heightForWidth(int width) const override {
        QWidget* content = widget();
        if (!content) {
            return 0;
        }
        // Measured as if the scroll bar were shown: the scroll area decides about its bar at the
        // width it has with the bar, so content that fits only without it would keep the bar.
        const int narrowest = width - verticalScrollBar()->sizeHint().width();
        return content->hasHeightForWidth() ? content->heightForWidth(narrowest)
                                            : content->sizeHint().height();
    }
    // Based on the width the area has at the moment; layouts that honour height-for-width ask
    // heightForWidth() with the width they plan to give.
    QSize sizeHint() const override {
        return {QScrollArea::sizeHint().width(), heightForWidth(width())};
    }
    // Keeps a strip of 48 px for the texts when the card is squeezed, and asks for no width at
    // all.
    QSize minimumSizeHint() const override { return {0, 48}; }
};

// What the middle holds. Its minimum is no more than nothing: wrapped texts would otherwise ask
// for the height they take at their narrowest, and the card would scroll needlessly.
class CardBody final : public QWidget {
  public:
    QSize minimumSizeHint() const override { return {0, 0}; }
};

// The progress of the tour: a 6 px bar, filled in the accent up to the share.
class ProgressStrip final : public QWidget {
  public:
    // The share is a fraction of the width from 0 to 1. It is fixed for the life of the strip, as
    // a new step brings a new strip.
    ProgressStrip(double share, QWidget* parent) : QWidget(parent), share_(share) {
        setObjectName(QStringLiteral("tutorialProgress"));
        setFixedHeight(kProgressHeight);
    }
    double share() const { return share_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF all(rect());
        // Half the height gives fully round ends: 3 px on the 6 px bar.
        const double radius = all.height() / 2;
        painter.setBrush(shell::themeColors().primaryContainer);
        painter.drawRoundedRect(all, radius, radius);
        painter.setBrush(shell::themeColors().primary);
        // Drawn over the full track from the same left edge: a share of 0.25 on a 200 px strip
        // fills 50 px.
        painter.drawRoundedRect(QRectF(all.topLeft(), QSizeF(all.width() * share_, all.height())),
                                radius, radius);
    }

  private:
    double share_;
};

// The chapter chip: one line on the primary container, cut with an ellipsis when too long.
class ChapterChip final : public QLabel {
  public:
    // The label's own text is never set, as paintEvent() draws full_ by itself. The tooltip and
    // the accessible name therefore carry the whole text, also when the drawn one is cut.
    ChapterChip(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
        setObjectName(QStringLiteral("tutorialChapterChip"));
        setFont(shell::themeFont(14, QFont::Bold));
        setToolTip(text);
        setMinimumWidth(40);
        // Ignored means the size hint does not hold the row open: a long chapter name gives way
        // down to the minimum of 40 px instead of widening the card.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(30);
        setContentsMargins(12, 0, 12, 0);
        setAccessibleName(text);
    }
    const QString& fullText() const { return full_; }
    // The text plus 26 px, of which 24 are the two side margins: a text of 100 px asks for 126.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full_) + 26, 30}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const shell::ThemeColors& colours = shell::themeColors();
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.primaryContainer);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(colours.onPrimaryContainer);
        // The area inside the margins, so that the ellipsis is worked out for the room really
        // left: a chip 150 px wide has 126 px for its text.
        const QRect text = contentsRect();
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(full_, Qt::ElideRight, text.width()));
    }

  private:
    QString full_;
};

} // namespace

// The controller is held by reference and the strings by pointer, so the controller has to outlive
// the card and the strings have to last until setStrings() replaces them. The mascot environment
// is a copy. The layout is created before rebuild(), which adds the content to it.
TutorialCard::TutorialCard(TutorialController& controller, const l10n::AppLocalizations& strings,
                           const shell::MascotEnvironment& mascot, QWidget* parent)
    : QWidget(parent), controller_(controller), strings_(&strings), mascot_(mascot) {
    setObjectName(QStringLiteral("tutorialCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Compares only its own two values. A step change with the same placement returns early here, so
// whoever moves the tour on has to call rebuild() as well.
void TutorialCard::setSituation(std::optional<TutorialPlacement> placement, bool targetMissing) {
    if (placement == placement_ && targetMissing == targetMissing_) {
        return;
    }
    placement_ = placement;
    targetMissing_ = targetMissing;
    rebuild();
}

// The labels hold finished texts, so a new language shows only after they are built again.
void TutorialCard::setStrings(const l10n::AppLocalizations& strings) {
    strings_ = &strings;
    rebuild();
}

void TutorialCard::rebuild() {
    // Comes first because the texts, the body and the buttons below are chosen from these rules.
    rules_ = tutorialCardRules(controller_, targetMissing_);
    // Later: the rebuild mostly follows a tap on one of the card's own buttons.
    if (content_) {
        // content_ is null on the first build, so this part runs only when there is an older tree
        // to replace.
        layout()->removeWidget(content_);
        content_->hide();
        // Out of the card at once, so that nothing finds the old texts and buttons any more.
        content_->setParent(nullptr);
        // The old tree has no parent left that would delete it, so this call is what frees it.
        content_->deleteLater();
    }
    auto* content = new QWidget(this);
    // Set before the build functions run, since the header and the button row take content_ as
    // their parent.
    content_ = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kPadding, 10, kPadding, kPadding);
    column->setSpacing(12);
    // buildTexts() dereferences the step, so nothing is built without one; the card then holds an
    // empty content widget.
    if (controller_.step()) {
        column->addWidget(buildHeader());
        // The index counts from 0, hence the 1: the first of 8 steps fills an eighth and the last
        // fills the bar. The cast keeps the division from dropping the fraction.
        column->addWidget(
            new ProgressStrip(double(controller_.index() + 1) / controller_.total(), content));
        auto* scroll = new CardScroll(content);
        // The body is made without a parent; the scroll area takes ownership of it here.
        scroll->setWidget(buildBody());
        // setWidget fills the content's background; the card's own shows through.
        scroll->widget()->setAutoFillBackground(false);
        // The only stretch in the column: the middle takes the spare height, while the header, the
        // bar and the buttons keep theirs.
        column->addWidget(scroll, 1);
        column->addWidget(buildButtons());
    }
    layout()->addWidget(content);
    // Shown now, not when the event loop next runs: a hidden widget has no height to measure.
    content->show();
    // Tells a layout around the card to ask for its size again, as the new texts may need another
    // height.
    updateGeometry();
}

QWidget* TutorialCard::buildHeader() {
    auto* header = new QWidget(content_);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const TutorialChapter chapter = controller_.chapter().value_or(TutorialChapter::settings);
    // The stretch gives the chip whatever the counter and the close button leave, so a long
    // chapter name is cut before they are.
    row->addWidget(new ChapterChip(strings_->tutorialChapterLabel(chapterNumber(chapter),
                                                                  chapterName(*strings_, chapter)),
                                   header),
                   1);
    auto* counter = new QLabel(
        strings_->tutorialStepCounter(controller_.index() + 1, controller_.total()), header);
    counter->setObjectName(QStringLiteral("tutorialStepCounter"));
    counter->setFont(shell::themeFont(14));
    QPalette muted = counter->palette();
    muted.setColor(QPalette::WindowText, shell::themeColors().onSurfaceVariant);
    counter->setPalette(muted);
    row->addWidget(counter);
    auto* close = new QPushButton(QStringLiteral("\u2715"), header);
    close->setObjectName(QStringLiteral("tutorialClose"));
    close->setAccessibleName(strings_->tutorialStopAction());
    close->setToolTip(strings_->tutorialStopAction());
    close->setFont(shell::themeFont(18));
    shell::setButtonKind(close, shell::ButtonKind::text);
    close->setFixedSize(kCloseSize, kCloseSize);
    close->setStyleSheet(QStringLiteral("padding: 0px;"));
    // A click leaves the keyboard focus where it was, and Tab passes the button by. Back and Next
    // do the same.
    close->setFocusPolicy(Qt::NoFocus);
    // Only asks the controller to stop; the card neither hides nor clears itself here.
    connect(close, &QPushButton::clicked, &controller_, &TutorialController::requestStop);
    row->addWidget(close);
    return header;
}

// Needs a current step, which rebuild() has checked. The widget comes back without a parent and
// gets one when the caller adds it to a layout.
QWidget* TutorialCard::buildTexts(bool centred) {
    const TutorialStep& step = *controller_.step();
    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const Qt::Alignment alignment = centred ? Qt::AlignHCenter : Qt::AlignLeft;
    QLabel* title = shell::makeLabel(step.title(*strings_), "tutorialTitle", texts,
                                     {.wrap = true, .plainText = true});
    title->setFont(shell::themeFont(20, QFont::Bold));
    title->setAlignment(alignment);
    column->addWidget(title);
    // showAlt is set only for a step that has an altBody, so the call always has a text to make.
    const QString body = rules_.showAlt ? step.altBody(*strings_) : step.body(*strings_);
    QLabel* bodyLabel =
        shell::makeLabel(body, "tutorialBody", texts, {.wrap = true, .plainText = true});
    bodyLabel->setFont(shell::themeFont(16));
    bodyLabel->setAlignment(alignment);
    column->addWidget(bodyLabel);
    // Never together with the alternative body: the rules set this line only for a step without
    // one.
    if (rules_.showMissingLine) {
        QLabel* missing =
            shell::makeLabel(strings_->tutorialTargetMissing(), "tutorialTargetMissing", texts,
                             {.wrap = true, .plainText = true});
        QFont italic = shell::themeFont(15);
        italic.setItalic(true);
        missing->setFont(italic);
        QPalette muted = missing->palette();
        muted.setColor(QPalette::WindowText, shell::themeColors().onSurfaceVariant);
        missing->setPalette(muted);
        missing->setAlignment(alignment);
        column->addWidget(missing);
    }
    return texts;
}

// Lays out the middle in one of two ways, by whether the step has a target, and puts the tap hint
// below either. Returned without a parent for the scroll area to adopt.
QWidget* TutorialCard::buildBody() {
    auto* body = new CardBody;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (rules_.withoutTarget) {
        auto* mascot = new shell::MivoMascot(rules_.pose, kBigMascot, false, mascot_, body);
        mascot->setObjectName(QStringLiteral("tutorialMascot"));
        column->addWidget(mascot, 0, Qt::AlignHCenter);
        column->addWidget(buildTexts(true));
    } else {
        // The mascot stands on the right when the card is left of its target, so that it faces
        // the target; standing on the left it is drawn mirrored.
        const bool mascotOnRight = placement_ == TutorialPlacement::left;
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        auto* mascot =
            new shell::MivoMascot(rules_.pose, kSideMascot, !mascotOnRight, mascot_, body);
        mascot->setObjectName(QStringLiteral("tutorialMascot"));
        auto* bubble = new SpeechBubble(mascotOnRight, body);
        bubble->content()->addWidget(buildTexts(false));
        // The row is at least as high as the mascot, so a short text stays at the top of the
        // bubble and the rest is left empty below it.
        bubble->content()->addStretch();
        if (mascotOnRight) {
            row->addWidget(bubble, 1);
            row->addWidget(mascot, 0, Qt::AlignBottom);
        } else {
            row->addWidget(mascot, 0, Qt::AlignBottom);
            row->addWidget(bubble, 1);
        }
        column->addLayout(row);
    }
    // A step whose target is missing does not count as waiting, so no hint asks for a tap on
    // something that is not there.
    if (rules_.waits) {
        auto* hint = new QWidget(body);
        hint->setObjectName(QStringLiteral("tutorialTapHint"));
        auto* row = new QHBoxLayout(hint);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* icon = new QLabel(QStringLiteral("\u261D"), hint);
        icon->setFont(shell::themeFont(28));
        QPalette accent = icon->palette();
        accent.setColor(QPalette::WindowText, shell::themeColors().primary);
        icon->setPalette(accent);
        row->addWidget(icon);
        QLabel* text = shell::makeLabel(strings_->tutorialTapHint(), "tutorialTapHintText", hint,
                                        {.wrap = true, .plainText = true});
        text->setFont(shell::themeFont(15, QFont::DemiBold));
        text->setPalette(accent);
        row->addWidget(text, 1);
        column->addWidget(hint);
    }
    // Room to spare goes below the texts, not between them.
    column->addStretch();
    return body;
}

// The stretch in front pushes the buttons to the right. The row can be empty: a first step that
// waits for a tap shows neither Back nor Next.
QWidget* TutorialCard::buildButtons() {
    auto* buttons = new QWidget(content_);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch();
    if (rules_.backShown) {
        auto* back = new QPushButton(strings_->tutorialBackAction(), buttons);
        back->setObjectName(QStringLiteral("tutorialBack"));
        shell::setButtonKind(back, shell::ButtonKind::outlined);
        back->setFocusPolicy(Qt::NoFocus);
        connect(back, &QPushButton::clicked, &controller_, &TutorialController::back);
        row->addWidget(back);
    }
    if (rules_.nextShown) {
        // The marks are added here, so the translated texts stay free of them.
        const QString label = rules_.nextFinishes
                                  ? strings_->tutorialFinishAction() + QStringLiteral("  \u2713")
                                  : strings_->tutorialNextAction() + QStringLiteral("  \u2192");
        auto* next = new QPushButton(label, buttons);
        next->setObjectName(QStringLiteral("tutorialNext"));
        shell::setButtonKind(next, shell::ButtonKind::filled);
        next->setFocusPolicy(Qt::NoFocus);
        connect(next, &QPushButton::clicked, &controller_, &TutorialController::next);
        row->addWidget(next);
    }
    return buttons;
}

// Asks the layout directly, so the answer covers the margins, the fixed rows and the full height
// of the middle before any scrolling.
int TutorialCard::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}

void TutorialCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const shell::ThemeColors& colours = shell::themeColors();
    // A 1 px pen is centred on the edge it follows. Moved in by half a pixel, the outline of a 300
    // px card runs from 0.5 to 299.5 and is drawn whole inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colours.outlineVariant, 1));
    painter.setBrush(colours.surfaceContainerHigh);
    painter.drawRoundedRect(box, kCornerRadius, kCornerRadius);
}

} // namespace mivo::tutorial
