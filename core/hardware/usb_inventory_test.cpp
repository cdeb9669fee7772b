/*
 * Checks the USB inventory from sysfs files up to the cached list. SysfsFixture writes a small
 * device tree that the fixture tests read through querySysfsUsbDevices and compare with the
 * constant rows below. The mapping tests skip the file system and pass facts straight to
 * usbDeviceNodes, and the printer tests use hand-made nodes. The cache tests replace the query,
 * and where age matters also the clock, so that time moves only when a test moves it.
 */
#include "core/hardware/device_matching.h"
#include "core/hardware/usb_device_mapping.h"
#include "core/hardware/usb_inventory.h"
#include "platform/known_folders.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace nativecore::hardware {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder laid out like /sys/bus/usb with the attributes the inventory reads.
class SysfsFixture {
  public:
    // The folder for devices exists even if a test adds none, and each fixture has its own
    // temporary root, so tests do not see each other's devices.
    SysfsFixture() : root_(platform::makePrivateTempFolder("sysfs-fixture")) {
        fs::create_directories(devices());
        fs::create_directories(root_ / "bus/usb/drivers");
    }
    // Removes the whole tree, so a path taken from root() must not be used after the fixture is
    // gone.
    ~SysfsFixture() { fs::remove_all(root_); }

    const fs::path& root() const { return root_; }

    void device(const std::string& busId, const std::map<std::string, std::string>& attributes) {
        write(devices() / busId, attributes);
    }

    // The name has the sysfs form "busId:configuration.interface", for example "1-2:1.0", and its
    // part before the colon must match the busId given to device().
    void interface(const std::string& name, const std::map<std::string, std::string>& attributes,
                   const std::string& driver = {}) {
        const auto folder = devices() / name;
        write(folder, attributes);
        // Without a driver no link is created, which stands for an unclaimed interface. With one,
        // "driver" links to a folder whose last path component is the driver's name.
        if (!driver.empty()) {
            fs::create_directories(root_ / "bus/usb/drivers" / driver);
            fs::create_directory_symlink(root_ / "bus/usb/drivers" / driver, folder / "driver");
        }
    }

    // A Canon EOS body in PTP mode, which nothing in the kernel claims.
    void canonCamera() {
        // The serial is a plain word, so it becomes the last part of the instance id in canonRow.
        device("1-2", {{"idVendor", "04a9"},
                       {"idProduct", "3294"},
                       {"bDeviceClass", "00"},
                       {"manufacturer", "Canon Inc."},
                       {"product", "Canon Digital Camera"},
                       {"serial", "8D5A1C2B3E4F"}});
        // Class 06 with no driver argument takes the libusbK branch of functionOf.
        interface("1-2:1.0", {{"bInterfaceNumber", "00"},
                              {"bInterfaceClass", "06"},
                              {"bInterfaceSubClass", "01"},
                              {"bInterfaceProtocol", "01"}});
    }

    // A Sony body in PC-remote mode: a composite device with an imaging interface that libusb
    // holds and a vendor interface without a driver.
    void sonyComposite() {
        // Device class 00 with two interfaces makes this a composite device, so it yields a parent
        // and two children.
        device("2-1", {{"idVendor", "054c"},
                       {"idProduct", "0ccc"},
                       {"bDeviceClass", "00"},
                       {"manufacturer", "Sony"},
                       {"product", "ILCE-7M4"},
                       {"serial", "D7F3A0B1C2"}});
        // The "usbfs" driver leads to the same libusbK fields that the unclaimed Canon interface
        // gets.
        interface("2-1:1.0",
                  {{"bInterfaceNumber", "00"},
                   {"bInterfaceClass", "06"},
                   {"bInterfaceSubClass", "01"},
                   {"bInterfaceProtocol", "01"}},
                  "usbfs");
        // The label already ends in a line feed and write() adds another, yet sonyRemoteRow
        // expects plain "Sony Remote", so this also covers the trimming of labels.
        interface("2-1:1.1", {{"bInterfaceNumber", "01"},
                              {"bInterfaceClass", "ff"},
                              {"bInterfaceSubClass", "ff"},
                              {"bInterfaceProtocol", "00"},
                              {"interface", "Sony Remote\n"}});
    }

