/*
 * Builds the admin console's gallery of public styles: a searchable, filterable grid of cards and
 * a detail dialog from which a style can be imported. The view edits the query and category held
 * by the gallery object, and the changed signals of the gallery and the console state bring it
 * back to render, which rebuilds the part below the search field only when a key over its inputs
 * differs. A tap on a card opens the dialog with its own copy of the style. The dialog follows the
 * console state too, and its import runs as a coroutine that may outlast it. Both keep a plain
 * reference to the gallery, which must outlive them.
 */
#include "app/admin/admin_style_gallery_view.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_field_tap.h"
#include "app/admin/admin_pieces.h"
#include "app/admin/admin_prompt_dialogs.h"
#include "app/admin/admin_prompt_library.h"
#include "app/admin/admin_prompt_pictures.h"
#include "app/admin/admin_style_gallery.h"
#include "app/admin/admin_wrap_layout.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mivo::admin {

namespace {

// Cards ask for their pictures at this reduced width, while the detail dialog passes 0 instead.
constexpr int kCardPictureWidth = 512;
constexpr int kDetailWidth = 900;
constexpr int kDetailPictureHeight = 340;

// Picture and label share the one cell of the grid layout, so the label lies over the picture's
// lower left corner and takes no room of its own. The returned holder owns both and belongs to the
// parent.
QWidget* pictureWithLabel(AdminStyleGallery& gallery, const QString& name, const QString& url,
                          const QString& label, int cacheWidth, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* cell = new QGridLayout(holder);
    cell->setContentsMargins(0, 0, 0, 0);
    auto* picture = new AdminPromptPicture(PromptPictureFit::cover, holder);
    picture->setObjectName(name);
    picture->setShowsBrokenSign(true);
    picture->load(gallery.library().imageCache(), url, cacheWidth);
    cell->addWidget(picture, 0, 0);
    auto* tag = new QLabel(label, holder);
    tag->setFont(shell::themeFont(12, QFont::Bold));
    tag->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0,0,0,150); "
                                      "border-radius: 8px; padding: 2px 8px; }"));
    cell->addWidget(tag, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
    // Both widgets overlap, so the stacking order decides which is seen; the label has to be on
    // top.
    tag->raise();
    return holder;
}

} // namespace

// Cell size, total height and card placement all take their column count from here, so they agree
// for the same width. The result is at least 1, even for a width of 0, which lets the callers
// divide by it.
int publicStyleGridColumns(int width) {
    if (width >= 1100) {
        return 3;
    }
    if (width >= 700) {
        return 2;
    }
    return 1;
}

// The grid has no layout: it becomes the parent, and so the owner, of the cards and places them
// itself in resizeEvent. The pointers must not be null, and the vector's order is the reading
// order on screen.
AdminStyleGrid::AdminStyleGrid(std::vector<QWidget*> cards, QWidget* parent)
    : QWidget(parent), cards_(std::move(cards)) {
    setObjectName(QStringLiteral("adminStyleGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells the surrounding layout that the height follows from the width, in line with
    // hasHeightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (QWidget* card : cards_) {
        card->setParent(this);
    }
}

// The gaps between columns come off the width first, then the rest is split evenly and rounded
// down. At 1100 pixels there are 3 columns and 2 gaps: (1100 - 28) / 3 = 357 wide and 357 / 1.28 =
// 278 high.
QSize AdminStyleGrid::cellSize(int width) const {
    const int columns = publicStyleGridColumns(width);
    // The lower bound of 1 keeps a cell from getting a zero or negative width when the grid is
    // still tiny.
    const int cellWidth = std::max(1, (width - kGap * (columns - 1)) / columns);
    return {cellWidth, int(cellWidth / kCellAspect)};
}

// The row count is rounded up, so a partly filled last row gets its full height. Seven cards at
// 1100 pixels make (7 + 2) / 3 = 3 rows, and 3 * 278 + 2 * 14 = 862 pixels. Without cards the
// height is 0; the formula alone would give minus one gap.
int AdminStyleGrid::heightForWidth(int width) const {
    const int columns = publicStyleGridColumns(width);
    const int rows = (int(cards_.size()) + columns - 1) / columns;
    return rows == 0 ? 0 : rows * cellSize(width).height() + (rows - 1) * kGap;
}

// The hint depends on the present width. While that is 0, it is worked out for 1100 pixels, the
// narrowest width with three columns.
QSize AdminStyleGrid::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : 1100;
    return {width, heightForWidth(width)};
}

