/*
 * Builds the admin view of AI styles once, in its constructor, from the state held by the prompt
 * library object. The constructor gathers the intro, the default reference block, one card per
 * style and the add row in display order, then hands them to a section. Each button starts a
 * coroutine on the library, so the view changes no style data itself. Buttons are also recorded in
 * one shared list as they are made, which is how a later busy change reaches them. The
 * line-limited label used in the cards keeps its full text and cuts it again whenever its width
 * changes.
 */
#include "app/admin/admin_my_styles_view.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_field_tap.h"
#include "app/admin/admin_pieces.h"
#include "app/admin/admin_prompt_dialogs.h"
#include "app/admin/admin_prompt_library.h"
#include "app/admin/admin_prompt_pictures.h"
#include "app/admin/default_prompt.h"
#include "app/admin/prompt_image_cache.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"
#include "app/tutorial/tutorial_anchor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace mivo::admin {

namespace {

constexpr int kSectionWidth = 720;
constexpr QSize kComparisonSize{232, 150};
constexpr QSize kDefaultPictureSize{96, 72};

} // namespace

// Only the full text is kept as the source; the text QLabel holds is a derived cut. Word wrap
// stays off, since the line breaks are the newlines that cut() puts in. The 200 is a provisional
// width until the first resize event supplies the real one.
AdminLineLimitedLabel::AdminLineLimitedLabel(const QString& text, int lines, QWidget* parent)
    : QLabel(parent), full_(text), lines_(lines) {
    // With an ignored horizontal policy the layout decides the width alone. Otherwise the width of
    // the already cut text would feed back into the layout that determines where to cut.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setText(cut(200));
}

// Lays the text out off screen at the given width and returns at most lines_ lines joined by
// newlines. It changes nothing in the label, so both the painting text and the height calculation
// can use it. A width of zero or less gives the full text uncut.
QString AdminLineLimitedLabel::cut(int width) const {
    if (width <= 0) {
        return full_;
    }
    QString flat = full_;
    // Newlines become spaces so that short paragraphs do not use up the few lines available. The
    // swap is one character for one, so the positions reported by the layout index straight into
    // flat.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font());
    layout.beginLayout();
    QStringList shown;
    for (int line = 0; line < lines_; ++line) {
        QTextLine next = layout.createLine();
        if (!next.isValid()) {
            break;
        }
        // The layout fills the line only when it is given a width, so this must come before
        // textStart() and textLength() are read.
        next.setLineWidth(width);
        const QString part = flat.mid(next.textStart(), next.textLength());
        // Only the last permitted line can be elided, and only when text remains after it. With a
        // limit of 3, a third line starting at 55 with length 27 ends at 82; in a text of 90
        // characters it is elided, in one of 82 it is shown as it is.
        if (line + 1 == lines_ && next.textStart() + next.textLength() < flat.size()) {
            // Everything from the start of this line is passed on, not just the part that fits.
            // The fitting part alone would get no ellipsis, as it is no wider than the label.
            shown << fontMetrics().elidedText(flat.mid(next.textStart()), Qt::ElideRight, width);
        } else {
            shown << part.trimmed();
        }
    }
    layout.endLayout();
    return shown.join(QLatin1Char('\n'));
}

// Counts the lines of the same cut that resizeEvent() shows, so the height matches the text at
// that width. With a line spacing of 17, three lines give 3 * 18 + 2 = 56.
int AdminLineLimitedLabel::heightForWidth(int width) const {
    const int lines = int(cut(width).count(QLatin1Char('\n'))) + 1;
    // A pixel of leading under each line, as the label draws them.
    return lines * (fontMetrics().lineSpacing() + 1) + 2;
}

QSize AdminLineLimitedLabel::sizeHint() const {
    return {200, heightForWidth(width() > 0 ? width() : 200)};
}