    // A photo printer whose printer interface has a vendor-specific sibling.
    void classSevenPrinter() {
        // There is no serial, so the parent's instance id has to fall back to the bus id 1-4.
        device("1-4", {{"idVendor", "1452"},
                       {"idProduct", "9201"},
                       {"bDeviceClass", "00"},
                       {"manufacturer", "Dai Nippon Printing"},
                       {"product", "DS620"}});
        // The "usblp" driver must not show up in the node, because class 07 decides before any
        // driver name is looked at.
        interface("1-4:1.0",
                  {{"bInterfaceNumber", "00"},
                   {"bInterfaceClass", "07"},
                   {"bInterfaceSubClass", "01"},
                   {"bInterfaceProtocol", "02"}},
                  "usblp");
        // On its own this interface has nothing of a printer. It is dropped only because it shares
        // VID_1452&PID_9201 with its sibling.
        interface("1-4:1.1", {{"bInterfaceNumber", "01"},
                              {"bInterfaceClass", "ff"},
                              {"bInterfaceSubClass", "00"},
                              {"bInterfaceProtocol", "00"}});
        // Same maker, another product: not part of the printer.
        device("1-5", {{"idVendor", "1452"},
                       {"idProduct", "9202"},
                       {"bDeviceClass", "00"},
                       {"product", "DNP Card Reader"}});
        // One interface only, so the reader gives a single node, with class and service taken from
        // the "usb-storage" table entry.
        interface("1-5:1.0",
                  {{"bInterfaceNumber", "00"},
                   {"bInterfaceClass", "08"},
                   {"bInterfaceSubClass", "06"},
                   {"bInterfaceProtocol", "50"}},
                  "usb-storage");
    }

    // Adds a root hub, which the inventory is expected to leave out: it contributes nothing to the
    // eight rows counted in the first test.
    void rootHub() {
        device("usb1", {{"idVendor", "1d6b"}, {"idProduct", "0002"}, {"bDeviceClass", "09"}});
        interface("1-0:1.0", {{"bInterfaceClass", "09"}}, "hub");
    }

  private:
    fs::path devices() const { return root_ / "bus/usb/devices"; }

    // Each value is written with a line feed at its end, as sysfs attributes have, so the expected
    // rows also show that it gets stripped.
    static void write(const fs::path& folder,
                      const std::map<std::string, std::string>& attributes) {
        fs::create_directories(folder);
        for (const auto& [name, value] : attributes) {
            std::ofstream(folder / name) << value << '\n';
        }
    }

    fs::path root_;
};

// The rows list their fields in the order of UsbDevice: friendly name, class, service, instance id
// and compatible ids.
const UsbDevice canonRow{
    "Canon Digital Camera",
    "libusbK USB Devices",
    "libusbK",
    "USB\\VID_04A9&PID_3294\\8D5A1C2B3E4F",
    {"USB\\Class_06&SubClass_01&Prot_01", "USB\\Class_06&SubClass_01", "USB\\Class_06"}};
// The parent carries the serial in its instance id, while its two children below carry the bus id
// 2-1. The "DevClass" ids come from the device descriptor.
const UsbDevice sonyParentRow{"USB Composite Device",
                              "USB",
                              "usbccgp",
                              "USB\\VID_054C&PID_0CCC\\D7F3A0B1C2",
                              {"USB\\DevClass_00&SubClass_00&Prot_00",
                               "USB\\DevClass_00&SubClass_00", "USB\\DevClass_00",
                               "USB\\COMPOSITE"}};
// This interface has no label, so the name is the device's product string.
const UsbDevice sonyCameraRow{
    "ILCE-7M4",
    "libusbK USB Devices",
    "libusbK",
    "USB\\VID_054C&PID_0CCC&MI_00\\2-1&0000",
    {"USB\\Class_06&SubClass_01&Prot_01", "USB\\Class_06&SubClass_01", "USB\\Class_06"}};