// Fills the rows from left to right by index. With 3 columns of 357 by 278, the card at index 4
// gets column 1 and row 1, so it stands at x = 371 and y = 292.
void AdminStyleGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int columns = publicStyleGridColumns(width());
    const QSize cell = cellSize(width());
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        const int column = int(i) % columns;
        const int row = int(i) / columns;
        cards_[i]->setGeometry(column * (cell.width() + kGap), row * (cell.height() + kGap),
                               cell.width(), cell.height());
    }
    // The size hint changes only with the width, so a change of height alone does not ask the
    // parent for another layout pass.
    if (event->oldSize().width() != width()) {
        updateGeometry();
    }
}

// The equal stretch factors give both pictures the same share of the width, however long their
// labels are.
QWidget* publicStyleComparison(const PublicPromptStyle& style, AdminStyleGallery& gallery,
                               int cacheWidth, QWidget* parent) {
    const l10n::AppLocalizations& texts = gallery.state().texts();
    auto* pair = new QWidget(parent);
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(pictureWithLabel(gallery, QStringLiteral("adminStyleBefore"),
                                    style.previewBeforeUrl, texts.adminStyleBeforeLabel(),
                                    cacheWidth, pair),
                   1);
    row->addWidget(pictureWithLabel(gallery, QStringLiteral("adminStyleAfter"),
                                    style.previewAfterUrl, texts.adminStyleAfterLabel(), cacheWidth,
                                    pair),
                   1);
    return pair;
}

