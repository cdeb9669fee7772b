#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace mivo::editor {

// The anchor ids with which the editors mark their main regions, and the one event they report.
namespace anchor_ids {
// The print layout editor.
inline constexpr char layoutToolbar[] = "layout.toolbar";
inline constexpr char layoutCanvas[] = "layout.canvas";
inline constexpr char layoutSidePanel[] = "layout.sidePanel";
// The layout-set editor.
inline constexpr char layoutList[] = "layout.list";
inline constexpr char layoutAdd[] = "layout.add";
inline constexpr char layoutActions[] = "layout.actions";
// The screen editor.
inline constexpr char screenTabs[] = "screen.tabs";
inline constexpr char screenAddElements[] = "screen.addElements";
inline constexpr char screenCanvas[] = "screen.canvas";
inline constexpr char screenInspector[] = "screen.inspector";
} // namespace anchor_ids
// Reported when an element of a print layout gets selected.
inline constexpr char kLayoutElementSelected[] = "layout.elementSelected";

// Lets the editors take part in a guided tour without knowing it: the tour's host puts one scope
// around the application, and an editor marks its regions and reports its selection through the
// scope above its widgets, found by walking up the widget's parents. Without a scope above, a
// mark leaves the widget alone and a report does nothing. The scope shows its child unchanged,
// filling it.
class EditorAnchorScope : public QWidget {
    Q_OBJECT

  public:
    // Given an anchor id and the marked widget, gives the widget as the tour wants it.
    using Wrap = std::function<QWidget*(const QString& id, QWidget* view)>;
    using Report = std::function<void(const QString& event)>;

    EditorAnchorScope(Wrap wrap, Report report, QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }

    // The nearest scope at or above the widget, or nullptr.
    static EditorAnchorScope* of(const QWidget* widget);
    // Marks the widget with the id through the scope above it and gives what the scope's wrap
    // gives; the widget unchanged without a scope. The lookup happens now: mark a widget once it
    // lies in its screen (for instance when it is first shown), not before it has a parent.
    static QWidget* mark(QWidget* widget, const QString& id);
    // Tells the scope above the widget that an element of a print layout got selected.
    static void report(const QWidget* widget);

  private:
    Wrap wrap_;
    Report report_;
    QPointer<QWidget> child_;
};

} // namespace mivo::editor
