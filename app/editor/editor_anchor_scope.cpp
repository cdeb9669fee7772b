/*
 * Wraps a widget and serves as a meeting point for the widgets inside it. The static calls climb
 * from a widget through its parents to the nearest scope and use that scope's callbacks, so
 * callers need no pointer to it.
 */
#include "app/editor/editor_anchor_scope.h"

#include <QVBoxLayout>

namespace mivo::editor {

EditorAnchorScope::EditorAnchorScope(Wrap wrap, Report report, QWidget* child, QWidget* parent)
    : QWidget(parent), wrap_(std::move(wrap)), report_(std::move(report)), child_(child) {
    setObjectName(QStringLiteral("editorAnchorScope"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child_) {
        // Adding the child to the layout also makes this scope its parent, which is what lets of()
        // find the scope.
        layout->addWidget(child_);
    }
}

EditorAnchorScope* EditorAnchorScope::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* scope = qobject_cast<EditorAnchorScope*>(const_cast<QWidget*>(w))) {
            return scope;
        }
    }
    return nullptr;
}

QWidget* EditorAnchorScope::mark(QWidget* widget, const QString& id) {
    EditorAnchorScope* scope = of(widget);
    // A scope with an empty wrap also leaves the widget as it is, and the climb does not go on to
    // an outer scope.
    if (!scope || !scope->wrap_) {
        return widget;
    }
    return scope->wrap_(id, widget);
}

void EditorAnchorScope::report(const QWidget* widget) {
    EditorAnchorScope* scope = of(widget);
    if (scope && scope->report_) {
        scope->report_(QString::fromLatin1(kLayoutElementSelected));
    }
}

} // namespace mivo::editor
