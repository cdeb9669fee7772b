/*
 * Checks the processor, memory and process figures against two kinds of input: a made-up /proc
 * tree whose exact results are known, and the running system, where mostly relations between
 * values can be tested. ProcFixture writes the tree, RuntimeHealth reads it through a ProcInfo,
 * and a second write before a second snapshot supplies the interval that the percentages need.
 * Other tests call largestGroups and descendantsOf directly on process tables held in memory.
 * SpawnedFamily supplies real processes for the live test and ends them afterwards.
 */
#include "core/hardware/runtime_health.h"
#include "platform/known_folders.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nativecore::hardware {
namespace {

namespace fs = std::filesystem;

// Fixed clock ticks per second and page size, passed to ProcInfo so that the expected figures do
// not depend on the machine: 5000 start ticks are 50 seconds, 25000 pages are 102,400,000 bytes.
constexpr long ticks = 100;
constexpr long page = 4096;

struct FixtureProcess {
    std::uint32_t pid;
    std::uint32_t ppid;
    std::string name;
    std::uint64_t cpuTicks;
    std::uint64_t startTicks;
    std::uint64_t residentPages;
    std::string cmdline = {};
};

// A folder laid out like /proc with just the files the health figures read.
class ProcFixture {
  public:
    ProcFixture() : root_(platform::makePrivateTempFolder("proc-fixture")) {}
    ~ProcFixture() { fs::remove_all(root_); }

    const fs::path& root() const { return root_; }

    // Replaces the whole tree, so that a second call stands for a later reading of the same
    // machine. The old entries must go first: the self link cannot be created over an existing
    // one, and a process left out of the new list would otherwise stay.
    void write(std::uint32_t self, const std::string& stat, double uptime,
               const std::vector<FixtureProcess>& processes) {
        for (const auto& entry : fs::directory_iterator(root_)) {
            fs::remove_all(entry.path());
        }
        // The link may dangle: its target folder appears below only when processes holds self, and
        // one test relies on its absence.
        fs::create_directory_symlink(std::to_string(self), root_ / "self");
        file("stat", stat);
        file("uptime", std::to_string(uptime) + " 1234.00\n");
        file("meminfo", "MemTotal:        8000000 kB\nMemFree:          100000 kB\n"
                        "MemAvailable:    3000000 kB\nBuffers:           20000 kB\n"
                        "SwapTotal:       2000000 kB\nSwapFree:        1500000 kB\n");
        for (const auto& p : processes) {
            fs::create_directory(root_ / std::to_string(p.pid));
            // utime carries all processor time, stime none; both count.
            if (!p.cmdline.empty()) {
                file(std::to_string(p.pid) + "/cmdline", p.cmdline);
            }
            // The name stands in parentheses and may itself hold spaces and parentheses, so the
            // fields after it can only be found from the last closing one.
            file(std::to_string(p.pid) + "/stat",
                 std::to_string(p.pid) + " (" + p.name + ") S " + std::to_string(p.ppid) +
                     " 1 1 0 -1 4194560 100 0 0 0 " + std::to_string(p.cpuTicks) +
                     " 0 0 0 20 0 1 0 " + std::to_string(p.startTicks) + " 123456 " +
                     std::to_string(p.residentPages) + " 18446744073709551615 1 1 0 0 0\n");
        }
    }

  private:
    void file(const std::string& name, const std::string& content) {
        std::ofstream(root_ / name) << content;
    }

