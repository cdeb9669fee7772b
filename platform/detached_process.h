#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// Starts program with its arguments in a session and process group of its own, with its standard
// streams on /dev/null, and does not wait for it: it outlives this process and no signal sent to
// this process's group or terminal reaches it. The program is run as given (a path; no PATH search,
// no shell). Returns its pid; throws std::system_error when it cannot be started.
pid_t startDetachedProcess(const std::string& program, const std::vector<std::string>& arguments);

} // namespace platform
