#pragma once

#include "app/design/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace mivo::devices {

// Where the health monitor keeps its cloud documents: the document database, reached through
// the cloud room's client. Paths are relative to the database's documents root ("booths/" + id).
class HealthDocumentWriter {
  public:
    virtual ~HealthDocumentWriter() = default;

    // Writes the fields (a JSON object: texts, numbers, truth values, null, lists and objects).
    // With a mask only the named top-level fields are written and the others kept; with an empty
    // one the document is replaced or created. Fails with the client's error; a request that got
    // no answer fails with HttpClientError.
    virtual QCoro::Task<> patchDocument(QString path, design::Json fields,
                                        QStringList updateMask) = 0;
};

} // namespace mivo::devices
