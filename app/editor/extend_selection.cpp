/*
 * Tests the application's last known modifier state against a mask, so one held key suffices.
 */
#include "app/editor/extend_selection.h"

#include <QGuiApplication>

namespace mivo::editor {

bool extendSelectionPressed() {
    const Qt::KeyboardModifiers held = QGuiApplication::keyboardModifiers();
    return held & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier);
}

} // namespace mivo::editor
