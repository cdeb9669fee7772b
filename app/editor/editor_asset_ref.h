#pragma once

#include <QString>

namespace mivo::editor {

// A file the operator picked, as the host copied it: the copy's full path and the picked file's
// base name.
struct EditorAssetRef {
    QString path;
    QString fileName;

    // What tells the kind of file: the file name, else the path.
    const QString& typeHint() const { return fileName.isEmpty() ? path : fileName; }
};

} // namespace mivo::editor
