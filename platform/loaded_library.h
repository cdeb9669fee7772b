#pragma once

#include <string>

// A shared library opened when it is first needed rather than with the program, for libraries
// whose loading costs the booth's start noticeably and that nothing uses before the operator
// signs in. It is never closed: functions taken from it may be running on any thread until the
// program ends.
namespace platform {

class LoadedLibrary {
  public:
    // Opens the library by file name as the dynamic loader looks it up, with every symbol bound
    // at once and none of them offered to libraries loaded later.
    explicit LoadedLibrary(const char* fileName);
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool isOpen() const { return handle_ != nullptr; }

    // Takes the function of that name; false when the library is not open or lacks it, and then
    // `error()` says which.
    template <typename Function>
    bool resolve(const char* name, Function& function) {
        function = reinterpret_cast<Function>(symbol(name));
        return function != nullptr;
    }

    // Why the library or one of its functions could not be had; empty while all went well.
    const std::string& error() const { return error_; }

  private:
    void* symbol(const char* name);

    void* handle_ = nullptr;
    std::string fileName_;
    std::string error_;
};

} // namespace platform
