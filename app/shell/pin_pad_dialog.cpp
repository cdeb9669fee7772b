#include "app/shell/pin_pad_dialog.h"

#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace mivo::shell {

namespace {

// The pad's geometry in logical pixels. The dialog is 300 wide; the keys share what its padding
// leaves, 8 apart, and keep a width-to-height ratio of 1.45, which makes them as high as the
// theme's touch targets.
constexpr int kDialogWidth = 300;
constexpr int kPadding = 20;
constexpr int kKeyGap = 8;
constexpr int kKeyWidth = (kDialogWidth - 2 * kPadding - 2 * kKeyGap) / 3;
constexpr int kKeyHeight = int(kKeyWidth / 1.45 + 0.5);
constexpr int kDisplayHeight = 54;
constexpr int kDisplayGap = 14;
constexpr int kTitleGap = 16;
constexpr int kKeyLabelPixels = 22;

// The display box: a hairline border in the outline-variant colour with rounded corners, the
// dots centred in it. The digits themselves are never in the view.
class PinDisplay final : public QLabel {
  public:
    explicit PinDisplay(QWidget* parent) : QLabel(parent) {
        setAlignment(Qt::AlignCenter);
        setFixedHeight(kDisplayHeight);
        setFont(textStyleFont(TextStyle::headlineSmall));
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(themeColors().outlineVariant, 1));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }
        QLabel::paintEvent(event);
    }
};

QPushButton* key(const QString& label, const char* name, QWidget* parent) {
    QPushButton* button =
        makeButton(label, name, ButtonKind::tonal, parent,
                   {.font = themeFont(kKeyLabelPixels, QFont::ExtraBold), .autoDefault = false});
    // The size after the kind: polishing by the style sheet replaces the minimum size.
    button->setFixedSize(kKeyWidth, kKeyHeight);
    button->setFocusPolicy(Qt::NoFocus); // touch keys: no focus ring, Enter is not theirs
    return button;
}

} // namespace

PinPadDialog::PinPadDialog(const QString& title, const l10n::AppLocalizations& strings,
                           QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("pinPadDialog"));
    setWindowTitle(title);
    setFixedWidth(kDialogWidth);

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("pinPadTitle"));
    heading->setWordWrap(true);
    setTextStyle(heading, TextStyle::headlineSmall);

    display_ = new PinDisplay(this);
    display_->setObjectName(QStringLiteral("pinPadDisplay"));

    auto* keys = new QGridLayout;
    keys->setSpacing(kKeyGap);
    static const char* const kDigitNames[] = {
        "pinPadKey0", "pinPadKey1", "pinPadKey2", "pinPadKey3", "pinPadKey4",
        "pinPadKey5", "pinPadKey6", "pinPadKey7", "pinPadKey8", "pinPadKey9"};
    for (int digit = 0; digit <= 9; ++digit) {
        QPushButton* button = key(QString::number(digit), kDigitNames[digit], this);
        connect(button, &QPushButton::clicked, this, [this, digit] { state_.appendDigit(digit); });
        // 1 2 3 / 4 5 6 / 7 8 9 / - 0 -
        const int row = digit == 0 ? 3 : (digit - 1) / 3;
        const int column = digit == 0 ? 1 : (digit - 1) % 3;
        keys->addWidget(button, row, column);
    }
    QPushButton* backspace = key(QStringLiteral("\u232B"), "pinPadBackspace", this);
    connect(backspace, &QPushButton::clicked, this, [this] { state_.backspace(); });
    keys->addWidget(backspace, 3, 0);
    ok_ = key(QStringLiteral("OK"), "pinPadOk", this);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    keys->addWidget(ok_, 3, 2);

    auto* cancel = new QPushButton(strings.uiCancelAction(), this);
    cancel->setObjectName(QStringLiteral("pinPadCancel"));
    cancel->setAutoDefault(false);
    setButtonKind(cancel, ButtonKind::text);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding / 2);
    layout->setSpacing(0);
    layout->addWidget(heading);
    layout->addSpacing(kTitleGap);
    layout->addWidget(display_);
    layout->addSpacing(kDisplayGap);
    layout->addLayout(keys);
    layout->addSpacing(kKeyGap);
    layout->addLayout(actions);

    connect(&state_, &PinPadState::changed, this, &PinPadDialog::render);
    render();
}

void PinPadDialog::render() {
    display_->setText(QString(state_.digits().size(), QChar(0x25CF)));
    ok_->setEnabled(state_.canConfirm());
}

QCoro::Task<std::optional<QString>> showPinPad(QWidget* context, const QString& title,
                                               const l10n::AppLocalizations& strings) {
    auto* dialog = new PinPadDialog(title, strings, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The digits are taken when OK is pressed, since the dialog deletes itself once it closes.
    auto confirmed = std::make_shared<std::optional<QString>>();
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [dialog, confirmed] { *confirmed = dialog->digits(); });
    QCoro::Task<int> shown = showDialog(dialog);
    const int result = co_await shown;
    if (result != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return *confirmed;
}

} // namespace mivo::shell
