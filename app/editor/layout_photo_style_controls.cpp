/*
 * Lays out a title, a switch row and a row of buttons for one photo number, and keeps them in step
 * with the inputs. setInputs updates the title and the switch in place and rebuilds the button row
 * only when a remove button has to appear or go. The handlers read inputs_ at the moment of the
 * tap instead of holding callbacks of their own, so new callbacks or a new photo number take
 * effect without a rebuild. The texts are held by reference and must outlive the widget.
 */
#include "app/editor/layout_photo_style_controls.h"

#include "app/editor/editor_flow_layout.h"
#include "app/editor/editor_icons.h"
#include "app/editor/editor_switch_row.h"
#include "app/l10n/editor_localizations.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::editor {
namespace {

constexpr int kButtonGap = 8;
constexpr int kIconPixels = 20;

// The flag picks the path to ask for: true for the background, false for the foreground. Without a
// style the answer is false for both.
bool hasPath(const std::optional<design::PhotoStyle>& style, bool background) {
    return style && !(background ? style->backgroundPath() : style->foregroundPath()).isEmpty();
}

QPushButton* button(const QString& name, const QString& text, std::optional<EditorIcon> icon,
                    shell::ButtonKind kind, std::function<void()> tapped, QWidget* parent) {
    QPushButton* button = shell::makeButton(text, name, kind, parent);
    if (icon) {
        button->setIcon(editorIcon(*icon, shell::themeColors().primary, kIconPixels));
        button->setIconSize(QSize(kIconPixels, kIconPixels));
    }
    // The connection owns the closure, so destroying the button destroys the function as well.
    // That must not happen while a tap is still running through it.
    QObject::connect(button, &QPushButton::clicked, button, [tapped = std::move(tapped)] {
        if (tapped) {
            tapped();
        }
    });
    return button;
}

} // namespace

// inputs_ is declared before ai_ and so is filled first; the switch has to read aiEnabled from the
// member, because the parameter is already moved from.
LayoutPhotoStyleControls::LayoutPhotoStyleControls(Inputs inputs,
                                                   const l10n::EditorLocalizations& texts,
                                                   QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), texts_(texts), title_(new QLabel(this)),
      ai_(new EditorSwitchRow(texts.aiEditPhoto(), texts.aiEditPhotoHint(), inputs_.aiEnabled, {},
                              this)),
      buttons_(nullptr) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    title_->setObjectName(QStringLiteral("photoSettingsTitle"));
    title_->setFont(shell::themeFont(17, QFont::Bold));
    column->addWidget(title_);
    column->addSpacing(6);
    ai_->toggle()->setObjectName(QStringLiteral("aiEditPhoto"));
    ai_->toggle()->setOnChanged([this](bool on) {
        if (inputs_.onAiChanged) {
            // The handler may hand in new inputs and so replace the stored function during the
            // call, which is why a copy is called.
            const auto onAiChanged = inputs_.onAiChanged;
            onAiChanged(inputs_.photoNumber, on);
        }
    });
    column->addWidget(ai_);
    column->addSpacing(8);
    // Passes a copy of the inputs through the normal update path. buttons_ is still null here, so
    // the first button row is built even when neither remove button is needed.
    setInputs(inputs_);
}

// Takes a pointer to a member of Inputs, not the callback itself, so one helper serves the four
// buttons. The function is looked up and copied at the tap, and an empty one is skipped.
std::function<void()>
LayoutPhotoStyleControls::withNumber(std::function<void(std::int64_t)> Inputs::*callback) {
    return [this, callback] {
        const auto call = inputs_.*callback;
        if (call) {
            call(inputs_.photoNumber);
        }
    };
}

void LayoutPhotoStyleControls::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    title_->setText(texts_.photoSettingsTitle(inputs_.photoNumber));
    ai_->toggle()->setValue(inputs_.aiEnabled);
    const bool removeBackground = hasPath(inputs_.style, true);
    const bool removeForeground = hasPath(inputs_.style, false);
    if (!buttons_ || removeBackground != removeBackground_ ||
        removeForeground != removeForeground_) {
        // rebuildButtons reads these two flags, so they are stored before the call.
        removeBackground_ = removeBackground;
        removeForeground_ = removeForeground;
        rebuildButtons();
    }
}

void LayoutPhotoStyleControls::rebuildButtons() {
    if (buttons_) {
        // A button of the old row may be the one whose tap led here.
        buttons_->hide();
        // Taking away the parent also removes the old row from the column. deleteLater puts off
        // the destruction until control is back in the event loop, when the click handler of the
        // tapped button has returned.
        buttons_->setParent(nullptr);
        buttons_->deleteLater();
    }
    buttons_ = new QWidget(this);
    auto* flow = new EditorFlowLayout(kButtonGap, buttons_);
    using shell::ButtonKind;
    flow->addWidget(button(QStringLiteral("elementBackground"), texts_.elementBackground(),
                           EditorIcon::landscape, ButtonKind::outlined,
                           withNumber(&Inputs::onPickBackground), buttons_));
    if (removeBackground_) {
        flow->addWidget(button(QStringLiteral("removePhotoBackground"),
                               texts_.removePhotoBackground(), std::nullopt, ButtonKind::text,
                               withNumber(&Inputs::onClearBackground), buttons_));
    }
    flow->addWidget(button(QStringLiteral("photoForeground"), texts_.photoForeground(),
                           EditorIcon::filter, ButtonKind::outlined,
                           withNumber(&Inputs::onPickForeground), buttons_));
    if (removeForeground_) {
        flow->addWidget(button(QStringLiteral("removePhotoForeground"),
                               texts_.removePhotoForeground(), std::nullopt, ButtonKind::text,
                               withNumber(&Inputs::onClearForeground), buttons_));
    }
    // The constructor installs a QVBoxLayout, so the cast holds. The button row is the column's
    // last item, so adding at the end puts a new row where the old one was.
    static_cast<QVBoxLayout*>(layout())->addWidget(buttons_);
}

} // namespace mivo::editor
