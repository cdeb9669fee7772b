/*
 * Assembles a form body as one growing byte array. Each part opens with the boundary made in the
 * constructor, so contentType() and body() must come from the same object. The closing boundary is
 * not stored, which lets parts still be added after body() was called.
 */
#include "app/cloud/multipart_form.h"

#include <QRandomGenerator>

namespace mivo::cloud {

namespace {

// A quoted parameter of Content-Disposition as browsers write it: quotes and line breaks,
// which would end the parameter or the header, become their percent forms.
QByteArray quoted(const QString& text) {
    // The percent sign itself stays as it is.
    QByteArray out = text.toUtf8();
    out.replace('"', "%22");
    out.replace('\r', "%0D");
    out.replace('\n', "%0A");
    return '"' + out + '"';
}

} // namespace

MultipartForm::MultipartForm() {
    const quint64 high = QRandomGenerator::system()->generate64();
    const quint64 low = QRandomGenerator::system()->generate64();
    boundary_ = "----mivobox-" + QByteArray::number(high, 36) + QByteArray::number(low, 36);
}

void MultipartForm::beginPart(const QString& name, const QString* fileName) {
    // Ends after one header line with the headers still open: the caller adds further headers or
    // the blank line that starts the content.
    body_ += "--" + boundary_ + "\r\nContent-Disposition: form-data; name=" + quoted(name);
    if (fileName != nullptr) {
        body_ += "; filename=" + quoted(*fileName);
    }
    body_ += "\r\n";
}

void MultipartForm::addField(const QString& name, const QString& value) {
    beginPart(name, nullptr);
    body_ += "\r\n" + value.toUtf8() + "\r\n";
}

void MultipartForm::addFile(const QString& name, const QString& fileName,
                            const QByteArray& contentType, const QByteArray& content) {
    beginPart(name, &fileName);
    // The content goes in as raw bytes, with no transfer encoding.
    body_ += "Content-Type: " + contentType + "\r\n\r\n" + content + "\r\n";
}

QByteArray MultipartForm::contentType() const {
    return "multipart/form-data; boundary=" + boundary_;
}

QByteArray MultipartForm::body() const {
    return body_ + "--" + boundary_ + "--\r\n";
}

} // namespace mivo::cloud
