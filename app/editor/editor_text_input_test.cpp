// The editor's text-input hook as the editor's fields see it: the plain hook until another is
// installed, and the plain one edits nothing.
#include "app/editor/editor_text_input.h"
#include "testing/run_task.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace mivo::editor {
namespace {

// Any hook of the application's own: the fields must tell it from the plain one.
class OtherTextInput final : public EditorTextInput {};

class EditorTextInputTest : public ::testing::Test {
  protected:
    void TearDown() override { installEditorTextInput(nullptr); }
};

TEST_F(EditorTextInputTest, PlainHookCompletesAtOnceAndChangesNothing) {
    ASSERT_TRUE(editorTextInputIsPlain());
    QWidget context;
    QLineEdit field(QStringLiteral("40"), &context);
    field.setSelection(0, 1);
    int changes = 0;
    QCoro::Task<> editing = editorTextInput().editController(
        &context, &field, [&](const QString&) { ++changes; }, QStringLiteral("Width"),
        Qt::ImhFormattedNumbersOnly);
    EXPECT_TRUE(editing.isReady()); // before any turn of the event loop
    mivo::testing::runTask(std::move(editing));
    EXPECT_EQ(field.text(), QStringLiteral("40"));
    EXPECT_EQ(field.selectedText(), QStringLiteral("4"));
    EXPECT_EQ(changes, 0);
}

TEST_F(EditorTextInputTest, AnyOtherHookIsNotPlain) {
    installEditorTextInput(std::make_unique<OtherTextInput>());
    EXPECT_FALSE(editorTextInputIsPlain());

    // A plain hook installed again counts as plain: the fields go back to the system keyboard.
    installEditorTextInput(std::make_unique<EditorTextInput>());
    EXPECT_TRUE(editorTextInputIsPlain());
}

} // namespace
} // namespace mivo::editor
