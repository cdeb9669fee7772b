// The soak's sampling: the process figures follow what the process holds (files, threads,
// children, zombies, memory), live objects, rows per table, files per folder, the CSV's columns
// and the plot drawn from it.
#include "platform/scoped_temp_folder.h"
#include "testing/soak/soak_record.h"
#include "testing/soak/soak_sample.h"

#include <QImage>
#include <SQLiteCpp/SQLiteCpp.h>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mivo::soak {
namespace {

namespace fs = std::filesystem;

// Each call takes a fresh reading, so the test can compare snapshots from before, during and after
// it holds its resources.
ProcessSample self() {
    return sampleProcess(::getpid());
}

TEST(SoakSamplingTest, ProcessFiguresFollowWhatTheProcessHolds) {
    const ProcessSample before = self();
    EXPECT_GT(before.residentBytes, 0);
    EXPECT_GE(before.peakResidentBytes, before.residentBytes);

    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The worker has to be alive, and doing nothing, while the samples are taken. The predicate
    // keeps it parked through spurious wake-ups and lets it pass at once if the release comes
    // before the wait.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::thread worker([&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    });
    // Linux limits a thread name to 15 characters plus the terminator and refuses a longer one, so
    // the probe's name has to stay short.
    ASSERT_EQ(::pthread_setname_np(worker.native_handle(), "soak-probe"), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not fall through into the rest of the test. It parks itself until it is
    // killed, and _exit would leave without running the parent's exit handlers a second time.
    if (child == 0) {
        ::prctl(PR_SET_NAME, "soak-child");
        ::pause();
        ::_exit(0);
    }
    // 64 MiB, every page touched.
    std::vector<char> memory(64 << 20, 1);

    const ProcessSample holding = self();
    EXPECT_EQ(holding.openFiles, before.openFiles + 1);
    EXPECT_EQ(holding.threads, before.threads + 1);
    EXPECT_EQ(holding.threadNames.count("soak-probe"), 1U);
    EXPECT_EQ(holding.threadNames.at("soak-probe"), 1);
    EXPECT_EQ(holding.children, before.children + 1);
    EXPECT_EQ(holding.zombieChildren, before.zombieChildren);
    // The child count is right as soon as fork returns, but the child sets its name whenever it
    // gets to run. Polling allows it about 200 x 10 ms = 2 s.
    for (int i = 0; i < 200 && self().childNames.count("soak-child") == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(self().childNames.count("soak-child"), 1U) << "the child names itself";
    // 48 of the 64 MiB must show up, which leaves 16 MiB of room for other memory that comes or
    // goes between the two samples.
    EXPECT_GT(holding.residentBytes, before.residentBytes + (48 << 20));
    EXPECT_GT(holding.anonymousResidentBytes, before.anonymousResidentBytes + (48 << 20));
    EXPECT_LT(holding.fileResidentBytes, before.fileResidentBytes + (16 << 20))
        << "the block is the process's own memory, not file pages";

    // Ended but not reaped: still a child, now a zombie.
    ::kill(child, SIGKILL);
    // The parent does not wait for the signal to take effect, so the zombie may appear a little
    // later. The loop has a limit, so a child that never ends fails the checks below instead of
    // hanging the test.
    for (int i = 0; i < 200 && self().zombieChildren == before.zombieChildren; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const ProcessSample ended = self();
    EXPECT_EQ(ended.children, before.children + 1);
    EXPECT_EQ(ended.zombieChildren, before.zombieChildren + 1);
    // An ended child is listed under its name plus a suffix, which keeps it apart from a running
    // child of the same name.
    EXPECT_EQ(ended.childNames.count("soak-child (zombie)"), 1U);

    // Reaping removes the zombie and frees its pid. Both the final child counts and the last
    // check, on a process that is gone, depend on it.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    {
        // Changing the flag under the mutex rules out a lost wake-up: the worker cannot test the
        // old value and then fall asleep after the notification.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_one();
    worker.join();
    ::close(fd);
    const ProcessSample after = self();
    EXPECT_EQ(after.openFiles, before.openFiles);
    EXPECT_EQ(after.threads, before.threads);
    EXPECT_EQ(after.threadNames.count("soak-probe"), 0U);
    EXPECT_EQ(after.children, before.children);
    EXPECT_EQ(after.zombieChildren, before.zombieChildren);
    EXPECT_GE(after.peakResidentBytes, holding.residentBytes);
    // Using the block after the last sample keeps the optimizer from treating its contents as
    // unused.
    EXPECT_GT(memory[memory.size() - 1], 0);

    EXPECT_THROW(sampleProcess(child), std::runtime_error) << "a process that is gone";
}

TEST(SoakSamplingTest, LiveObjectsCountTheWholeTreeUnderTheRoot) {
    QObject root;
    auto* branch = new QObject(&root);
    new QObject(branch);
    new QObject(branch);
    new QObject(&root);
    // Root, branch, the branch's two children and one more child of the root make 5. Deleting the
    // branch takes its two children along, which leaves 2.
    EXPECT_EQ(liveObjectsUnder(root), 5);
    delete branch;
    EXPECT_EQ(liveObjectsUnder(root), 2);
    SoakTargets targets;
    targets.root = &root;
    EXPECT_EQ(takeSample(0, 0, targets).liveObjects, 2);
}

TEST(SoakSamplingTest, RowsPerTableAndFilesPerFolder) {
    platform::ScopedTempFolder temp("soak-sampling");
    const fs::path database = temp.path() / "store.sqlite";
    {
        SQLite::Database db(database.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // In WAL mode commits go to a side file until a checkpoint. With the writer still open,
        // the count has to find the rows there, not only in the main file.
        db.exec("PRAGMA journal_mode=WAL");
        // AUTOINCREMENT makes SQLite create its sqlite_sequence table, which the result must leave
        // out.
        db.exec("CREATE TABLE sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT)");
        // The doubled quote stands for one, so the table is called odd "name. Counting its rows
        // works only if the query quotes and escapes table names.
        db.exec("CREATE TABLE \"odd \"\"name\" (x)");
        db.exec("CREATE TABLE empty (x)");
        for (int i = 0; i < 3; ++i) {
            db.exec("INSERT INTO sessions (name) VALUES ('s')");
        }
        db.exec("INSERT INTO \"odd \"\"name\" VALUES (1)");
        // The counts are read while the writer keeps its connection open, as the booth does.
        const auto rows = tableRowCounts(database);
        const std::map<std::string, std::int64_t> expected{
            {"sessions", 3}, {"odd \"name", 1}, {"empty", 0}};
        EXPECT_EQ(rows, expected) << "sqlite_sequence is SQLite's own, not the store's";
    }
    const fs::path notADatabase = temp.path() / "text.sqlite";
    std::ofstream(notADatabase) << "no database here, only text that is long enough to be read";
    // SQLite examines a file's content at the first read rather than on opening, so the error may
    // surface only once a query runs.
    EXPECT_THROW(tableRowCounts(notADatabase), std::runtime_error);

    const fs::path events = temp.path() / "events";
    fs::create_directories(events / "event-1" / "session-1" / "originals");
    fs::create_directories(events / "event-2" / "empty");
    for (const fs::path& file :
         {events / "event-1" / "session-1" / "originals" / "photo-01.jpg",
          events / "event-1" / "session-1" / "final.png", events / "event-2" / "notes.txt"}) {
        std::ofstream(file) << "x";
    }
    EXPECT_EQ(filesUnder(events), 3) << "folders do not count";
    EXPECT_EQ(filesUnder(events / "event-2"), 1);
    EXPECT_EQ(filesUnder(temp.path() / "missing"), 0);

    // The two folders overlap on purpose: the files of event-1 count under both names. The keys
    // are the names given here, not the paths.
    const SoakSample sample =
        takeSample(50, 12.5,
                   SoakTargets{.database = database,
                               .folders = {{"events", events}, {"event-1", events / "event-1"}}});
    EXPECT_EQ(sample.sessions, 50);
    EXPECT_EQ(sample.tableRows.at("sessions"), 3);
    EXPECT_EQ(sample.folderFiles.at("events"), 3);
    EXPECT_EQ(sample.folderFiles.at("event-1"), 2);
    EXPECT_GT(sample.process.threads, 0);
}

TEST(SoakSamplingTest, HeapFigureFollowsTheBlocksHeld) {
    if (heapInUse() == 0) {
        GTEST_SKIP() << "the C library gives no heap figure";
    }
    const std::int64_t before = heapInUse();
    // 16 MiB in blocks small enough to come from the heaps rather than from maps of their own.
    std::vector<std::unique_ptr<char[]>> blocks;
    // 1024 blocks of 16 KiB make 16 MiB, and the checks leave 1 MiB for other allocations. The
    // index i stays below 1024, well inside each block.
    for (int i = 0; i < 1024; ++i) {
        blocks.push_back(std::make_unique<char[]>(16 << 10));
        blocks.back()[i] = 1;
    }
    const std::int64_t holding = takeSample(0, 0, {}).heapInUseBytes;
    EXPECT_GT(holding, before + (15 << 20));
    EXPECT_EQ(blocks[7][7], 1);
    blocks.clear();
    // The heaps may keep the freed room for themselves, so the drop shows that the figure counts
    // blocks in use, not memory obtained from the system.
    EXPECT_LT(heapInUse(), holding - (15 << 20));
    EXPECT_EQ(takeSample(0, 0, {}, ::getppid()).heapInUseBytes, 0) << "another process's heap";
}

// Derives every figure from two inputs so the CSV can be worked out by hand: 50 sessions and 200
// MiB give 112.5 s, a 201 MiB peak, 100 MiB anonymous, 40 MiB of heap and 250 files. rss must
// exceed 160 MiB, or the heap figure turns negative.
SoakSample sampleWith(int sessions, std::int64_t rss, std::map<std::string, std::int64_t> rows) {
    SoakSample sample;
    sample.sessions = sessions;
    sample.elapsedSeconds = sessions * 2.25;
    sample.process.residentBytes = rss;
    sample.process.peakResidentBytes = rss + (1 << 20);
    sample.process.anonymousResidentBytes = rss - (100 << 20);
    sample.process.fileResidentBytes = 100 << 20;
    sample.heapInUseBytes = rss - (160 << 20);
    sample.process.openFiles = 40;
    sample.process.threads = 30;
    sample.process.children = 4;
    sample.liveObjects = 900;
    sample.widgets = 300;
    sample.tableRows = std::move(rows);
    sample.folderFiles = {{"events", sessions * 5}};
    return sample;
}

TEST(SoakSamplingTest, TheCsvHasAColumnPerFigureAndThePlotIsDrawnFromIt) {
    SoakRecord record;
    record.add(sampleWith(50, 200 << 20, {{"sessions", 50}}));
    // A table that first holds rows later gets its column; the earlier row leaves it empty.
    record.add(sampleWith(100, 201 << 20, {{"sessions", 100}, {"pay,ments", 10}}));
    // The header joins the table names of all samples in sorted order, so "pay,ments" comes before
    // sessions, and its comma forces quotes. In the first row its cell is the gap between 300 and
    // 50.
    EXPECT_EQ(record.csv(),
              "sessions,elapsed_s,rss_mb,peak_rss_mb,rss_anon_mb,rss_file_mb,heap_mb,"
              "open_files,threads,children,zombie_children,live_objects,widgets,"
              "\"rows:pay,ments\",rows:sessions,"
              "files:events\n"
              "50,112.5,200.00,201.00,100.00,100.00,40.00,40,30,4,0,900,300,,50,250\n"
              "100,225.0,201.00,202.00,101.00,100.00,41.00,40,30,4,0,900,300,10,100,500\n");

    platform::ScopedTempFolder temp("soak-record");
    const fs::path csv = temp.path() / "out" / "soak.csv";
    // The folder "out" does not exist yet, so writing the record has to create it.
    record.writeCsv(csv);
    std::ifstream written(csv);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), record.csv());

    const fs::path png = temp.path() / "out" / "soak.png";
    // An empty string means the plot was drawn; otherwise the text says why not. Without
    // matplotlib the remaining checks are skipped, including the one for a CSV without samples.
    const std::string failure = plotSoak(csv, png);
    if (failure.find("matplotlib is not installed") != std::string::npos) {
        GTEST_SKIP() << failure;
    }
    ASSERT_EQ(failure, "");
    const QImage curves(QString::fromStdString(png.string()));
    ASSERT_FALSE(curves.isNull());
    EXPECT_EQ(curves.size(), QSize(800, 1120));

    // Leaves a header without rows. The picture of the earlier plot is still on disk, so the check
    // goes by the message and not by the file.
    std::ofstream(csv, std::ios::trunc) << "sessions,elapsed_s\n";
    EXPECT_NE(plotSoak(csv, png).find("no samples"), std::string::npos);
}

} // namespace
} // namespace mivo::soak
