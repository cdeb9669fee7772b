/*
 * Turns values of a screen design into what the inspector shows and builds its option, colour and
 * asset fields. The constructors create the child widgets and wire them to the callbacks they are
 * given; the fields leave any write to the design to those callbacks and skip an empty one. An
 * option field gets its value at construction, while the colour and asset fields stay blank until
 * setValue, which can be called again as the design changes.
 */
#include "app/editor/screen_inspector_fields.h"

#include "app/editor/editor_elided_text.h"
#include "app/editor/editor_icons.h"
#include "app/l10n/editor_localizations.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace mivo::editor {

QString dropdownLabel(const QString& option, const l10n::EditorLocalizations& t) {
    // Built on each call because the labels come from the localization passed in. An option
    // outside the table, such as "diagonal", comes back unchanged.
    const std::pair<const char*, QString> named[] = {
        {"color", t.valueColor()},
        {"image", t.elementImage()},
        {"video", t.elementVideo()},
        {"cover", t.fitCover()},
        {"letterbox", t.fitLetterbox()},
        {"fill", t.fitFill()},
        {"cropped_match", t.fitCroppedMatch()},
        {"horizontal", t.directionHorizontal()},
        {"vertical", t.directionVertical()},
    };
    for (const auto& [key, label] : named) {
        if (option == QLatin1String(key)) {
            return label;
        }
    }
    return option;
}

QString backgroundTypeForRef(const std::optional<EditorAssetRef>& ref, const QString& current) {
    // An empty path counts as no file even when the ref carries a name such as "clip.mp4".
    if (!ref || ref->path.isEmpty()) {
        return QStringLiteral("color");
    }
    // The hint may have blanks around it, and a dot in a folder name must not pass for an
    // extension, so it is trimmed and cut to its last path part.
    const QString name = QFileInfo(ref->typeHint().trimmed()).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot stays in: "Intro.MOV" gives ".mov". A name ending in a dot gives "." and counts
    // below as having no extension.
    const QString extension = dot < 0 ? QString() : name.mid(dot).toLower();
    if (extension == QLatin1String(".mp4") || extension == QLatin1String(".mov")) {
        return QStringLiteral("video");
    }
    if (extension.size() > 1) {
        return QStringLiteral("image");
    }
    // Without an extension the current type decides; "color" becomes "image", since there is a
    // file now.
    return current == QLatin1String("video") ? QStringLiteral("video") : QStringLiteral("image");
}

JsonPath assetIdPath(const JsonPath& path) {
    // back() and end() - 1 below need at least one step.
    if (path.empty()) {
        return {std::string("asset_id")};
    }
    JsonPath parent(path.begin(), path.end() - 1);
    // An array index as the last step gives null here and so ends up with "asset_id".
    const auto* last = std::get_if<std::string>(&path.back());
    return parent + std::string(last && *last == "image_url" ? "image_asset_id" : "asset_id");
}

design::Json editorNumberJson(double value) {
    // Under 9.0e15, which is below 2^53, a double holds whole numbers exactly and fits an int64,
    // so the cast loses nothing: 12.0 becomes 12, while 12.5 stays a float. Infinity and NaN must
    // not reach the cast.
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 9.0e15) {
        return design::Json(static_cast<std::int64_t>(value));
    }
    return design::Json(value);
}

QString pathKey(const JsonPath& path) {
    QStringList steps;
    for (const JsonStep& step : path) {
        if (const auto* name = std::get_if<std::string>(&step)) {
            steps.push_back(QString::fromStdString(*name));
        } else {
            steps.push_back(QString::number(std::get<std::int64_t>(step)));
        }
    }
    return steps.join(QLatin1Char('.'));
}

EditorOptionField::EditorOptionField(const QString& label, const QString& shown,
                                     const QStringList& options,
                                     const l10n::EditorLocalizations& texts,
                                     std::function<void(const QString&)> onChosen, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(shell::makeLabel(label, {}, this,
                                       {.font = shell::themeFont(13, QFont::DemiBold),
                                        .role = shell::ColorRole::onSurfaceVariant}));
    box_ = new QComboBox(this);
    box_->setMinimumHeight(44);
    // The width hint comes from the six characters set below and not from the longest option, so a
    // long label does not widen the field.
    box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box_->setMinimumContentsLength(6);
    for (const QString& option : options) {
        // The raw option travels as item data, so the callback gets "vertical" and not its
        // translated label.
        box_->addItem(dropdownLabel(option, texts), option);
    }
    // indexOf gives -1 for a value outside the options, which would leave the box blank; the first
    // option is shown instead, without a call to onChosen.
    box_->setCurrentIndex(std::max<int>(0, int(options.indexOf(shown))));
    column->addWidget(box_);
    // activated fires on the user's choice and not on setCurrentIndex, so building the field
    // reports nothing.
    connect(box_, &QComboBox::activated, this, [this, chosen = std::move(onChosen)](int index) {
        if (chosen) {
            chosen(box_->itemData(index).toString());
        }
    });
}

