// The touch-keyboard dismissal as a touch screen drives it: real touch events through the
// window (and the mouse events Qt makes from them), with the log read back from a temporary
// common application data folder, line by line in order.
#include "app/shell/dismiss_keyboard_on_outside_tap.h"
#include "app/shell/navigator.h"
#include "app/shell/touch_keyboard.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Readable failures: the lines as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace mivo::shell {
namespace {

namespace fs = std::filesystem;

// The process's common application data folder, made before the first line is logged: the
// log's path is worked out once per process.
class ProgramDataFolder final : public ::testing::Environment {
  public:
    // Points the process at a folder that does not exist yet inside the temporary one, so the
    // first logged line also has to create the folders above the log file.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        qputenv("PROGRAMDATA", dir_.filePath(QStringLiteral("ProgramData")).toUtf8());
    }
    // Spells the path out instead of calling touchKeyboardLogPath, so that a wrong path there
    // shows up as a missing log rather than being followed here.
    static fs::path log() {
        return fs::path(qgetenv("PROGRAMDATA").toStdString()) / "Mivobox" / "touch-keyboard.log";
    }

  private:
    // Removed with its contents when the environment is destroyed, so it outlives every test that
    // logs.
    QTemporaryDir dir_;
};

// Registered during static initialisation, before the tests run. Google Test takes ownership of
// the object and calls its SetUp ahead of the first test.
const auto* const kProgramData = ::testing::AddGlobalTestEnvironment(new ProgramDataFolder);

// A file that cannot be opened gives an empty list, which messagesSince takes as "not written yet"
// and tries again. Skipping empty parts drops the piece after the final newline: "a\nb\n" gives
// two lines, not three.
QStringList readLog() {
    QFile file(QString::fromStdString(ProgramDataFolder::log().string()));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The messages logged since `from` lines, once everything logged so far is on disk (a marker
// is logged last and waited for), without their time stamps.
QStringList messagesSince(qsizetype from) {
    // Counted up over the whole process, so the marker of an earlier call at the end of the file
    // cannot end the wait too soon.
    static int markers = 0;
    const QString marker = QStringLiteral("test marker %1").arg(++markers);
    logTouchKeyboardEvent(marker);
    QStringList lines;
    // The wait runs the event loop, so events queued by the test are handled meanwhile. A line
    // logged after the marker would push it from the last place and make the wait time out.
    const bool written = QTest::qWaitFor([&] {
        lines = readLog();
        return !lines.isEmpty() && lines.last().endsWith(marker);
    });
    EXPECT_TRUE(written);
    // Takes three or six digits of a second's fraction. The anchor keeps the removal below to the
    // start of the line, so a message with brackets of its own stays whole.
    static const QRegularExpression stamp(
        QStringLiteral(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?\] )"));
    QStringList messages;
    // Stops one short of the end, as the last line is the marker just logged. Markers of earlier
    // calls stay in the result if `from` lies before them.
    for (qsizetype index = from; index + 1 < lines.size(); ++index) {
        EXPECT_TRUE(stamp.match(lines[index]).hasMatch()) << lines[index].toStdString();
        messages.append(QString(lines[index]).remove(stamp));
    }
    return messages;
}

// Gives each test a new active window with two text fields above a bare area, wrapped in the
// navigator and the keyboard dismissal, and with nothing focused. A test touches widgets and then
// compares logged() with the lines it expects. The log file is shared by the whole process, so
// from_ has to mark where the current test's lines begin.
class TouchKeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        field_ = new QLineEdit(content);
        field_->setObjectName(QStringLiteral("field"));
        other_ = new QLineEdit(content);
        bare_ = new QWidget(content);
        // High enough for the touch points the tests use on this widget, the lowest being 60
        // pixels down.
        bare_->setMinimumHeight(120);
        layout->addWidget(field_);
        layout->addWidget(other_);
        layout->addWidget(bare_);
        navigator_ = new Navigator(content);
        wrapper_ = std::make_unique<DismissKeyboardOnOutsideTap>(navigator_);
        wrapper_->resize(480, 360);
        wrapper_->show();
        wrapper_->activateWindow();
        // A widget gets the real keyboard focus just in an active window, so without this the
        // focus checks would mean nothing. A failed assertion here skips the test's body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(wrapper_.get()));
        // Activation focuses the first field; each case sets the focus it starts with.
        if (QWidget* focus = QApplication::focusWidget()) {
            focus->clearFocus();
        }
        // The result leaves out the marker just logged, and the added 1 steps over it. On an empty
        // log the result is empty and from_ becomes 1, the index of the next line to come.
        from_ = messagesSince(0).size() + 1;
    }

    // One finger down at `down` on a widget, up at `up` on another (or the same).
    void touch(QWidget* downOn, QPoint down, QWidget* upOn, QPoint up) {
        // Each statement's temporary sequence sends its event when it is destroyed at the
        // semicolon, so press, move and release arrive as three separate events. The same touch id
        // makes them one finger.
        QTest::touchEvent(wrapper_.get(), touchscreen_)
            .press(0, downOn->mapTo(wrapper_.get(), down));
        QTest::touchEvent(wrapper_.get(), touchscreen_).move(0, upOn->mapTo(wrapper_.get(), up));
        QTest::touchEvent(wrapper_.get(), touchscreen_).release(0, upOn->mapTo(wrapper_.get(), up));
    }
    void tap(QWidget* on, QPoint at = QPoint(10, 10)) { touch(on, at, on, at); }

    // "Offset(x, y)" of a point of a widget, as the log writes it.
    static QString offset(QWidget* widget, QPoint at = QPoint(10, 10)) {
        // The log gives screen coordinates. A widget whose corner is at (100, 200) on the screen
        // gives "Offset(110.0, 210.0)" for the default point.
        const QPoint global = widget->mapToGlobal(at);
        return QStringLiteral("Offset(%1.0, %2.0)").arg(global.x()).arg(global.y());
    }

    // Returns the messages since the last call and moves from_ on, so a second call in the same
    // test sees just what came later. The pause must come before the marker: the keyboard requests
    // and the check after a release are logged from the event loop, and would otherwise land
    // behind it.
    QStringList logged() {
        // The check after a release waits for the next frame.
        QTest::qWait(50);
        const QStringList all = messagesSince(0);
        const QStringList since = all.mid(from_);
        // With the lines marker, a, b, marker and from_ at 1, `all` holds the first three, the
        // result is a and b, and from_ becomes 4, just past the second marker.
        from_ = all.size() + 1;
        return since;
    }

    // The fixture deletes this object alone; the raw pointers below must not be deleted by a test.
    std::unique_ptr<DismissKeyboardOnOutsideTap> wrapper_;
    Navigator* navigator_ = nullptr;
    QLineEdit* field_ = nullptr;
    QLineEdit* other_ = nullptr;
    QWidget* bare_ = nullptr;
    // One device for the process: Qt keeps every registered device.
    QPointingDevice* touchscreen_ = [] {
        static QPointingDevice* device =
            QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
        return device;
    }();
    // Index in the log file of the first line not yet returned by logged().
    qsizetype from_ = 0;
};

