#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>

// The application's reader of the native core's byte encoding (nativecore.h): little-endian
// numbers, truth values and presence bytes as one byte 0 or 1, texts and byte buffers as a
// 32-bit length and their bytes, lists as a 32-bit count and their elements, records as their
// fields in order. The bytes come from another library and are checked before use: a buffer that
// is cut short, holds a truth value other than 0 or 1, or goes on past its last value is a
// BoundaryFormatError, never a read out of bounds.
namespace mivo::devices {

class BoundaryFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class BoundaryReader {
  public:
    explicit BoundaryReader(QByteArrayView bytes) : bytes_(bytes) {}

    bool readBool();
    std::uint32_t readU32();
    std::uint64_t readU64();
    float readF32();
    QString readText();
    QByteArray readBytes();
    QList<float> readF32List();
    QStringList readTextList();

    // A 32-bit count, then each element as readElement(*this) returns it.
    template <class ReadElement>
    auto readList(ReadElement readElement) {
        using T = decltype(readElement(*this));
        const std::uint32_t count = readU32();
        QList<T> elements;
        // Every element takes at least one byte: a count beyond what is left is a lie, and no
        // memory is reserved for it.
        if (count <= static_cast<std::uint64_t>(remaining())) {
            elements.reserve(static_cast<qsizetype>(count));
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            elements.push_back(readElement(*this));
        }
        return elements;
    }

    // One presence byte, then the value when present.
    template <class ReadValue>
    auto readOptional(ReadValue readValue) -> std::optional<decltype(readValue(*this))> {
        if (!readPresence()) {
            return std::nullopt;
        }
        return readValue(*this);
    }

    qsizetype remaining() const { return bytes_.size() - offset_; }
    // Throws unless every byte has been read.
    void expectEnd() const;

  private:
    bool readPresence();
    QByteArrayView take(qsizetype count, const char* what);

    QByteArrayView bytes_;
    qsizetype offset_ = 0;
};

// The operation's own error text (reply outcome 1).
class NativeCoreError : public std::runtime_error {
  public:
    explicit NativeCoreError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

  private:
    QString text_;
};

// The call was not served (reply outcome 2): unknown operation, bad arguments, an aborted
// operation.
class NativeCoreFailure : public std::runtime_error {
  public:
    explicit NativeCoreFailure(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

  private:
    QString text_;
};

// The encoded result of a reply whose outcome byte is 0 (ok). Throws NativeCoreError for an
// error reply, NativeCoreFailure for a failure reply and BoundaryFormatError for a reply that
// is empty, has another outcome byte or is not a whole text after outcome 1 or 2.
QByteArrayView replyResult(QByteArrayView reply);

} // namespace mivo::devices
