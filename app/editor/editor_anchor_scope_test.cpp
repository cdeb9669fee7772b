/*
 * Checks how marks and reports find their scope: from a nested widget, from widgets with no scope
 * above, and with one scope inside another. Each test builds a small widget tree around a
 * recording pair of callbacks, calls the static functions and compares what was recorded.
 */
#include "app/editor/editor_anchor_scope.h"

#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <vector>

namespace mivo::editor {
namespace {

// A scope whose wrap records what it was asked and gives the widget back, as the tour's host
// does, and whose report records the events.
struct Recording {
    std::vector<std::pair<QString, QWidget*>> marks;
    std::vector<QString> reports;

    EditorAnchorScope::Wrap wrap() {
        // The callbacks hold a pointer to this object, so the tests declare it before the scope
        // that uses it.
        return [this](const QString& id, QWidget* view) {
            marks.emplace_back(id, view);
            return view;
        };
    }
    EditorAnchorScope::Report report() {
        return [this](const QString& event) { reports.push_back(event); };
    }
};

TEST(EditorAnchorScopeTest, MarksAndReportsReachTheScopeAboveTheWidget) {
    Recording recording;
    // Created without a parent; the scope takes ownership when its layout adopts it.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* panel = new QWidget(content);
    layout->addWidget(panel);
    // Two levels below the scope's child, so the lookup has to climb through the panel and the
    // content.
    auto* canvas = new QLabel(QStringLiteral("canvas"), panel);
    EditorAnchorScope scope(recording.wrap(), recording.report(), content);
    scope.resize(400, 300);
    EXPECT_EQ(content->parentWidget(), &scope);
    // Showing the scope makes its layout run; the child's geometry is checked after that.
    scope.show();
    EXPECT_EQ(content->geometry(), QRect(0, 0, 400, 300)) << "the child fills the scope";

    EXPECT_EQ(EditorAnchorScope::of(canvas), &scope);
    EXPECT_EQ(EditorAnchorScope::mark(canvas, QString::fromLatin1(anchor_ids::layoutCanvas)),
              canvas);
    ASSERT_EQ(recording.marks.size(), 1u);
    EXPECT_EQ(recording.marks[0].first, QStringLiteral("layout.canvas"));
    EXPECT_EQ(recording.marks[0].second, canvas);

    EditorAnchorScope::report(canvas);
    EXPECT_EQ(recording.reports, std::vector<QString>{QStringLiteral("layout.elementSelected")});
}

TEST(EditorAnchorScopeTest, WithoutAScopeAboveAMarkLeavesTheWidgetAndAReportDoesNothing) {
    Recording recording;
    // A scope does exist here, so the test shows that the lookup follows parents and does not pick
    // up just any scope.
    EditorAnchorScope scope(recording.wrap(), recording.report(), new QWidget);
    // A widget outside the scope, and one not yet given a parent.
    QWidget outside;
    auto* inside = new QLabel(&outside);
    QLabel loose;
    // One widget has a parent but no scope above it, the other has no parent at all; both end the
    // climb at null.
    for (QWidget* widget : {static_cast<QWidget*>(inside), static_cast<QWidget*>(&loose)}) {
        EXPECT_EQ(EditorAnchorScope::of(widget), nullptr);
        EXPECT_EQ(EditorAnchorScope::mark(widget, QStringLiteral("screen.canvas")), widget);
        EditorAnchorScope::report(widget);
    }
    EXPECT_TRUE(recording.marks.empty());
    EXPECT_TRUE(recording.reports.empty());
}

TEST(EditorAnchorScopeTest, TheNearestScopeDecides) {
    Recording outer;
    Recording inner;
    auto* innerContent = new QWidget;
    auto* innerScope = new EditorAnchorScope(inner.wrap(), inner.report(), innerContent);
    EditorAnchorScope outerScope(outer.wrap(), outer.report(), innerScope);
    // The climb from the inner content meets the inner scope first and stops, so the outer one,
    // though also above it, records nothing.
    EditorAnchorScope::mark(innerContent, QStringLiteral("layout.list"));
    EditorAnchorScope::report(innerContent);
    EXPECT_EQ(inner.marks.size(), 1u);
    EXPECT_EQ(inner.reports.size(), 1u);
    EXPECT_TRUE(outer.marks.empty());
    EXPECT_TRUE(outer.reports.empty());
}

} // namespace
} // namespace mivo::editor