// What the log says while one of the two fields has the focus. Both names are the same because no
// focus proxy is involved.
const QString kFieldFocus = QStringLiteral("QLineEdit widget=QLineEdit editable=true");

TEST_F(TouchKeyboardTest, TheLogLiesInTheCommonApplicationDataFolderCreatedWhenMissing) {
    // The folder did not exist before this process logged its first line.
    EXPECT_TRUE(fs::is_regular_file(ProgramDataFolder::log()));
    // The environments are given through a lookup function, so the process's own PROGRAMDATA and
    // the log path already worked out from it stay as they are.
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        fs::path expected;
    };
    const Case cases[] = {
        {"PROGRAMDATA", {{"PROGRAMDATA", "/srv/data"}, {"XDG_STATE_HOME", "/x"}}, "/srv/data"},
        // PROGRAMDATA unset: the XDG state folder takes the place of C:\ProgramData.
        {"XDG state", {{"XDG_STATE_HOME", "/x/state"}, {"HOME", "/home/b"}}, "/x/state"},
        {"home", {{"HOME", "/home/b"}}, "/home/b/.local/state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A variable that a case does not list is reported as unset, not as empty.
        const platform::KnownFolders folders(
            [&](const std::string& name) -> std::optional<std::string> {
                const auto found = c.environment.find(name);
                return found == c.environment.end() ? std::nullopt : std::optional(found->second);
            });
        EXPECT_EQ(touchKeyboardLogPath(folders), c.expected / "Mivobox" / "touch-keyboard.log");
    }
}

