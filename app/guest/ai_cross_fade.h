#pragma once

#include <QString>
#include <QVariantAnimation>
#include <chrono>
#include <functional>

namespace mivo::guest {

// A text that changes by cross-fading: the text before fades out while the new one fades in.
// The fade is a Qt animation the owner's tests can set to any point; each step calls onStep so
// that the owner repaints.
class TextCrossFade {
  public:
    TextCrossFade(std::chrono::milliseconds duration, QObject* owner, std::function<void()> onStep);
    TextCrossFade(const TextCrossFade&) = delete;
    TextCrossFade& operator=(const TextCrossFade&) = delete;

    // Fades from the text shown to this one; the same text changes nothing.
    void fadeTo(QString text);
    // Shows the text at once, without a fade (the same words in another language).
    void replace(QString text);

    const QString& text() const { return text_; }
    // The text fading out, empty when none.
    const QString& previous() const { return previous_; }
    // How far the new text has faded in, 0 to 1; 1 once the fade is over.
    double progress() const;
    QVariantAnimation& animation() { return *animation_; }

  private:
    QString text_;
    QString previous_;
    QVariantAnimation* animation_;
};

} // namespace mivo::guest
