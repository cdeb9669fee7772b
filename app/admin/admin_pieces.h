#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;

namespace mivo::admin {

// The console's icons, drawn as glyphs of the theme's font so that they need no image files.
enum class AdminIcon {
    calendar,
    settings,
    chat,
    logout,
    plus,
    wrench,
    lock,
    sparkle,
    back,
    tune,
    monitor,
    photoLibrary,
    dashboard,
    play,
    copy,
    cloudSync,
    cloudDone,
    cloudOff,
    eventBusy,
};

QString adminIconGlyph(AdminIcon icon);
// A label showing the icon at the pixel size in the colour.
QLabel* adminIconLabel(AdminIcon icon, int pixels, QColor colour, QWidget* parent = nullptr);

// The text as one line of at most width pixels: whole, or its leading whole words and an
// ellipsis. Only a first word that alone is too wide is cut inside.
QString elidedAtWord(const QString& text, const QFontMetrics& metrics, int width);

// One line of text cut with an ellipsis after a whole word at whatever width it is given; text()
// is the whole text, and while it is cut the tooltip shows it whole.
class AdminElidedLabel : public QLabel {
    Q_OBJECT

  public:
    explicit AdminElidedLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The tooltip this label set for a cut text; a caller's own tooltip stays untouched.
    QString cutTip_;
};

// A round progress ring of the given diameter in the theme's primary colour (or the colour).
class AdminSpinner : public QWidget {
    Q_OBJECT

  public:
    explicit AdminSpinner(int diameter, QWidget* parent = nullptr, QColor colour = QColor());

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor colour_;
};

// A card with rounded corners: a heavy title above its children.
class AdminSection : public QFrame {
    Q_OBJECT

  public:
    AdminSection(const QString& title, const std::vector<QWidget*>& children,
                 QWidget* parent = nullptr);
};

// A switch row: the title with an optional subtitle beside the switch. Without a change callback
// the switch is disabled.
class AdminSettingSwitch : public QWidget {
    Q_OBJECT

  public:
    AdminSettingSwitch(const QString& title, const QString& subtitle, bool value,
                       std::function<void(bool)> onChanged, QWidget* parent = nullptr);

    QCheckBox* toggle() const { return toggle_; }

  private:
    QCheckBox* toggle_;
};

// A section whose content is the event-busy icon above a text.
QWidget* emptyAdminState(const QString& title, const QString& text, QWidget* parent = nullptr);
// A section whose content is a centred spinner.
QWidget* adminLoadingState(const QString& title, QWidget* parent = nullptr);

} // namespace mivo::admin
