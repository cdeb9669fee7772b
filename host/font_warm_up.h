#pragma once

#include <thread>

namespace mivo::host {

// Fontconfig reads its configuration (some sixty files) and its font caches the first time any
// text is measured, which in the booth is the login screen's first label, after the native core
// and the store have opened one after the other. This reads them on a thread of its own from the
// program's start, while those open; the toolkit then finds them read. Should the toolkit ask
// first, fontconfig lets both read and keeps one result. The thread reads the environment, so it
// is started once the environment is final: a variable set beside it could move the table under
// its reads. Joined when it ends.
class FontWarmUp {
  public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

  private:
    std::thread thread_;
};

} // namespace mivo::host