// A vendor interface without a driver keeps class and service empty. The hexadecimal in the ids is
// lower case, unlike that in the instance id.
const UsbDevice sonyRemoteRow{
    "Sony Remote",
    "",
    "",
    "USB\\VID_054C&PID_0CCC&MI_01\\2-1&0001",
    {"USB\\Class_ff&SubClass_ff&Prot_00", "USB\\Class_ff&SubClass_ff", "USB\\Class_ff"}};
// The fixed name of the "usb-storage" entry replaces the product string "DNP Card Reader", and the
// missing serial leaves 1-5 as the last part.
const UsbDevice cardReaderRow{
    "USB Mass Storage Device",
    "USB",
    "USBSTOR",
    "USB\\VID_1452&PID_9202\\1-5",
    {"USB\\Class_08&SubClass_06&Prot_50", "USB\\Class_08&SubClass_06", "USB\\Class_08"}};

TEST(UsbInventoryFixtureTest, FixtureDevicesGiveTheirRowsWithThePrinterDropped) {
    SysfsFixture sysfs;
    sysfs.rootHub();
    sysfs.canonCamera();
    sysfs.sonyComposite();
    sysfs.classSevenPrinter();

    const auto raw = querySysfsUsbDevices(sysfs.root(), 5s);
    // Eight is one Canon node, three for the printer, one for the card reader and three for the
    // Sony. In bus order the printer parent is raw[1], so raw[2] is its printer interface.
    ASSERT_EQ(raw.size(), 8u) << "root hub skipped; printer parent and both interfaces listed";
    EXPECT_EQ(raw[2].friendly_name, "USB Printing Support");
    EXPECT_EQ(raw[2].class_name, "Printer");
    EXPECT_EQ(raw[2].service, "usbprint");
    EXPECT_EQ(raw[2].instance_id, "USB\\VID_1452&PID_9201&MI_00\\1-4&0000");

    UsbInventory inventory([&] { return querySysfsUsbDevices(sysfs.root(), 5s); });
    // The three nodes with key VID_1452&PID_9201 are gone. The reader with product id 9202 stays,
    // and the rest keep their bus order.
    EXPECT_EQ(inventory.list(), (std::vector<UsbDevice>{canonRow, cardReaderRow, sonyParentRow,
                                                        sonyCameraRow, sonyRemoteRow}));
}

TEST(UsbInventoryFixtureTest, MatchingRulesSeeTheFixtureCameras) {
    SysfsFixture sysfs;
    sysfs.canonCamera();
    sysfs.sonyComposite();
    const auto devices = drop_printer_devices(querySysfsUsbDevices(sysfs.root(), 5s));

    EXPECT_EQ(libusbk_camera_vendor(devices), CameraVendor::canon);
    // The composite parent has the same vendor and product id but is not expected here; only the
    // two interface nodes are.
    EXPECT_EQ(sony_usb_devices(devices), (std::vector<UsbDevice>{sonyCameraRow, sonyRemoteRow}));
    EXPECT_EQ(usb_product_id(sony_usb_devices(devices).front().instance_id), "0CCC");
    EXPECT_TRUE(is_camera_like_device(devices.front()));
}

TEST(UsbInventoryFixtureTest, MissingTreeOrTimeLimitGivesAnEmptyList) {
    EXPECT_TRUE(querySysfsUsbDevices("/nonexistent-sysfs-root", 5s).empty());
    SysfsFixture sysfs;
    sysfs.canonCamera();
    // A limit of -1 ms puts the deadline in the past before the walk begins, so the test does not
    // depend on the speed of the machine.
    EXPECT_TRUE(querySysfsUsbDevices(sysfs.root(), -1ms).empty());
}

// Builds interface facts with an empty label, so the mapped name comes from the function or from
// the product string.
platform::UsbInterfaceFacts iface(std::uint8_t number, std::uint8_t cls, std::string driver,
                                  std::uint8_t sub = 0, std::uint8_t prot = 0) {
    return {number, cls, sub, prot, std::move(driver), {}};
}