    fs::path root_;
};

// The rows cover the parent chain 100, 200, 300, a parent that is not in the table, and names that
// differ only in letter case. Only the two tick counts vary, so the other processes use no
// processor time between two readings.
std::vector<FixtureProcess> processTable(std::uint64_t boothTicks, std::uint64_t childTicks) {
    return {
        {1, 0, "systemd", 100, 1, 1000},
        {100, 1, "mivobox", boothTicks, 5000, 25000},
        {200, 100, "gphoto2", childTicks, 10000, 2000},
        {250, 999, "worker", 0, 20000, 10}, // its parent has ended
        {300, 200, "lenslink", 0, 10001, 3000},
        {400, 1, "App.exe", 0, 100, 100},
        {401, 1, "app.exe", 0, 100, 300},
        {500, 1, "mivobox", 0, 100, 50}, // another program with the booth's name
        {600, 1, "my (odd) app", 0, 100, 20},
        // The kernel cuts command names at 15 bytes; the command line completes them.
        {700, 1, "printer-status-", 0, 100, 5,
         std::string("/usr/lib/mivobox/printer-status-helper\0--watch\0", 47)},
        {701, 1, "kworker/0:1-eve", 0, 100, 0},
    };
}

TEST(RuntimeHealthTest, FixtureTreeGivesExactFigures) {
    ProcFixture proc;
    // Two processors; the second reading adds 2000 ticks, 500 of them idle or waiting.
    proc.write(100, "cpu  1000 0 500 8000 500 0 0 0 0 0\ncpu0 1 1 1 1\ncpu1 1 1 1 1\nintr 5\n",
               900.25, processTable(1000, 100));
    RuntimeHealth health(platform::ProcInfo(proc.root(), ticks, page));

    const auto first = health.snapshot();
    EXPECT_EQ(first.system_cpu_percent, 0.0f) << "the first call measures no interval";
    EXPECT_EQ(first.app_process.cpu_percent, 0.0f);

    // The total goes from 10000 to 12000 ticks and idle plus waiting from 8500 to 9000, so 1500 of
    // 2000 ticks were busy: 75 percent.
    proc.write(100, "cpu  1800 0 1200 8500 500 0 0 0 0 0\ncpu0 1 1 1 1\ncpu1 1 1 1 1\n", 1000.75,
               processTable(1500, 1600));
    const auto second = health.snapshot();

    EXPECT_FLOAT_EQ(second.system_cpu_percent, 75.0f);
    EXPECT_EQ(second.total_memory_bytes, 8000000ull * 1024);
    EXPECT_EQ(second.available_memory_bytes, 3000000ull * 1024);
    EXPECT_EQ(second.page_file_total_bytes, 2000000ull * 1024);
    EXPECT_EQ(second.page_file_used_bytes, 500000ull * 1024);

    // 1000 ticks passed per processor: 500 of the booth's are half a processor.
    EXPECT_EQ(second.app_process,
              (RuntimeProcessSnapshot{100, 1, "mivobox", 50.0f, 25000ull * page, 950}));
    ASSERT_EQ(second.descendants.size(), 2u);
    // The child used 1600 - 100 = 1500 ticks against 1000 per processor, so its figure passes 100
    // percent. It started 10000 / 100 = 100 seconds after boot, and 1000.75 - 100 leaves 900 whole
    // seconds.
    EXPECT_EQ(second.descendants[0],
              (RuntimeProcessSnapshot{200, 100, "gphoto2", 150.0f, 2000ull * page, 900}));
    EXPECT_EQ(second.descendants[1],
              (RuntimeProcessSnapshot{300, 200, "lenslink", 0.0f, 3000ull * page, 900}));

    // Largest memory first, without the booth and its descendants. Process 500 stays although it
    // shares the booth's name, because exclusion goes by pid; App.exe and app.exe join as 100 +
    // 300 pages.
    const std::vector<RuntimeProcessGroupSnapshot> groups{
        {"systemd", 1, 0.0f, 1000ull * page}, {"App.exe", 2, 0.0f, 400ull * page},
        {"mivobox", 1, 0.0f, 50ull * page},   {"my (odd) app", 1, 0.0f, 20ull * page},
        {"worker", 1, 0.0f, 10ull * page},    {"printer-status-helper", 1, 0.0f, 5ull * page},
        {"kworker/0:1-eve", 1, 0.0f, 0},
    };
    EXPECT_EQ(second.largest_groups, groups);
}

TEST(RuntimeHealthTest, BoothMissingFromTheTableGetsDefaults) {
    ProcFixture proc;
    proc.write(42, "cpu  1 1 1 1 1 0 0 0\ncpu0 1\n", 10, {{1, 0, "init", 0, 0, 1}});
    RuntimeHealth health(platform::ProcInfo(proc.root(), ticks, page));
    const auto snapshot = health.snapshot();
    // The self link still yields pid 42, so the snapshot fills in fallback values instead of
    // failing.
    EXPECT_EQ(snapshot.app_process, (RuntimeProcessSnapshot{42, std::nullopt, "Mivobox", 0, 0, 0}));
    EXPECT_TRUE(snapshot.descendants.empty());
    ASSERT_EQ(snapshot.largest_groups.size(), 1u);
    EXPECT_EQ(snapshot.largest_groups[0].name, "init");
}

SystemProcess named(std::uint32_t pid, std::string name, std::uint64_t memory, float cpu = 0) {
    SystemProcess p;
    p.pid = pid;
    p.parentPid = 1;
    p.name = std::move(name);
    p.memoryBytes = memory;
    p.cpuPercent = cpu;
    return p;
}

// Eleven groups compete for eight places. Three of them hold 5 units and come out as e, tie-a,
// tie-b; d with 4 takes the last place, and c, b and a drop out.
TEST(RuntimeHealthGroupsTest, KeepsTheEightLargestWithTiesByName) {
    std::map<std::uint32_t, SystemProcess> table;
    const std::vector<std::string> names{"i", "h", "g", "f", "e", "d", "c", "b", "a"};
    for (std::uint32_t i = 0; i < names.size(); ++i) {
        table[i + 10] = named(i + 10, names[i], 9 - i); // "i" holds 9 units, "a" 1
    }
    table[30] = named(30, "tie-b", 5);
    table[31] = named(31, "tie-a", 5);
    const auto groups = largestGroups(table, {});
    std::vector<std::string> order;
    for (const auto& g : groups) {
        order.push_back(g.name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"i", "h", "g", "f", "e", "tie-a", "tie-b", "d"}));
}