// One line high and 40 wide, so the label does not stop its parent from shrinking below the height
// of the full cut.
QSize AdminLineLimitedLabel::minimumSizeHint() const {
    return {40, fontMetrics().lineSpacing()};
}

// Cuts from the full text again, so words hidden at a narrow width return when the label grows.
// The comparison with the present text matters: setting it unconditionally would ask for a new
// layout on every resize, even when no line break has moved.
void AdminLineLimitedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    const QString next = cut(width());
    if (next != text()) {
        setText(next);
        updateGeometry();
    }
}

// Everything is read from the state here and not watched afterwards; setBusy() is the only later
// update this class offers. The library is held by reference and must outlive the view.
AdminMyStylesView::AdminMyStylesView(AdminPromptLibrary& library,
                                     tutorial::TutorialController* tour, QWidget* parent)
    : QWidget(parent), library_(library) {
    setObjectName(QStringLiteral("adminMyStylesView"));
    const AdminConsoleState& state = library.state();
    const l10n::AppLocalizations& texts = state.texts();

    // The order of this list is the order in the section. The widgets are created without a parent
    // and passed to the section together.
    std::vector<QWidget*> children;
    children.push_back(shell::makeLabel(
        texts.adminMyAiStylesIntro(), {}, nullptr,
        {.font = shell::themeFont(15), .role = shell::ColorRole::onSurfaceVariant, .wrap = true}));
    children.push_back(defaultReferenceBlock());
    if (state.promptLibrary().isEmpty()) {
        auto* none = shell::makeLabel(texts.adminNoAiStyles(), {}, nullptr,
                                      {.font = shell::themeFont(16),
                                       .role = shell::ColorRole::onSurfaceVariant,
                                       .wrap = true});
        none->setObjectName(QStringLiteral("adminNoAiStyles"));
        children.push_back(none);
    } else {
        for (const storage::PromptLibraryEntry& entry : state.promptLibrary()) {
            children.push_back(promptCard(entry));
        }
    }

    auto* adds = new QWidget;
    auto* addRow = new QHBoxLayout(adds);
    addRow->setContentsMargins(0, 4, 0, 0);
    const auto addButton = [this, &texts, adds](const QString& name, const QString& label,
                                                bool simple, shell::ButtonKind kind) {
        auto* button =
            new QPushButton(adminIconGlyph(AdminIcon::plus) + QStringLiteral("  ") + label, adds);
        button->setObjectName(name);
        shell::setButtonKind(button, kind);
        connect(button, &QPushButton::clicked, this, [this, simple] {
            // The slot does not wait for the editor. Destroying a QCoro task does not cancel its
            // coroutine, so the work goes on after the local variable is gone. No entry is passed,
            // in contrast to the edit button of a card.
            QCoro::Task<> editing = library_.showPromptEditor(std::nullopt, simple);
        });
        actions_.append(button);
        return button;
    };
    addRow->addWidget(addButton(QStringLiteral("adminAddSimplePrompt"),
                                texts.adminAddSimplePromptAction(), true,
                                shell::ButtonKind::filled));
    addRow->addWidget(addButton(QStringLiteral("adminAddCompletePrompt"),
                                texts.adminAddCompletePromptAction(), false,
                                shell::ButtonKind::outlined));
    addRow->addStretch(1);
    // The anchor is given the whole row, so the tutorial step points at both add buttons together.
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::aiStylesAdd, adds, tour);
    children.push_back(adds);

    auto* section = new AdminSection(texts.adminMyAiStylesTitle(), children, this);
    section->setObjectName(QStringLiteral("adminMyStylesSection"));
    section->setMaximumWidth(kSectionWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(section, 1);
    // The section has the only stretch factor but stops at its maximum width, and this spacer
    // takes the rest. In a view 1000 wide the section gets 720 and the spacer 280, which keeps the
    // section at the leading edge.
    row->addStretch(0);
    // This has to follow the building of the block, the cards and the add row, because only
    // buttons already in actions_ are affected. It covers a view built while an operation is
    // running.
    setBusy(state.busy());
}