TEST_F(TouchKeyboardTest, LinesCarryTheLocalTimeToTheMicrosecondWhenThereIsOne) {
    using namespace std::chrono;
    // This is 2024-02-29 13:05:09 in UTC. The local time zone can change the hour, so the checks
    // below compare just the length and the end of the line.
    const auto second = system_clock::from_time_t(1709211909);
    // Five whole milliseconds are written with three digits, as ".005"; six digits would make the
    // line three characters longer.
    EXPECT_EQ(touchKeyboardLogLine(second + milliseconds(5), QStringLiteral("x")).size(),
              QStringLiteral("[2024-02-29T13:05:09.005] x\n").size());
    // 5042 microseconds are 5 milliseconds and 42 microseconds, so the fraction needs all six
    // digits.
    EXPECT_TRUE(touchKeyboardLogLine(second + microseconds(5042), QStringLiteral("y"))
                    .endsWith(QStringLiteral(".005042] y\n")));
}

TEST_F(TouchKeyboardTest, MouseClicksNeverUnfocusNorLog) {
    field_->setFocus();
    QTest::mouseClick(bare_, Qt::LeftButton, {}, QPoint(10, 10));
    // This click moves the focus to the other field, as Qt does by itself, and the next one brings
    // it back. The focus found at the end is thus the one the last click gave, with nothing having
    // dropped it.
    QTest::mouseClick(other_, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(field_, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(logged().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), field_);
}

TEST_F(TouchKeyboardTest, MouseEventsThatATouchScreenSendsAreTouches) {
    // As a system that turns touches into mouse events itself delivers them: the touch screen's
    // device on plain mouse events.
    const QPointF local = bare_->mapTo(wrapper_.get(), QPointF(10, 10));
    const QPointF global = bare_->mapToGlobal(QPointF(10, 10));
    // On release the set of held buttons is already empty, while the button that caused the event
    // is still the left one.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, local, local, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier, touchscreen_);
        // Sent to the native window's object rather than to a widget, so the event takes Qt's
        // normal way from window to widget. That is why its local position is in the wrapper's
        // coordinates.
        QApplication::sendEvent(wrapper_->windowHandle(), &event);
    }
    EXPECT_EQ(logged(),
              (QStringList{
                  QStringLiteral("pointerDown position=%1 focus=none").arg(offset(bare_)),
                  QStringLiteral("pointerUp postFrame position=%1 focus=none").arg(offset(bare_)),
              }));
}

TEST_F(TouchKeyboardTest, TouchWithoutFocusLogsOnlyTheTwoPointerLines) {
    // SetUp has to leave nothing focused; with a focused field the press would log the clearing
    // lines as well.
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    tap(bare_);
    EXPECT_EQ(logged(),
              (QStringList{
                  QStringLiteral("pointerDown position=%1 focus=none").arg(offset(bare_)),
                  QStringLiteral("pointerUp postFrame position=%1 focus=none").arg(offset(bare_)),
              }));
}

TEST_F(TouchKeyboardTest, TouchOutsideAFocusedFieldDropsItAndTheKeyboard) {
    field_->setFocus();
    tap(bare_);
    // The order matters: the focus is dropped during the press, the two requests follow from the
    // event loop, and the release is checked a frame later. By then the focus is "none", so the
    // keyboard is not asked a second time.
    EXPECT_EQ(
        logged(),
        (QStringList{
            QStringLiteral("pointerDown position=%1 focus=%2").arg(offset(bare_), kFieldFocus),
            QStringLiteral("TextInput client cleared on pointerDown"),
            QStringLiteral("TextInput.clearClient sent"),
            QStringLiteral("TextInput.hide sent"),
            QStringLiteral("pointerUp postFrame position=%1 focus=none").arg(offset(bare_)),
        }));
    EXPECT_FALSE(field_->hasFocus());
}

TEST_F(TouchKeyboardTest, TapOnAFieldKeepsTheFocusItGave) {
    tap(field_);
    // The press is logged before the field takes the focus, hence "none" in the first line. The
    // check after the release finds the field focused and the finger on it, so it leaves the focus
    // alone.
    EXPECT_EQ(logged(),
              (QStringList{
                  QStringLiteral("pointerDown position=%1 focus=none").arg(offset(field_)),
                  QStringLiteral("pointerUp postFrame position=%1 focus=%2")
                      .arg(offset(field_), kFieldFocus),
                  QStringLiteral("pointerUp kept editable focus"),
              }));
    EXPECT_TRUE(field_->hasFocus());

    // From one field to another: the first loses the focus at once, the second keeps it.
    tap(other_);
    const QStringList next = logged();
    // The five lines of a touch that drops a focused field, then the one for the focus kept. The
    // count is asserted because the checks below index into the list.
    ASSERT_EQ(next.size(), 6);
    EXPECT_EQ(next[1], QStringLiteral("TextInput client cleared on pointerDown"));
    EXPECT_EQ(next.last(), QStringLiteral("pointerUp kept editable focus"));
    EXPECT_TRUE(other_->hasFocus());
}

