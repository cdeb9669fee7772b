/*
 * Keeps the bytes of objects under their keys, in a map or as one file each; ObjectFiles::open
 * chooses by whether a folder is given. In both, writing a key again replaces its bytes, reading
 * an unknown key gives nullopt and removing one does nothing.
 */
#include "devcloud/object_files.h"

#include "devcloud/crypto.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace devcloud {
namespace {

class MemoryObjectFiles : public ObjectFiles {
  public:
    void write(const std::string& key, const std::string& bytes) override {
        std::lock_guard lock(mutex_);
        files_[key] = bytes;
    }
    std::optional<std::string> read(const std::string& key) const override {
        std::lock_guard lock(mutex_);
        const auto it = files_.find(key);
        if (it == files_.end()) {
            return std::nullopt;
        }
        // The copy is made while the lock is still held, so a later write cannot change what the
        // caller got.
        return it->second;
    }
    void remove(const std::string& key) override {
        std::lock_guard lock(mutex_);
        files_.erase(key);
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> files_;
};

class FolderObjectFiles : public ObjectFiles {
  public:
    explicit FolderObjectFiles(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        // Applied on each start, so a folder that already existed is narrowed to its owner too.
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    }

    void write(const std::string& key, const std::string& bytes) override {
        // Written beside the final name and renamed over it, so a reader never sees half a file.
        const auto final = pathOf(key);
        auto temporary = final;
        // The random part keeps two writers of one key apart, and staying in the same folder keeps
        // the rename within one file system.
        temporary += "." + randomHex(6) + ".part";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            throw std::system_error(errno, std::generic_category(), "cannot create object file");
        }
        std::size_t done = 0;
        // write may take fewer bytes than asked, so each round goes on from done.
        while (done < bytes.size()) {
            const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                // Saved first, because close and unlink may overwrite errno.
                const int error = errno;
                ::close(fd);
                ::unlink(temporary.c_str());
                throw std::system_error(error, std::generic_category(), "cannot write object file");
            }
            done += std::size_t(n);
        }
        ::fsync(fd);
        ::close(fd);
        std::filesystem::rename(temporary, final);
    }

    std::optional<std::string> read(const std::string& key) const override {
        std::ifstream in(pathOf(key), std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::ostringstream out;
        // An empty file sets a fail flag on out, but str() still gives "", so an empty object does
        // not read as missing.
        out << in.rdbuf();
        return out.str();
    }

    void remove(const std::string& key) override {
        std::error_code ignored;
        std::filesystem::remove(pathOf(key), ignored);
    }

  private:
    std::filesystem::path pathOf(const std::string& key) const { return folder_ / (key + ".bin"); }

    std::filesystem::path folder_;
};

} // namespace

std::string ObjectFiles::keyFor(const std::string& bucket, const std::string& name) {
    // The newline keeps the parts apart: "a" with "bc" and "ab" with "c" would otherwise share a
    // key.
    return sha256Hex(bucket + "\n" + name);
}

std::unique_ptr<ObjectFiles> ObjectFiles::open(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return std::make_unique<MemoryObjectFiles>();
    }
    return std::make_unique<FolderObjectFiles>(folder);
}

} // namespace devcloud