// One row of the mapping table: the facts that go in and the exact nodes that must come out. The
// fact text is printed only when the comparison fails.
struct MappingCase {
    const char* fact;
    platform::UsbDeviceFacts device;
    std::vector<UsbDevice> nodes;
};

class UsbDeviceMappingTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(UsbDeviceMappingTest, LinuxFactsGiveTheWindowsFields) {
    EXPECT_EQ(usbDeviceNodes(GetParam().device), GetParam().nodes) << GetParam().fact;
}

// Builds a device on bus id 3-1 with one interface. The ids 0x0abc and 0x00ef have leading zeros
// and letters, so padding and upper case are both checked. Subclass and protocol of the device
// stay 0, which keeps class EF from counting as an interface association.
platform::UsbDeviceFacts single(std::uint8_t deviceClass, platform::UsbInterfaceFacts first,
                                std::string product = "Gadget", std::string serial = {}) {
    return {"3-1", 0x0abc, 0x00ef, deviceClass, 0, 0, "Maker", product, serial, {first}};
}

// Spells out the three expected ids from text, most specific first, without calling the mapping's
// own hexadecimal formatting.
std::vector<std::string> ids(const char* cls, const char* sub, const char* prot) {
    const std::string base = std::string("USB\\Class_") + cls;
    return {base + "&SubClass_" + sub + "&Prot_" + prot, base + "&SubClass_" + sub, base};
}

// The tail is the part after the last backslash: the bus id by default, or the serial in the case
// that has a usable one.
UsbDevice row(std::string name, std::string cls, std::string service,
              std::vector<std::string> compatible, std::string tail = "3-1") {
    return {std::move(name), std::move(cls), std::move(service), "USB\\VID_0ABC&PID_00EF\\" + tail,
            std::move(compatible)};
}

// Device class 0 takes the compatible ids from the interface, any other class from the device: the
// webcam has interface class 0e but expects "ef" ids. The last case has a product string that
// trims to nothing and a serial with a blank, so it falls back to "USB Device" and 3-1.
INSTANTIATE_TEST_SUITE_P(
    Functions, UsbDeviceMappingTest,
    ::testing::Values(
        MappingCase{"printer class, usblp bound",
                    single(0, iface(0, 0x07, "usblp", 1, 2)),
                    {row("USB Printing Support", "Printer", "usbprint", ids("07", "01", "02"))}},
        MappingCase{"printer class, claimed by CUPS through libusb",
                    single(0, iface(0, 0x07, "usbfs", 1, 2)),
                    {row("USB Printing Support", "Printer", "usbprint", ids("07", "01", "02"))}},
        MappingCase{
            "imaging class, no kernel driver",
            single(0, iface(0, 0x06, "", 1, 1), "EOS R6", "ABC123"),
            {row("EOS R6", "libusbK USB Devices", "libusbK", ids("06", "01", "01"), "ABC123")}},
        MappingCase{"vendor class held by libusb",
                    single(0, iface(0, 0xff, "usbfs")),
                    {row("Gadget", "libusbK USB Devices", "libusbK", ids("ff", "00", "00"))}},
        MappingCase{"imaging class with a kernel driver",
                    single(0, iface(0, 0x06, "stillcam")),
                    {row("Gadget", "Image", "stillcam", ids("06", "00", "00"))}},
        MappingCase{"webcam",
                    single(0xef, iface(0, 0x0e, "uvcvideo"), "HD Webcam"),
                    {row("HD Webcam", "Camera", "usbvideo", ids("ef", "00", "00"))}},
        MappingCase{"keyboard",
                    single(0, iface(0, 0x03, "usbhid", 1, 1)),
                    {row("USB Input Device", "HIDClass", "HidUsb", ids("03", "01", "01"))}},
        MappingCase{"serial adapter",
                    single(2, iface(0, 0x02, "cdc_acm")),
                    {row("USB Serial Device", "Ports", "usbser", ids("02", "00", "00"))}},
        MappingCase{"hub",
                    single(9, iface(0, 0x09, "hub")),
                    {row("Generic USB Hub", "USB", "USBHUB3", ids("09", "00", "00"))}},
        MappingCase{"other driver",
                    single(0, iface(0, 0xff, "ftdi_sio"), "FT232R"),
                    {row("FT232R", "USB", "ftdi_sio", ids("ff", "00", "00"))}},
        MappingCase{"no driver, no product string, serial with a blank",
                    single(0, iface(0, 0xff, ""), " ", "12 34"),
                    {row("USB Device", "", "", ids("ff", "00", "00"))}}),
    [](const ::testing::TestParamInfo<MappingCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and the fact
        // texts hold blanks and commas, so the index is used.
        return "fact" + std::to_string(info.index);
    });

