// DOS error numbers: what every file operation of this layer returns.
#pragma once

#include <cstdint>
#include <string>

namespace korvex::dos {

// 0 for success, otherwise a DOS error number.
using IoResult = std::uint16_t;

inline constexpr IoResult kOk = 0;
inline constexpr IoResult kFileNotFound = 2;
inline constexpr IoResult kPathNotFound = 3;
inline constexpr IoResult kTooManyOpenFiles = 4;
inline constexpr IoResult kAccessDenied = 5;
inline constexpr IoResult kInvalidHandle = 6;
inline constexpr IoResult kInvalidData = 13;  // more records than the formats' 32-bit counts
inline constexpr IoResult kInvalidDrive = 15;
inline constexpr IoResult kNotSameDevice = 17;
inline constexpr IoResult kGeneralFailure = 31;
inline constexpr IoResult kLockBroken = 75;  // the lock file this run held is gone or another's
inline constexpr IoResult kFileExists = 80;
inline constexpr IoResult kDiskReadError = 100;   // fewer bytes read than a record
inline constexpr IoResult kDiskWriteError = 101;  // fewer bytes written (disk full)
inline constexpr IoResult kFileNotOpen = 103;
inline constexpr IoResult kOutOfMemory = 203;

// The one table from errno values to DOS error numbers.
IoResult FromErrno(int error);
// What a DOS error number means, in a few words ("file not open").
std::string ErrorText(IoResult error);

// Who owns a file and its permission bits, as a file that replaces it keeps them.
struct Ownership {
  unsigned owner = 0;
  unsigned group = 0;
  unsigned mode = 0;
};

}  // namespace korvex::dos
