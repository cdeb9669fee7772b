/*
 * Builds the first-run offer and runs it as a coroutine. The constructor stacks mascot, title,
 * text, hint box and the two buttons in one column; the buttons are what ends the dialog, because
 * the class overrides reject() to do nothing. The coroutine shows the dialog, waits for its result
 * code and, on acceptance, starts the chapters that have steps on the controller. The dialog
 * deletes itself on closing, so the code after the wait uses only the result code and the
 * controller.
 */
#include "app/tutorial/tutorial_first_run_dialog.h"

#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/rounded_fill.h"
#include "app/shell/theme.h"
#include "app/tutorial/tutorial_chapter_names.h"
#include "app/tutorial/tutorial_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::tutorial {

namespace {

// With the fixed width of 460 px this leaves 460 - 2 * 28 = 404 px in which the texts wrap.
constexpr int kPadding = 28;
constexpr double kMascotSize = 150;

// Where the guide can be started later: a settings icon and the hint on a tinted box.
class HintBox final : public QWidget {
  public:
    HintBox(const QString& text, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("tutorialWelcomeHint"));
        const shell::ThemeColors& colours = shell::themeColors();
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        // The icon is a character in a label, not an image, so its size comes from the font and
        // its colour from the palette's WindowText.
        auto* icon = new QLabel(QStringLiteral("\u2699"), this);
        icon->setFont(shell::themeFont(24));
        QPalette palette = icon->palette();
        palette.setColor(QPalette::WindowText, colours.onPrimaryContainer);
        icon->setPalette(palette);
        // Keeps the icon beside the first line when the hint wraps over several.
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("tutorialWelcomeHintText"));
        label->setWordWrap(true);
        label->setFont(shell::themeFont(15));
        // The palette made for the icon is used again, so that both stand out alike from the
        // tinted box.
        label->setPalette(palette);
        // The stretch gives the text all the width the icon leaves, which it needs to wrap
        // properly.
        row->addWidget(label, 1);
    }

  protected:
    // A plain QWidget subclass has to paint its own background. The children are drawn over it
    // afterwards. The fill colour is read at each paint, whereas the text colours are set once in
    // the constructor.
    void paintEvent(QPaintEvent*) override {
        shell::fillRounded(*this, shell::themeColors().primaryContainer, 16);
    }
};

} // namespace

FirstRunTutorialDialog::FirstRunTutorialDialog(const l10n::AppLocalizations& strings,
                                               const shell::MascotEnvironment& mascot,
                                               QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("tutorialFirstRunDialog"));
    setWindowTitle(strings.tutorialWelcomeTitle());
    // Only the width is fixed; the height follows from the wrapped texts, which differ in length
    // between languages.
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, 20, kPadding, 20);
    column->setSpacing(12);
    auto* mivo = new shell::MivoMascot(shell::MivoPose::wave, kMascotSize, false, mascot, this);
    mivo->setObjectName(QStringLiteral("tutorialWelcomeMascot"));
    column->addWidget(mivo, 0, Qt::AlignHCenter);
    auto* title = new QLabel(strings.tutorialWelcomeTitle(), this);
    title->setObjectName(QStringLiteral("tutorialWelcomeTitle"));
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignHCenter);
    shell::setTextStyle(title, shell::TextStyle::headlineSmall);
    column->addWidget(title);
    auto* text = new QLabel(strings.tutorialWelcomeText(), this);
    text->setObjectName(QStringLiteral("tutorialWelcomeText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addWidget(new HintBox(strings.tutorialWelcomeHint(), this));

    auto* decline = new QPushButton(strings.tutorialWelcomeDecline(), this);
    decline->setObjectName(QStringLiteral("tutorialWelcomeDecline"));
    shell::setButtonKind(decline, shell::ButtonKind::outlined);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one. With this off for both buttons, the answer takes a deliberate press.
    decline->setAutoDefault(false);
    // reject() is closed to everything else, so the button ends the dialog itself.
    connect(decline, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    auto* accept = new QPushButton(strings.tutorialWelcomeAccept(), this);
    accept->setObjectName(QStringLiteral("tutorialWelcomeAccept"));
    shell::setButtonKind(accept, shell::ButtonKind::filled);
    accept->setAutoDefault(false);
    // Unlike reject(), accept() is not overridden, so it can be connected directly.
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    // Made without a parent, because addLayout() below hands it to the column. The stretches on
    // both sides keep the buttons centred.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    actions->addStretch();
    actions->addWidget(decline);
    actions->addWidget(accept);
    actions->addStretch();
    column->addSpacing(4);
    column->addLayout(actions);
}

// The coroutine keeps references, not copies. The controller is used after the wait, so it must
// live until the task has finished.
QCoro::Task<bool> showFirstRunTutorialDialog(QWidget* context,
                                             const l10n::AppLocalizations& strings,
                                             const shell::MascotEnvironment& mascot,
                                             TutorialController& controller) {
    auto* dialog = new FirstRunTutorialDialog(strings, mascot, context);
    // The dialog is deleted once it closes, so the pointer must not be used after the wait below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QCoro::Task<int> shown = shell::showDialog(dialog);
    const int result = co_await shown;
    // Every result other than Accepted counts as declined, and the controller is left untouched.
    if (result != QDialog::Accepted) {
        co_return false;
    }
    // The chapters are looked up only after the answer. If none has steps, no tour starts, yet the
    // result is still true, since it tells what the operator answered.
    const std::vector<TutorialChapter> chapters = availableChapters(controller.chapters());
    if (!chapters.empty()) {
        controller.start(chapters);
    }
    co_return true;
}

} // namespace mivo::tutorial
