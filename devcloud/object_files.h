#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The bytes of stored objects. An object's file is named by a digest of its bucket and name, so
// a name such as "../x" can never point the file anywhere outside the objects folder.
namespace devcloud {

class ObjectFiles {
  public:
    virtual ~ObjectFiles() = default;
    virtual void write(const std::string& key, const std::string& bytes) = 0;
    virtual std::optional<std::string> read(const std::string& key) const = 0;
    virtual void remove(const std::string& key) = 0;

    // The key of an object: hexadecimal SHA-256 of bucket, a newline and name.
    static std::string keyFor(const std::string& bucket, const std::string& name);

    // Files under folder (created 0700 when missing); an empty folder keeps the bytes in memory.
    static std::unique_ptr<ObjectFiles> open(const std::filesystem::path& folder);
};

} // namespace devcloud
