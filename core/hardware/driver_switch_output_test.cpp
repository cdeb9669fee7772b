/*
 * Runs one parameterised test over a table of task outputs, each with a driver code and the
 * expected verdict. The rows vary the order of the words, the blanks between them, the line
 * endings and the number of finish lines.
 */
#include "core/hardware/driver_switch_output.h"

#include <gtest/gtest.h>

namespace nativecore::hardware {
namespace {

struct OutputCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and may
    // hold only letters, digits and underscores.
    const char* name;
    const char* output;
    const char* driver;
    bool succeeded;
};

class DriverSwitchOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(DriverSwitchOutput, FirstFinishLineDecides) {
    const OutputCase& c = GetParam();
    EXPECT_EQ(driver_switch_task_succeeded(c.output, c.driver), c.succeeded) << c.output;
}

// Two rows succeed, one of them with a doubled blank, a tab and CRLF endings. In the row with two
// finish lines the second is complete, but the first lacks the driver and already settles the
// answer as false.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverSwitchOutput,
    ::testing::Values(
        OutputCase{"ok_then_driver",
                   "rebinding\nCamera driver switch task finished. result=ok driver=mivobox\n",
                   "mivobox", true},
        OutputCase{"crlf_and_extra_blanks",
                   "x\r\nCamera driver switch task finished.  result=ok\tdriver=dslrbooth\r\n",
                   "dslrbooth", true},
        OutputCase{"driver_before_result",
                   "Camera driver switch task finished. driver=mivobox result=ok", "mivobox",
                   false},
        OutputCase{"only_a_later_finish_line_has_both",
                   "Camera driver switch task finished. result=ok\n"
                   "Camera driver switch task finished. result=ok driver=mivobox",
                   "mivobox", false},
        OutputCase{"other_driver", "Camera driver switch task finished. result=ok driver=dslrbooth",
                   "mivobox", false},
        OutputCase{"longer_code", "Camera driver switch task finished. result=ok driver=mivoboxx",
                   "mivobox", false},
        OutputCase{"no_finish_line", "result=ok driver=mivobox", "mivobox", false},
        OutputCase{"failed_result",
                   "Camera driver switch task finished. result=failed driver=mivobox", "mivobox",
                   false},
        OutputCase{"empty", "", "mivobox", false}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

} // namespace
} // namespace nativecore::hardware
