#pragma once

#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

namespace mivo::root {

// The card's one notice: an error in a box tinted with the brand red, an info text in a neutral
// box, or nothing. A change cross-fades in 180 ms: the old notice fades out while the new one
// fades in (at once when the booth's motion setting has animations off).
class LoginNotice : public QWidget {
    Q_OBJECT

  public:
    enum class Kind { none, error, info };

    static constexpr int kFadeMs = 180;

    explicit LoginNotice(QWidget* parent = nullptr);

    Kind kind() const { return current_.kind; }
    const QString& text() const { return current_.text; }
    bool fading() const { return fade_.state() == QAbstractAnimation::Running; }

    void display(Kind kind, const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Content {
        Kind kind = Kind::none;
        QString text;
        bool operator==(const Content&) const = default;
    };

    int heightOf(const Content& content, int width) const;
    void paintContent(QPainter& painter, const Content& content, double opacity) const;

    Content current_;
    Content previous_;
    double progress_ = 1.0;
    QVariantAnimation fade_;
};

} // namespace mivo::root