TEST_F(TouchKeyboardTest, DragFromAFieldToOutsideLeavesNoFieldFocused) {
    // The press focuses the field, and the finger then leaves it. What decides is where the finger
    // goes up, so the clearing is logged on pointerUp and not on pointerDown.
    touch(field_, QPoint(10, 10), bare_, QPoint(30, 60));
    EXPECT_EQ(logged(),
              (QStringList{
                  QStringLiteral("pointerDown position=%1 focus=none").arg(offset(field_)),
                  QStringLiteral("pointerUp postFrame position=%1 focus=%2")
                      .arg(offset(bare_, QPoint(30, 60)), kFieldFocus),
                  QStringLiteral("TextInput client cleared on pointerUp"),
                  QStringLiteral("TextInput.clearClient sent"),
                  QStringLiteral("TextInput.hide sent"),
              }));
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

TEST_F(TouchKeyboardTest, ReadOnlyFieldsAreNotEditableAndLoseTheFocus) {
    field_->setReadOnly(true);
    tap(field_);
    const QStringList lines = logged();
    // A read-only field still takes the focus from the tap, so nothing is cleared on the press.
    // The check after the release finds it not editable and adds the clearing line and the two
    // requests to the two pointer lines.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[1], QStringLiteral("pointerUp postFrame position=%1 focus=QLineEdit "
                                       "widget=QLineEdit editable=false")
                            .arg(offset(field_)));
    EXPECT_EQ(lines[2], QStringLiteral("TextInput client cleared on pointerUp"));
    EXPECT_FALSE(field_->hasFocus());
}

TEST_F(TouchKeyboardTest, FieldsInsideNavigatorDialogsAreWatchedToo) {
    auto* dialog = new QDialog(navigator_);
    auto* inDialog = new QLineEdit(dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(inDialog);
    layout->addSpacing(80);
    QCoro::Task<int> shown = navigator_->showDialog(dialog, {.dismissOnOutsideTap = false});
    // Lets the dialog appear and be laid out before the points to touch are worked out from its
    // widgets.
    QTest::qWait(20);
    tap(inDialog);
    EXPECT_EQ(logged().last(), QStringLiteral("pointerUp kept editable focus"));
    EXPECT_TRUE(inDialog->hasFocus());
    // Ten pixels above the dialog's lower edge, in the spacing below the field: inside the dialog
    // but outside its editor.
    tap(dialog, QPoint(10, dialog->height() - 10));
    EXPECT_EQ(logged().at(1), QStringLiteral("TextInput client cleared on pointerDown"));
    EXPECT_FALSE(inDialog->hasFocus());
    dialog->reject();
}

TEST_F(TouchKeyboardTest, FocusNamesTheProxiedWidgetAndEnclosingEditors) {
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget* parent)> make;
        QString expected;
    };
    const Case cases[] = {
        {"a field behind a focus proxy",
         [](QWidget* parent) {
             auto* box = new QWidget(parent);
             auto* edit = new QLineEdit(box);
             // Focus set on the box goes on to the line edit. The expected text names the line
             // edit first and the box in front of it as the widget.
             box->setFocusProxy(edit);
             return box;
         },
         QStringLiteral("QLineEdit widget=QWidget editable=true")},
        {"a spin box", [](QWidget* parent) { return new QSpinBox(parent); },
         QStringLiteral("QSpinBox widget=QSpinBox editable=true")},
        {"a read-only plain text edit",
         [](QWidget* parent) {
             auto* edit = new QPlainTextEdit(parent);
             edit->setReadOnly(true);
             return edit;
         },
         QStringLiteral("QPlainTextEdit widget=QPlainTextEdit editable=false")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* made = c.make(bare_);
        // A child added to a parent already on screen stays hidden until it is shown, and a hidden
        // widget does not get the focus.
        made->show();
        made->setFocus();
        EXPECT_EQ(describeFocus(), c.expected);
        // Deleted at once, so that the next case does not find this widget or its focus.
        delete made;
    }
    // Does nothing if the field has no focus, and makes sure of "none" if the focus went to it
    // after the deletion.
    field_->clearFocus();
    EXPECT_EQ(describeFocus(), QStringLiteral("none"));
}

} // namespace
} // namespace mivo::shell