TEST(UsbDeviceMappingCompositeTest, InterfaceAssociationDeviceIsCompositeToo) {
    // Class EF/02/01 with two interfaces is composite although the class is not 00. The interface
    // numbers are 0 and 2, so the MI part must come from the number and not from the position in
    // the list.
    platform::UsbDeviceFacts device{
        "4-2",      0x046d,
        0x0825,     0xef,
        0x02,       0x01,
        "Logitech", "C270\tWebcam",
        "",         {iface(0, 0x0e, "uvcvideo", 1), iface(2, 0x01, "snd-usb-audio", 1)}};
    const auto nodes = usbDeviceNodes(device);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].service, "usbccgp");
    EXPECT_EQ(nodes[0].compatible_ids.front(), "USB\\DevClass_ef&SubClass_02&Prot_01");
    // Neither interface has a label, so the child takes the product string, with its tab turned
    // into a space.
    EXPECT_EQ(nodes[1],
              (UsbDevice{"C270 Webcam", "Camera", "usbvideo",
                         "USB\\VID_046D&PID_0825&MI_00\\4-2&0000", ids("0e", "01", "00")}));
    EXPECT_EQ(nodes[2].instance_id, "USB\\VID_046D&PID_0825&MI_02\\4-2&0002");
    EXPECT_EQ(nodes[2].class_name, "MEDIA");
    EXPECT_EQ(nodes[2].service, "usbaudio");
}

// Makes a node from plain texts with no cleaning, so the tests can hand over odd casing and
// incomplete instance ids.
UsbDevice node(std::string name, std::string cls, std::string service, std::string id,
               std::vector<std::string> compatible = {}) {
    return {std::move(name), std::move(cls), std::move(service), std::move(id),
            std::move(compatible)};
}

