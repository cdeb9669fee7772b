/*
 * Runs the lock folder choice, the lock file names, the probe and the exclusive hold against real
 * files in temporary folders. The folder tests answer variable lookups from a map, so each one
 * decides exactly which XDG variables exist. The lock tests need no second process: flock ties a
 * lock to one open of the file, so two separate opens conflict inside a single process too. Scopes
 * matter throughout, since a lock goes when the object that holds its descriptor is destroyed.
 */
#include "platform/named_lock.h"
#include "platform/scoped_temp_folder.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

using Variables = std::map<std::string, std::string>;

// The closure owns the map, so nothing refers back to the caller's temporary. A name that is not
// in the map answers nullopt, which differs from a variable that is set but empty.
KnownFolders foldersWith(Variables variables) {
    return KnownFolders([variables = std::move(variables)](
                            const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
    });
}

mode_t modeOf(const std::filesystem::path& path) {
    // With lstat a link would show its own mode, not its target's. When the call fails the
    // expectation is recorded and the zeroed struct yields mode 0.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// Holds a lock the way another program does: its own open file, its own lock.
class OtherHolder {
  public:
    OtherHolder(const std::filesystem::path& file, int operation)
        : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        EXPECT_GE(fd_, 0);
        // LOCK_NB turns an unexpected conflict into a failed expectation instead of a test that
        // hangs.
        EXPECT_EQ(::flock(fd_, operation | LOCK_NB), 0);
    }
    // This is the sole descriptor of that open file, so closing it also gives the lock back.
    ~OtherHolder() { ::close(fd_); }

  private:
    int fd_;
};

TEST(LockFolderTest, RuntimeFolderWhenAbsolute) {
    ScopedTempFolder temp;
    EXPECT_EQ(lockFolder(foldersWith({{"XDG_RUNTIME_DIR", temp.path().string()},
                                      {"XDG_STATE_HOME", (temp.path() / "state").string()}})),
              temp.path());
    // The unused state folder must not even be created as a side effect.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "state"));
}

TEST(LockFolderTest, StateFolderOtherwiseMadePrivate) {
    // A variable that is set but empty and one with a relative path both fail the absolute-path
    // rule and lead to the state folder.
    for (const char* runtime : {"", "relative/run"}) {
        SCOPED_TRACE(runtime);
        ScopedTempFolder temp;
        const auto locks = temp.path() / "state" / "Mivobox" / "locks";
        EXPECT_EQ(lockFolder(foldersWith({{"XDG_RUNTIME_DIR", runtime},
                                          {"XDG_STATE_HOME", (temp.path() / "state").string()}})),
                  locks);
        EXPECT_EQ(modeOf(locks), 0700u);
        EXPECT_EQ(modeOf(locks.parent_path()), 0700u);
    }
}

TEST(LockFolderTest, OpenStateFolderIsClosedAgain) {
    ScopedTempFolder temp;
    const auto locks = temp.path() / "Mivobox" / "locks";
    // chmod is not trimmed by the umask, so the folder really starts at 0777 and 0700 can only
    // come from lockFolder.
    std::filesystem::create_directories(locks);
    ::chmod(locks.c_str(), 0777);
    EXPECT_EQ(lockFolder(foldersWith({{"XDG_STATE_HOME", temp.path().string()}})), locks);
    EXPECT_EQ(modeOf(locks), 0700u);
}

TEST(LockFolderTest, LinkInPlaceOfTheFolderIsRefused) {
    ScopedTempFolder temp;
    // The link leads to a real folder of this user, so the link itself is the only ground for
    // refusal.
    std::filesystem::create_directories(temp.path() / "elsewhere");
    std::filesystem::create_directories(temp.path() / "Mivobox");
    std::filesystem::create_directory_symlink(temp.path() / "elsewhere",
                                              temp.path() / "Mivobox" / "locks");
    EXPECT_EQ(lockFolder(foldersWith({{"XDG_STATE_HOME", temp.path().string()}})), std::nullopt);
}

