/*
 * Maps errno values to Windows error codes through one table, with a variant for work inside
 * folders that differs in a single entry. Several errno values may share a code, so the mapping
 * cannot be reversed.
 */
#include "windows_error.h"

#include <cerrno>

namespace quietshell {

int windowsErrorFromErrno(int errnoValue) {
    switch (errnoValue) {
    case ENOENT:
        return errorFileNotFound;
    case ENOTDIR:
        return errorPathNotFound;
    case EMFILE:
    case ENFILE:
        return errorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
        return errorAccessDenied;
    case EBADF:
    case ECHILD:
        return errorInvalidHandle;
    case ENOMEM:
    case EAGAIN:
        return errorNotEnoughMemory;
    case EROFS:
        return errorWriteProtect;
    case ETXTBSY:
        return errorSharingViolation;
    case EINVAL:
        return errorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
        return errorDiskFull;
    case ENOEXEC:
        return errorBadExeFormat;
    case ENAMETOOLONG:
        return errorFilenameExcedRange;
    default:
        return errorGenFailure;
    }
}

int windowsPathErrorFromErrno(int errnoValue) {
    // ENOENT gives 3 here and 2 from the plain function; EACCES gives 5 from both.
    return errnoValue == ENOENT ? errorPathNotFound : windowsErrorFromErrno(errnoValue);
}

} // namespace quietshell
