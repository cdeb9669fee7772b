#pragma once

// quietshell's callers read its exit code as a Windows error code, so the failures of the Linux
// calls are given as the Windows codes of the same faults. All of them fit an 8-bit exit status.
namespace quietshell {

inline constexpr int errorFileNotFound = 2;
inline constexpr int errorPathNotFound = 3;
inline constexpr int errorTooManyOpenFiles = 4;
inline constexpr int errorAccessDenied = 5;
inline constexpr int errorInvalidHandle = 6;
inline constexpr int errorNotEnoughMemory = 8;
inline constexpr int errorWriteProtect = 19;
inline constexpr int errorGenFailure = 31;
inline constexpr int errorSharingViolation = 32;
inline constexpr int errorInvalidParameter = 87;
inline constexpr int errorDiskFull = 112;
inline constexpr int errorBadExeFormat = 193;
inline constexpr int errorEnvvarNotFound = 203;
inline constexpr int errorFilenameExcedRange = 206;

// The Windows error code for an errno value; ERROR_GEN_FAILURE for one without a counterpart.
int windowsErrorFromErrno(int errnoValue);

// The same for a failure to make or open something inside a folder, where a missing component
// of the path is ERROR_PATH_NOT_FOUND rather than ERROR_FILE_NOT_FOUND.
int windowsPathErrorFromErrno(int errnoValue);

} // namespace quietshell