TEST(UsbPrinterNodesTest, PrinterRulesAndKeys) {
    struct Case {
        UsbDevice device;
        bool printer;
    };
    // Ids, service and class are compared without regard to case, but the friendly name is a
    // case-sensitive prefix. "Class_070" and "Printers" show that a longer word is no match. The
    // short instance ids yield no key, which does not matter to this rule.
    const std::vector<Case> cases{
        {node("x", "", "", "USB\\VID_1\\1", {"usb\\class_07"}), true},
        {node("x", "", "", "USB\\VID_1\\1", {"USB\\Class_07&SubClass_01"}), true},
        {node("x", "", "", "USB\\VID_1\\1", {"USB\\Class_070"}), false},
        {node("x", "", "UsbPrint", "USB\\VID_1\\1"), true},
        {node("x", "PRINTER", "", "USB\\VID_1\\1"), true},
        {node("x", "Printers", "", "USB\\VID_1\\1"), false},
        {node("USB Printing Support (2)", "", "", "USB\\VID_1\\1"), true},
        {node("usb printing support", "", "", "USB\\VID_1\\1"), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(is_usb_printer_device(cases[i].device), cases[i].printer) << "case " << i;
    }
    EXPECT_EQ(usb_vid_pid_key(node("", "", "", "usb\\vid_04a9&pid_3294\\x")), "VID_04A9&PID_3294");
    // "VID_04A9&PID_329" has 16 characters, one fewer than a key needs.
    EXPECT_EQ(usb_vid_pid_key(node("", "", "", "USB\\VID_04A9&PID_329")), std::nullopt);
    // The X sits where "&PID_" must begin, eight characters after the first "VID_", so the
    // well-formed key later in the text is not used.
    EXPECT_EQ(usb_vid_pid_key(node("", "", "", "USB\\VID_04A9X&PID_3294\\VID_04A9&PID_3294")),
              std::nullopt)
        << "only the first VID_ is tried";
}

TEST(UsbPrinterNodesTest, PrinterTakesItsSiblingsButNotItsMakersOtherProducts) {
    // The composite parent comes before the printer interface, so it can only be dropped once all
    // keys are known. "No key" is a printer by class, but its instance id gives no key, so it
    // neither removes others nor is removed itself.
    const std::vector<UsbDevice> devices{
        node("USB Composite Device", "USB", "usbccgp", "USB\\VID_1452&PID_9201\\1-4"),
        node("Camera", "", "", "USB\\VID_04A9&PID_3294\\1"),
        node("USB Printing Support", "", "usbprint", "USB\\VID_1452&PID_9201&MI_00\\1-4&0000"),
        node("Reader", "", "", "USB\\VID_1452&PID_9202\\1-5"),
        node("No key", "Printer", "", "USB\\VID_1452\\1-6"),
        node("No key either", "", "", "USB\\ROOT_HUB30\\4&1"),
    };
    const auto kept = drop_printer_devices(devices);
    std::vector<std::string> names;
    for (const auto& device : kept) {
        names.push_back(device.friendly_name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Camera", "Reader", "No key", "No key either"}));
}

// Returns a list whose one name holds the run number, so a test can tell a cached list from a
// fresh one.
class FakeQuery {
  public:
    std::vector<UsbDevice> operator()() {
        ++runs;
        return {node("run " + std::to_string(runs), "", "", "USB\\VID_04A9&PID_0001\\1")};
    }
    int runs = 0;
};

TEST(UsbInventoryCacheTest, ReusesAListForUnderTenSecondsAndAfterInvalidationQueriesAgain) {
    FakeQuery query;
    auto now = std::chrono::steady_clock::time_point{} + 1000s;
    // Both lambdas capture by reference. The inventory thus sees each change of now, and
    // query.runs counts on the test's own object instead of a copy.
    UsbInventory inventory([&] { return query(); }, [&] { return now; });

    EXPECT_EQ(inventory.list().front().friendly_name, "run 1");
    // At 9.9 seconds the age is cut to 9 whole seconds, which still passes the limit.
    now += 9900ms;
    EXPECT_EQ(inventory.list().front().friendly_name, "run 1");
    now += 100ms; // ten seconds after the query
    EXPECT_EQ(inventory.list().front().friendly_name, "run 2");
    // The second list is only one second old here, so run 3 can come only from the invalidation.
    now += 1s;
    inventory.invalidate();
    EXPECT_EQ(inventory.list().front().friendly_name, "run 3");
    EXPECT_EQ(query.runs, 3);
}

// The cache is an optional, so a stored empty list differs from no list at all. Five seconds later
// the query must not have run again.
TEST(UsbInventoryCacheTest, AnEmptyListIsCachedLikeAnyOther) {
    int runs = 0;
    auto now = std::chrono::steady_clock::time_point{};
    UsbInventory inventory(
        [&] {
            ++runs;
            return std::vector<UsbDevice>{};
        },
        [&] { return now; });
    EXPECT_TRUE(inventory.list().empty());
    now += 5s;
    EXPECT_TRUE(inventory.list().empty());
    EXPECT_EQ(runs, 1);
}

// The exception leaves list() before anything is stored and must also release the lock. The second
// call therefore finds no cache, runs the query again and gets its one node.
TEST(UsbInventoryCacheTest, AQueryThatThrowsLeavesTheInventoryWorking) {
    bool fail = true;
    UsbInventory inventory([&] {
        if (fail) {
            throw std::runtime_error("query fault");
        }
        return std::vector<UsbDevice>{node("back", "", "", "USB\\VID_0001&PID_0001\\1")};
    });
    EXPECT_THROW(inventory.list(), std::runtime_error);
    fail = false;
    EXPECT_EQ(inventory.list().size(), 1u);
}

} // namespace
} // namespace nativecore::hardware