TEST(NamedLockFileTest, ScopeIsDropped) {
    const std::filesystem::path folder("/run/user/1000");
    EXPECT_EQ(namedLockFile(folder, "Global\\MivoboxInstaller"), folder / "MivoboxInstaller.lock");
    EXPECT_EQ(namedLockFile(folder, "Local\\Mivobox.SingleInstance"),
              folder / "Mivobox.SingleInstance.lock");
    // A name without a scope part is kept whole.
    EXPECT_EQ(namedLockFile(folder, "Plain"), folder / "Plain.lock");
}

TEST(ProbeNamedLockTest, MissingFreeAndHeld) {
    ScopedTempFolder temp;
    const auto file = temp.path() / "MivoboxInstaller.lock";
    EXPECT_EQ(probeNamedLock(file), NamedLockProbe::absent);
    EXPECT_FALSE(std::filesystem::exists(file)) << "the probe must never create the lock";
    // The temporary stream closes at the end of the statement, leaving a file that exists with no
    // lock on it.
    std::ofstream(file).put('\n');
    EXPECT_EQ(probeNamedLock(file), NamedLockProbe::free);
    {
        OtherHolder installer(file, LOCK_EX);
        EXPECT_EQ(probeNamedLock(file), NamedLockProbe::held);
    }
    EXPECT_EQ(probeNamedLock(file), NamedLockProbe::free);
    {
        // A probe of another process holds the lock shared for a moment: not the installer.
        OtherHolder prober(file, LOCK_SH);
        // Two shared locks can coexist, so the probe gets its own and answers free; only an
        // exclusive holder blocks it.
        EXPECT_EQ(probeNamedLock(file), NamedLockProbe::free);
    }
}

TEST(ProbeNamedLockTest, FileThatMayNotBeOpenedIsRefused) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind the superuser (the host's process test "
                        "runs the refusal as another user)";
    }
    ScopedTempFolder temp;
    const auto file = temp.path() / "MivoboxInstaller.lock";
    std::ofstream(file).put('\n');
    std::filesystem::permissions(file, std::filesystem::perms::none);
    EXPECT_EQ(probeNamedLock(file), NamedLockProbe::refused);
}

TEST(HeldNamedLockTest, OneHolderAtATime) {
    ScopedTempFolder temp;
    const auto file = temp.path() / "Mivobox.SingleInstance.lock";
    {
        HeldNamedLock first = HeldNamedLock::tryHold(file);
        EXPECT_EQ(first.outcome(), HeldNamedLock::Outcome::held);
        EXPECT_EQ(modeOf(file), 0600u);
        // The refused attempt is a temporary that dies here; its end must not release the lock
        // that first holds.
        EXPECT_EQ(HeldNamedLock::tryHold(file).outcome(), HeldNamedLock::Outcome::taken);
        // The lock has to travel with the move: while moved lives, a further attempt still finds
        // it taken.
        HeldNamedLock moved = std::move(first);
        EXPECT_EQ(HeldNamedLock::tryHold(file).outcome(), HeldNamedLock::Outcome::taken);
    }
    EXPECT_EQ(HeldNamedLock::tryHold(file).outcome(), HeldNamedLock::Outcome::held);
}

TEST(HeldNamedLockTest, NoFolderOrALinkMakesNoLock) {
    ScopedTempFolder temp;
    EXPECT_EQ(HeldNamedLock::tryHold(temp.path() / "missing" / "x.lock").outcome(),
              HeldNamedLock::Outcome::unavailable);
    // The link dangles on purpose: an open that followed it with creation allowed would make the
    // target, which the last check rules out.
    std::filesystem::create_symlink(temp.path() / "target", temp.path() / "link.lock");
    EXPECT_EQ(HeldNamedLock::tryHold(temp.path() / "link.lock").outcome(),
              HeldNamedLock::Outcome::unavailable);
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "target"));
}

} // namespace
} // namespace platform
