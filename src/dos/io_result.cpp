/*
 * Two independent switches turn a failed system call's errno into a result number and a result
 * number into message text; the first merges several errno values, so the text cannot tell, say,
 * EROFS from EPERM.
 */
#include "dos/io_result.h"

#include <cerrno>

namespace korvex::dos {

IoResult FromErrno(int error) {
  switch (error) {
    case 0: return kOk;
    // Linux also reports ENOENT for a missing directory along the path, so that case gives 2 here,
    // not 3.
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    // The bare 8 must match the case in ErrorText; it is distinct from kOutOfMemory, 203.
    case ENOMEM: return 8;
    case EXDEV: return kNotSameDevice;
    case EEXIST: return kFileExists;
    case ENOSPC:
    case EDQUOT: return kDiskWriteError;
    // EIO, for example, ends here as 31.
    default: return kGeneralFailure;
  }
}

std::string ErrorText(IoResult error) {
  switch (error) {
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kInvalidHandle: return "invalid file handle";
    case 8: return "not enough memory";
    case kInvalidData: return "invalid data";
    case kInvalidDrive: return "invalid drive";
    case kNotSameDevice: return "not the same drive";
    case kGeneralFailure: return "general failure";
    case kLockBroken: return "the lock was broken: its file is gone or another's";
    case kFileExists: return "file exists";
    case kDiskReadError: return "short read (fewer bytes than a record)";
    case kDiskWriteError: return "disk full (fewer bytes written than a record)";
    case kFileNotOpen: return "file not open";
    case kOutOfMemory: return "out of memory";
    // A number without a case keeps its value in the text: 32 gives "error 32".
    default: return "error " + std::to_string(error);
  }
}

}  // namespace korvex::dos