// The map is ordered by pid, so the spelling of pid 5 names the group. The sums are 1.5 + 2.0 +
// 0.5 = 4 percent and 1 + 2 + 4 = 7 bytes; pid 8 is left out by the second argument.
TEST(RuntimeHealthGroupsTest, GroupsByUnicodeLowerCaseUnderTheFirstNameMet) {
    std::map<std::uint32_t, SystemProcess> table{
        {5, named(5, "ÉDITEUR", 1, 1.5f)},
        {6, named(6, "éditeur", 2, 2.0f)},
        {7, named(7, "Éditeur", 4, 0.5f)},
        {8, named(8, "excluded", 100)},
    };
    const auto groups = largestGroups(table, {8});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], (RuntimeProcessGroupSnapshot{"ÉDITEUR", 3, 4.0f, 7}));
}

TEST(RuntimeHealthGroupsTest, MemorySumStopsAtTheLargestValue) {
    // Half the range plus one is 2^63, so two of them would wrap to 0 in plain unsigned addition.
    const auto big = std::numeric_limits<std::uint64_t>::max() / 2 + 1;
    std::map<std::uint32_t, SystemProcess> table{{1, named(1, "x", big)}, {2, named(2, "x", big)}};
    EXPECT_EQ(largestGroups(table, {})[0].memory_bytes, std::numeric_limits<std::uint64_t>::max());
}

TEST(RuntimeHealthDescendantsTest, FollowsChainsInAnyTableOrder) {
    // The grandchild has a lower pid than its parent, so one walk is not enough.
    std::map<std::uint32_t, SystemProcess> table;
    auto add = [&](std::uint32_t pid, std::optional<std::uint32_t> parent) {
        SystemProcess p;
        p.pid = pid;
        p.parentPid = parent;
        table[pid] = p;
    };
    // 50 is the root and is not part of the result. By rising pid, 10 comes before its parent 30
    // is known to belong; 40 hangs from a pid outside the table and stays out.
    add(50, std::nullopt);
    add(10, 30);
    add(30, 20);
    add(20, 50);
    add(40, 99);
    EXPECT_EQ(descendantsOf(table, 50), (std::set<std::uint32_t>{10, 20, 30}));
}

// A shell child that starts a grandchild and reports its pid on standard output.
class SpawnedFamily {
  public:
    SpawnedFamily() {
        int out[2];
        if (::pipe(out) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char* argv[] = {"/bin/sh", "-c", "sleep 60 & echo $!; wait", nullptr};
        const int rc = ::posix_spawn(&child, "/bin/sh", &actions, nullptr,
                                     const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // posix_spawn returns its error number instead of setting errno. The destructor does not
        // run when a constructor throws, so the read end is closed by hand.
        if (rc != 0) {
            ::close(out[0]);
            throw std::runtime_error("posix_spawn");
        }
        std::string line;
        char c = 0;
        // The newline must end the loop: the background sleep inherits the write end, so end of
        // file would not come before it exits.
        while (::read(out[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        ::close(out[0]);
        grandchild = static_cast<pid_t>(std::stol(line));
        // The shell reports the pid as soon as it has forked; wait until sleep has replaced it.
        const auto comm = "/proc/" + std::to_string(grandchild) + "/comm";
        // Gives up after 500 waits of 10 ms, about five seconds, without an error; a name that is
        // still different shows up in the test's own check.
        for (int attempt = 0; attempt < 500; ++attempt) {
            std::string name;
            std::getline(std::ifstream(comm), name);
            if (name == "sleep") {
                break;
            }
            ::usleep(10000);
        }
    }
    // Kills the grandchild by its own pid, since ending the shell would not end it. Only the shell
    // is this process's direct child, so it is the one reaped here.
    ~SpawnedFamily() {
        ::kill(grandchild, SIGKILL);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }

    pid_t child = -1;
    pid_t grandchild = -1;
};

TEST(RuntimeHealthTest, LiveSystemListsTheChildAndTheGrandchild) {
    SpawnedFamily family;
    RuntimeHealth health;
    health.snapshot();
    const auto snapshot = health.snapshot();

    EXPECT_EQ(snapshot.app_process.pid, static_cast<std::uint32_t>(::getpid()));
    EXPECT_GT(snapshot.app_process.memory_bytes, 0u);
    EXPECT_GT(snapshot.total_memory_bytes, snapshot.available_memory_bytes);
    std::vector<std::uint32_t> pids;
    for (const auto& p : snapshot.descendants) {
        pids.push_back(p.pid);
    }
    EXPECT_TRUE(std::is_sorted(pids.begin(), pids.end()));
    EXPECT_NE(std::find(pids.begin(), pids.end(), static_cast<std::uint32_t>(family.child)),
              pids.end());
    const auto grandchild =
        std::find_if(snapshot.descendants.begin(), snapshot.descendants.end(), [&](const auto& p) {
            return p.pid == static_cast<std::uint32_t>(family.grandchild);
        });
    ASSERT_NE(grandchild, snapshot.descendants.end());
    EXPECT_EQ(grandchild->parent_pid, static_cast<std::uint32_t>(family.child));
    EXPECT_EQ(grandchild->name, "sleep");
    EXPECT_LE(snapshot.largest_groups.size(), largestGroupLimit);
}

} // namespace
} // namespace nativecore::hardware