// Walks plain pointers that the list does not own. A card or block deleted on its own would leave
// its buttons behind in actions_, so they live as long as the view. The comparison pictures are
// not in the list and can still be enlarged while busy.
void AdminMyStylesView::setBusy(bool busy) {
    for (QAbstractButton* button : actions_) {
        button->setEnabled(!busy);
    }
}

QWidget* AdminMyStylesView::defaultReferenceBlock() {
    const AdminConsoleState& state = library_.state();
    const l10n::AppLocalizations& texts = state.texts();
    const PromptReferenceDefaults& defaults = state.promptReferenceDefaults();
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("adminDefaultReference"));
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* picture = new AdminPromptPicture(PromptPictureFit::cover, block);
    picture->setObjectName(QStringLiteral("adminDefaultReferencePicture"));
    picture->setFixedSize(kDefaultPictureSize);
    // An empty address means no uploaded picture is set, and the built-in one is shown without
    // going through the image cache.
    if (!defaults.url.isEmpty()) {
        picture->load(library_.imageCache(), defaults.url, 256);
    } else {
        picture->setImage(builtInReferencePicture());
    }
    row->addWidget(picture, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* title = new QLabel(texts.adminDefaultReferenceTitle(), block);
    title->setFont(shell::themeFont(16, QFont::Bold));
    column->addWidget(title);
    column->addWidget(shell::makeLabel(
        texts.adminDefaultReferenceHint(), {}, block,
        {.font = shell::themeFont(14), .role = shell::ColorRole::onSurfaceVariant, .wrap = true}));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* change = new QPushButton(texts.adminChangePhotoAction(), block);
    change->setObjectName(QStringLiteral("adminChangeDefaultPhoto"));
    shell::setButtonKind(change, shell::ButtonKind::outlined);
    connect(change, &QPushButton::clicked, this,
            [this] { QCoro::Task<> changing = library_.changePromptReference(); });
    actions_.append(change);
    buttons->addWidget(change);
    if (defaults.isCustom()) {
        auto* restore = new QPushButton(texts.adminRestoreOriginalAction(), block);
        restore->setObjectName(QStringLiteral("adminRestoreDefaultPhoto"));
        shell::setButtonKind(restore, shell::ButtonKind::text);
        connect(restore, &QPushButton::clicked, this,
                [this] { QCoro::Task<> restoring = library_.restoreDefaultPromptReference(); });
        actions_.append(restore);
        buttons->addWidget(restore);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    row->addLayout(column, 1);
    return block;
}

// Builds one card and adds its buttons to actions_ along the way. Which buttons appear is settled
// here from the entry, so a changed entry needs a newly built card.
QWidget* AdminMyStylesView::promptCard(const storage::PromptLibraryEntry& entry) {
    const l10n::AppLocalizations& texts = library_.state().texts();
    const shell::ThemeColors& colours = shell::themeColors();
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("adminPromptCard:") + entry.id);
    // QLabel derives from QFrame, so a plain QFrame selector would also give the labels inside the
    // card its background and rounded corners. The property limits the rule to the card itself.
    card->setProperty("promptCard", true);
    card->setStyleSheet(QStringLiteral("QFrame[promptCard=\"true\"] { background: %1; "
                                       "border-radius: 18px; }")
                            .arg(colours.surface.name()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 16, 12);
    row->setSpacing(16);

    auto* comparison =
        new AdminPromptComparison(entry, library_.imageCache(), 256, PromptPictureFit::cover, card);
    comparison->setFixedSize(kComparisonSize);
    comparison->setToolTip(texts.adminEnlargePreviewTooltip());
    comparison->setCursor(Qt::PointingHandCursor);
    // The entry is captured by value here and in the button handlers below. The parameter refers
    // to an element of the state's list, which may have changed by the time of a tap.
    onFieldTap(comparison,
               [this, entry] { showPromptComparisonDialog(this, entry, library_.imageCache()); });
    row->addWidget(comparison, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    auto* name = new AdminElidedLabel(shownPromptName(texts, entry.id, entry.name), card);
    name->setObjectName(QStringLiteral("adminPromptName"));
    name->setFont(shell::themeFont(17, QFont::Bold));
    // The name takes the spare width and the kind badge none, so a long name is shortened before
    // the badge is squeezed.
    heading->addWidget(name, 1);
    auto* kind = new QLabel(entry.useSimplePrompt ? texts.adminSimplePromptSwitch()
                                                  : texts.adminPromptTypeComplete(),
                            card);
    kind->setObjectName(QStringLiteral("adminPromptKind"));
    kind->setFont(shell::themeFont(12, QFont::DemiBold));
    kind->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; "
                       "padding: 2px 8px; }")
            .arg(colours.onSecondaryContainer.name(), colours.secondaryContainer.name()));
    heading->addWidget(kind, 0);
    column->addLayout(heading);
    auto* prompt = new AdminLineLimitedLabel(entry.prompt, 3, card);
    prompt->setObjectName(QStringLiteral("adminPromptTextPreview"));
    prompt->setFont(shell::themeFont(14));
    shell::setColorRole(prompt, shell::ColorRole::onSurfaceVariant);
    column->addWidget(prompt);
    // Takes up spare height, so the action row sits at the bottom of the card when the text is
    // shorter than the picture.
    column->addStretch(1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(2);
    // Buttons appear from left to right in the order of these calls. Each is also added to
    // actions_, without which it would stay enabled while busy.
    const auto action = [this, card, actions](const QString& name, const QString& label,
                                              std::function<void()> run) {
        auto* button = new QPushButton(label, card);
        button->setObjectName(name);
        shell::setButtonKind(button, shell::ButtonKind::text);
        connect(button, &QPushButton::clicked, this, run);
        actions_.append(button);
        actions->addWidget(button);
    };
    action(QStringLiteral("adminPromptEdit"), texts.adminEditAction(),
           [this, entry] { QCoro::Task<> editing = library_.showPromptEditor(entry); });
    action(QStringLiteral("adminPromptPhoto"), texts.adminPhotoAction(),
           [this, entry] { QCoro::Task<> changing = library_.changePromptReference(entry); });
    // The button for going back to the original is offered only when the style has a reference
    // picture of its own.
    if (!entry.referenceUrl.isEmpty()) {
        action(QStringLiteral("adminPromptOriginal"), texts.adminOriginalAction(),
               [this, entry] { QCoro::Task<> restoring = library_.restorePromptReference(entry); });
    }
    if (entry.previewStatus == QLatin1String("failed")) {
        action(QStringLiteral("adminPromptRetry"), texts.adminRetryAction(),
               [this, entry] { QCoro::Task<> retrying = library_.regeneratePromptPreview(entry); });
    }
    // Separates the text buttons from the delete button, which ends up at the far edge however
    // many optional buttons precede it.
    actions->addStretch(1);
    auto* remove = new QToolButton(card);
    remove->setObjectName(QStringLiteral("adminPromptDelete"));
    remove->setText(QStringLiteral("\u2716"));
    remove->setFont(shell::themeFont(16, QFont::Bold));
    remove->setToolTip(toolkitDeleteText());
    remove->setMinimumSize(48, 48);
    remove->setAutoRaise(true);
    remove->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(colours.error.name()));
    connect(remove, &QToolButton::clicked, this,
            [this, entry] { QCoro::Task<> deleting = library_.confirmDeletePrompt(entry); });
    // The delete button is a QToolButton made outside the helper above, so it has to be registered
    // by hand to follow the busy flag.
    actions_.append(remove);
    actions->addWidget(remove);
    column->addLayout(actions);
    row->addLayout(column, 1);
    return card;
}

} // namespace mivo::admin