// Until the first setValue the swatch and hex text are blank and colour() is an invalid QColor.
EditorColorField::EditorColorField(const QString& label, const QString& tooltip,
                                   std::function<void(QColor)> onPick,
                                   std::function<void()> onEyedropper, QWidget* parent)
    : QWidget(parent), onPick_(std::move(onPick)) {
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    caption_ = shell::makeLabel(label, {}, this,
                                {.font = shell::themeFont(13, QFont::DemiBold),
                                 .role = shell::ColorRole::onSurfaceVariant});
    column->addWidget(caption_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    swatch_ = new QLabel(this);
    swatch_->setObjectName(QStringLiteral("colorSwatch"));
    swatch_->setFixedSize(28, 28);
    row->addWidget(swatch_);
    hex_ = new QLabel(this);
    hex_->setObjectName(QStringLiteral("colorHex"));
    hex_->setFont(shell::themeFont(15, QFont::DemiBold));
    row->addWidget(hex_, 1);
    eyedropper_ = new QToolButton(this);
    eyedropper_->setObjectName(QStringLiteral("eyedropperButton"));
    eyedropper_->setToolTip(tooltip);
    eyedropper_->setCheckable(true);
    eyedropper_->setAutoRaise(true);
    eyedropper_->setFixedSize(40, 40);
    eyedropper_->setIconSize(QSize(22, 22));
    row->addWidget(eyedropper_);
    column->addLayout(row);
    // A click has already flipped the checked state when this runs; setValue sets it to what the
    // owner holds. setChecked does not emit clicked, so that cannot start the eyedropper again.
    connect(eyedropper_, &QToolButton::clicked, this, [this, start = std::move(onEyedropper)] {
        if (start) {
            start();
        }
    });
}

QString EditorColorField::label() const {
    return caption_->text();
}

void EditorColorField::setValue(QColor colour, bool eyedropperOn) {
    colour_ = colour;
    const shell::ThemeColors& colors = shell::themeColors();
    // name() gives #rrggbb without alpha, so a translucent colour shows as opaque. The theme's
    // colours are fixed into the sheet until the next setValue.
    swatch_->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border: 1px solid %2; "
                                          "border-radius: 6px; }")
                               .arg(colour.name(), colors.outlineVariant.name()));
    hex_->setText(colour.name().toUpper());
    eyedropper_->setChecked(eyedropperOn);
    eyedropper_->setIcon(editorIcon(EditorIcon::eyedropper,
                                    eyedropperOn ? colors.primary : colors.onSurfaceVariant, 22));
    eyedropper_->setStyleSheet(
        eyedropperOn ? QStringLiteral("QToolButton { background-color: %1; border-radius: 20px; }")
                           .arg(colors.primaryContainer.name())
                     : QString());
}

// The labels let mouse events through to this field while the button takes its own, which keeps
// the two taps apart.
void EditorColorField::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // A press that is dragged off the field and let go there does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onPick_) {
        onPick_(colour_);
    }
}

// Keeps a reference to texts for setValue, so the localization must outlive the field.
EditorAssetField::EditorAssetField(const QString& label, const l10n::EditorLocalizations& texts,
                                   std::function<void()> onInsert, std::function<void()> onRemove,
                                   QWidget* parent)
    : QWidget(parent), texts_(texts) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->addWidget(shell::makeLabel(label, {}, this,
                                       {.font = shell::themeFont(13, QFont::DemiBold),
                                        .role = shell::ColorRole::onSurfaceVariant}));
    name_ = new EditorElidedText(QString(), 1, this);
    name_->setObjectName(QStringLiteral("assetName"));
    column->addWidget(name_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    insert_ = new QPushButton(texts.insertFile(), this);
    insert_->setObjectName(QStringLiteral("insertFile"));
    insert_->setAutoDefault(false);
    shell::setButtonKind(insert_, shell::ButtonKind::outlined);
    remove_ = new QPushButton(texts.editorRemove(), this);
    remove_->setObjectName(QStringLiteral("editorRemove"));
    remove_->setAutoDefault(false);
    shell::setButtonKind(remove_, shell::ButtonKind::text);
    row->addWidget(insert_);
    row->addWidget(remove_);
    row->addStretch();
    column->addLayout(row);
    connect(insert_, &QPushButton::clicked, this, [insert = std::move(onInsert)] {
        if (insert) {
            insert();
        }
    });
    connect(remove_, &QPushButton::clicked, this, [remove = std::move(onRemove)] {
        if (remove) {
            remove();
        }
    });
}

// The url wins over the asset id, which has no name to show and so reads as an uploaded file.
void EditorAssetField::setValue(const QString& url, const QString& assetId) {
    const QString trimmedUrl = url.trimmed();
    if (!trimmedUrl.isEmpty()) {
        name_->setText(trimmedUrl.section(QLatin1Char('/'), -1));
    } else if (!assetId.trimmed().isEmpty()) {
        name_->setText(texts_.cloudAssetFile());
    } else {
        name_->setText(texts_.noFileSelected());
    }
    remove_->setVisible(!url.isEmpty() || !assetId.isEmpty());
}

QString EditorAssetField::shownName() const {
    return name_->text();
}

} // namespace mivo::editor