// The search field stands outside the part that render replaces, so typing, which changes the
// query and can trigger a render, does not destroy the field or lose its focus and cursor.
AdminStyleGalleryView::AdminStyleGalleryView(AdminStyleGallery& gallery, QWidget* parent)
    : QWidget(parent), gallery_(gallery) {
    setObjectName(QStringLiteral("adminStyleGalleryView"));
    const l10n::AppLocalizations& texts = gallery.state().texts();

    auto* searchRow = new QWidget;
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    // The query is kept by the gallery and not by the view, so a newly built view starts with the
    // text that is already filtering the styles.
    auto* search = new QLineEdit(gallery.query(), searchRow);
    search->setObjectName(QStringLiteral("adminStyleSearch"));
    search->setPlaceholderText(texts.adminStyleSearchLabel());
    search->setMinimumHeight(48);
    search->setClearButtonEnabled(true);
    auto* glass = new QLabel(QStringLiteral("\u26B2"), searchRow);
    glass->setFont(shell::themeFont(22, QFont::Bold));
    shell::setColorRole(glass, shell::ColorRole::onSurfaceVariant);
    searchLayout->addWidget(glass);
    searchLayout->addWidget(search, 1);
    // textEdited reports the user's edits and not a setText from code.
    connect(search, &QLineEdit::textEdited, this,
            [this](const QString& text) { gallery_.setQuery(text); });

    // Holds a single child at a time, the body that render builds last.
    auto* dynamicHolder = new QWidget;
    dynamic_ = new QVBoxLayout(dynamicHolder);
    dynamic_->setContentsMargins(0, 0, 0, 0);

    auto* section = new AdminSection(texts.adminStyleGalleryTitle(),
                                     {shell::makeLabel(texts.adminStyleGalleryIntro(), {}, nullptr,
                                                       {.font = shell::themeFont(15),
                                                        .role = shell::ColorRole::onSurfaceVariant,
                                                        .wrap = true}),
                                      searchRow, dynamicHolder},
                                     this);
    section->setObjectName(QStringLiteral("adminStyleGallerySection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(section);
    connect(&gallery, &AdminStyleGallery::changed, this, &AdminStyleGalleryView::render);
    connect(&gallery.state(), &AdminConsoleState::changed, this, &AdminStyleGalleryView::render);
    // The first call has no earlier body to compare with, so it fills the area at once.
    render();
}

void AdminStyleGalleryView::render() {
    // Laid out again only when what it shows changed: the status line or the busy flag alone
    // leave the cards (and their pictures) as they are.
    QStringList owned;
    // Ownership decides between the badge and the category line on a card, so the library's
    // entries are part of the key and an import causes a new layout.
    for (const storage::PromptLibraryEntry& entry : gallery_.state().promptLibrary()) {
        owned << entry.id + QLatin1Char('/') + entry.sourcePublicPromptId;
    }
    // Anything that render or card shows and that can change needs a place in this key, otherwise
    // the view keeps the old picture of it. The control character between the parts keeps
    // neighbouring texts apart: query "ab" with category "c" must not look like query "a" with
    // category "bc".
    const QString key = QStringList{QString::number(gallery_.catalogVersion()),
                                    gallery_.loading() ? QStringLiteral("1") : QStringLiteral("0"),
                                    gallery_.error(),
                                    gallery_.query(),
                                    gallery_.categoryId(),
                                    gallery_.state().language(),
                                    owned.join(QLatin1Char(','))}
                            .join(QChar(0x1F));
    // The key is stored on the body itself, so it lasts just as long as the widgets it describes.
    // The pointer is empty before the first render.
    if (shown_ && shown_->property("renderKey").toString() == key) {
        return;
    }
    // A render can be started by a chip or Retry button inside the old body, whose click handler
    // is then still running. Deletion therefore waits for the event loop, and hiding the body
    // keeps it from showing beside the new one until then.
    if (shown_) {
        dynamic_->removeWidget(shown_);
        shown_->hide();
        shown_->deleteLater();
    }
    const l10n::AppLocalizations& texts = gallery_.state().texts();
    auto* body = new QWidget;
    body->setProperty("renderKey", key);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const std::optional<PublicPromptCatalog>& catalog = gallery_.catalog();
    // The chips depend only on a catalogue being there, so they stay in place while it is loading
    // again or after an error.
    if (catalog) {
        auto* chips = new QWidget(body);
        auto* wrap = new AdminWrapLayout(8, 8, chips);
        const auto chip = [this, chips, wrap](const QString& id, const QString& label,
                                              bool chosen) {
            auto* button = new QPushButton(label, chips);
            button->setObjectName(QStringLiteral("adminStyleChip:") + id);
            button->setCheckable(true);
            button->setChecked(chosen);
            shell::setButtonKind(button,
                                 chosen ? shell::ButtonKind::filled : shell::ButtonKind::outlined);
            // Choosing a chosen chip keeps it chosen; only All clears the filter.
            connect(button, &QPushButton::clicked, this, [this, button, id] {
                // Qt has already toggled the checkable button when clicked arrives, so a chosen
                // chip is unchecked at this point. This comes before the category is set, because
                // that call may replace the body with this button in it.
                button->setChecked(true);
                gallery_.setCategoryId(id);
            });
            wrap->addWidget(button);
        };
        // The empty id stands for no category filter, which is why this chip is chosen when the
        // gallery's category is empty.
        chip(QString(), texts.adminStyleCategoryAll(), gallery_.categoryId().isEmpty());
        for (const PublicPromptCategory& category : catalog->categories) {
            chip(category.id, category.nameFor(gallery_.state().language()),
                 category.id == gallery_.categoryId());
        }
        column->addWidget(chips);
    }
    // Loading takes precedence over an error, and an error over the cards, so old results are not
    // shown under either. With none of the three the body stays empty.
    if (gallery_.loading()) {
        auto* ring = new AdminSpinner(40, body);
        ring->setObjectName(QStringLiteral("adminStyleGalleryLoading"));
        column->addWidget(ring, 0, Qt::AlignHCenter);
    } else if (!gallery_.error().isEmpty()) {
        auto* error = shell::makeLabel(gallery_.error(), {}, body,
                                       {.font = shell::themeFont(16, QFont::DemiBold),
                                        .role = shell::ColorRole::error,
                                        .wrap = true});
        error->setObjectName(QStringLiteral("adminStyleGalleryError"));
        column->addWidget(error);
        auto* retry = new QPushButton(QStringLiteral("\u27F3  ") + texts.adminRetryAction(), body);
        retry->setObjectName(QStringLiteral("adminStyleGalleryRetry"));
        shell::setButtonKind(retry, shell::ButtonKind::outlined);
        // The task starts with the call and runs on after this local handle is gone.
        connect(retry, &QPushButton::clicked, this,
                [this] { QCoro::Task<> loading = gallery_.retry(); });
        column->addWidget(retry, 0, Qt::AlignLeft);
    } else if (catalog) {
        const std::vector<PublicPromptStyle> visible = gallery_.visiblePublicStyles();
        if (visible.empty()) {
            auto* none = shell::makeLabel(texts.adminNoStylesMatchSearch(), {}, body,
                                          {.font = shell::themeFont(16),
                                           .role = shell::ColorRole::onSurfaceVariant,
                                           .wrap = true});
            none->setObjectName(QStringLiteral("adminNoStylesMatch"));
            column->addWidget(none);
        } else {
            std::vector<QWidget*> cards;
            for (const PublicPromptStyle& style : visible) {
                // Cards are made without a parent; the grid adopts them below.
                cards.push_back(card(style));
            }
            column->addWidget(new AdminStyleGrid(std::move(cards), body));
        }
    }
    shown_ = body;
    dynamic_->addWidget(body);
}

// Returns a card without a parent, which the caller must hand to an owner.
QWidget* AdminStyleGalleryView::card(const PublicPromptStyle& style) {
    const l10n::AppLocalizations& texts = gallery_.state().texts();
    const shell::ThemeColors& colours = shell::themeColors();
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("adminStyleCard:") + style.id);
    // The style sheet selects by this property because QLabel is a QFrame too: a plain QFrame rule
    // would also paint background and rounded corners on the labels inside the card.
    card->setProperty("styleCard", true);
    card->setStyleSheet(
        QStringLiteral("QFrame[styleCard=\"true\"] { background: %1; border-radius: 18px; }")
            .arg(colours.surface.name()));
    card->setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    // The grid fixes the card's height, and the stretch gives the pictures whatever the two text
    // lines leave.
    column->addWidget(publicStyleComparison(style, gallery_, kCardPictureWidth, card), 1);
    auto* name = new AdminElidedLabel(style.nameFor(gallery_.state().language()), card);
    name->setObjectName(QStringLiteral("adminStyleCardName"));
    name->setFont(shell::themeFont(16, QFont::Bold));
    column->addWidget(name);
    QLabel* under = nullptr;
    if (gallery_.ownsPublicStyle(style)) {
        under = new AdminElidedLabel(texts.adminStyleOwnedBadge(), card);
        under->setObjectName(QStringLiteral("adminStyleOwnedBadge"));
        under->setFont(shell::themeFont(13, QFont::Bold));
        shell::setColorRole(under, shell::ColorRole::positive);
    } else {
        under = new AdminElidedLabel(gallery_.publicStyleCategories(style), card);
        under->setObjectName(QStringLiteral("adminStyleCardCategories"));
        under->setFont(shell::themeFont(13));
        shell::setColorRole(under, shell::ColorRole::onSurfaceVariant);
    }
    column->addWidget(under);
    // The tap handler holds a copy of the style, since the reference points into a list that is
    // gone once render returns.
    onFieldTap(card, [this, style] { showPublicStyleDetail(this, gallery_, style); });
    return card;
}

// The parameter has been moved into the member, so the body must read style_ and not style.
AdminStyleDetailDialog::AdminStyleDetailDialog(AdminStyleGallery& gallery, PublicPromptStyle style,
                                               QWidget* parent)
    : QDialog(parent), gallery_(gallery), style_(std::move(style)) {
    const l10n::AppLocalizations& texts = gallery.state().texts();
    const shell::ThemeColors& colours = shell::themeColors();
    setObjectName(QStringLiteral("adminStyleDetailDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 26, 28, 22);
    column->setSpacing(14);
    auto* heading = new QLabel(style_.nameFor(gallery.state().language()), this);
    heading->setObjectName(QStringLiteral("adminStyleDetailTitle"));
    shell::setTextStyle(heading, shell::TextStyle::headlineSmall);
    column->addWidget(heading);

    auto* content = new QWidget;
    auto* fields = new QVBoxLayout(content);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(10);
    auto* pictures = publicStyleComparison(style_, gallery, 0, content);
    pictures->setFixedHeight(kDetailPictureHeight);
    fields->addWidget(pictures);
    auto* categories = shell::makeLabel(
        gallery.publicStyleCategories(style_), {}, content,
        {.font = shell::themeFont(14), .role = shell::ColorRole::onSurfaceVariant, .wrap = true});
    categories->setObjectName(QStringLiteral("adminStyleDetailCategories"));
    fields->addWidget(categories);
    fields->addWidget(shell::makeLabel(texts.adminPromptLabel(), {}, content,
                                       {.font = shell::themeFont(15, QFont::Bold),
                                        .role = shell::ColorRole::onSurface,
                                        .wrap = true}));
    auto* prompt = shell::makeLabel(
        style_.prompt, {}, content,
        {.font = shell::themeFont(15), .role = shell::ColorRole::onSurface, .wrap = true});
    prompt->setObjectName(QStringLiteral("adminStyleDetailPrompt"));
    prompt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    fields->addWidget(prompt);
    fields->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("adminStyleDetailScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->setFixedWidth(kDetailWidth);
    // The scroll area asks for the content's height plus 8, but for no more than 560: a content of
    // 400 gives 408, while one of 700 gives 560 and scrolls.
    scroll->setMinimumHeight(std::min(560, content->sizeHint().height() + 8));
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, which turns the automatic background fill on for the widget it
    // is given. With both fills off, the dialog's own background shows through.
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    close_ = new QPushButton(toolkitCloseText(), this);
    close_->setObjectName(QStringLiteral("adminStyleDetailClose"));
    shell::setButtonKind(close_, shell::ButtonKind::text);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close_);
    spinner_ = new AdminSpinner(20, this, colours.onPrimary);
    spinner_->setObjectName(QStringLiteral("adminStyleDetailImporting"));
    add_ = new QPushButton(this);
    add_->setObjectName(QStringLiteral("adminStyleDetailAdd"));
    shell::setButtonKind(add_, shell::ButtonKind::filled);
    // The ring sits in a layout inside the button, over its left end, and adding it there makes
    // the button its parent. The text does not take part in this layout, so render leaves space
    // for the ring with leading blanks.
    auto* inside = new QHBoxLayout(add_);
    inside->setContentsMargins(18, 0, 0, 0);
    inside->addWidget(spinner_, 0, Qt::AlignVCenter);
    inside->addStretch(1);
    connect(add_, &QPushButton::clicked, this, &AdminStyleDetailDialog::add);
    row->addWidget(add_);
    column->addLayout(row);
    // An import that adds to the library can reach the button through this signal as well as
    // through the end of add.
    connect(&gallery.state(), &AdminConsoleState::changed, this, &AdminStyleDetailDialog::render);
    render();
}

// Derives the buttons and the ring from two facts, whether the style is owned and whether an
// import is running, so it can be called at any time once the constructor has made all three. An
// owned style keeps the add button disabled; Close is disabled only during the import.
void AdminStyleDetailDialog::render() {
    const l10n::AppLocalizations& texts = gallery_.state().texts();
    const bool owned = gallery_.ownsPublicStyle(style_);
    const QString label = owned ? texts.adminStyleOwnedAction() : texts.adminStyleAddAction();
    // The plus gives way to the ring while the import runs.
    add_->setText(importing_ ? QStringLiteral("      ") + label
                             : adminIconGlyph(AdminIcon::plus) + QStringLiteral("  ") + label);
    spinner_->setVisible(importing_);
    add_->setEnabled(!owned && !importing_);
    close_->setEnabled(!importing_);
}

// Starts the import and returns at its first suspension, with the rest running later from the
// event loop. The flag turns away a second call in the meantime.
void AdminStyleDetailDialog::add() {
    if (importing_) {
        return;
    }
    // The lambda captures nothing and takes the dialog as a parameter: parameters are copied into
    // the coroutine's frame, while captures would live in the lambda object, which is gone when
    // add returns. The QPointer becomes null if the dialog is deleted during the wait.
    const auto importing = [](QPointer<AdminStyleDetailDialog> dialog) -> QCoro::Task<> {
        // This part still runs inside the call from add, so the dialog is there and needs no
        // check.
        dialog->importing_ = true;
        dialog->render();
        try {
            QCoro::Task<> running = dialog->gallery_.importPublicStyle(dialog->style_);
            co_await running;
        } catch (const std::exception&) {
            // The status line shows the failure; the dialog only clears its flag.
        }
        // Reached after success and after a caught failure alike, so the button becomes usable
        // again for another try unless the style is now owned.
        if (dialog) {
            dialog->importing_ = false;
            dialog->render();
        }
    };
    QCoro::Task<> running = importing(this);
}

void showPublicStyleDetail(QWidget* context, AdminStyleGallery& gallery, PublicPromptStyle style) {
    auto* dialog = new AdminStyleDetailDialog(gallery, std::move(style), context);
    // Nobody keeps the pointer, so the dialog deletes itself when it is closed; this is why add
    // has to check for it after waiting.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The result is not needed, and the dialog stays open after this handle goes out of scope.
    QCoro::Task<int> shown = shell::showDialog(dialog);
}

} // namespace mivo::admin
