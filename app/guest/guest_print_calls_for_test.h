#pragma once

// The print calls the guest screen made to the fake native core: the file, sheets and cut flag of
// every print call it recorded.
#include "app/devices/boundary_reader.h"
#include "app/devices/fake_core_control_for_test.h"
#include "app/guest/guest_screen_fixture.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace mivo::guest::testing {

struct PrintCall {
    QString path;
    std::uint32_t sheets = 0;
    bool cut = false;
};

inline std::vector<PrintCall> printCallsOf(const devices::testing::FakeCoreControl& core) {
    std::vector<PrintCall> calls;
    const std::vector<std::uint32_t> ops = core.ops();
    for (std::size_t index = 0; index < ops.size(); ++index) {
        if (ops[index] != kPrintPhotoOp) {
            continue;
        }
        const QByteArray args = core.args(index);
        devices::BoundaryReader reader(args);
        PrintCall call;
        call.path = reader.readText();
        call.sheets = reader.readU32();
        call.cut = reader.readBool();
        calls.push_back(call);
    }
    return calls;
}

} // namespace mivo::guest::testing
