#pragma once

#include <QByteArray>
#include <QString>

// A multipart/form-data body built in memory: text fields and file parts, in the order added.
namespace mivo::cloud {

class MultipartForm {
  public:
    // A random boundary that no part's content is expected to hold.
    MultipartForm();

    void addField(const QString& name, const QString& value);
    void addFile(const QString& name, const QString& fileName, const QByteArray& contentType,
                 const QByteArray& content);

    // The value of the Content-Type header, boundary included.
    QByteArray contentType() const;
    // The whole body with its closing boundary.
    QByteArray body() const;

  private:
    void beginPart(const QString& name, const QString* fileName);

    QByteArray boundary_;
    QByteArray body_;
};

} // namespace mivo::cloud
