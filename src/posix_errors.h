// Part of the POSIX platform layer: errno values as the Windows error codes
// that cross the platform border.
//
// Kept apart from platform_posix.cpp so that the table can be tested whole,
// against the codes the README documents; it needs only <cerrno>.
#pragma once

#include <cstdint>

namespace kestrelmoor3 {

// The Windows error code for `error`, an errno value of a failed call:
// 3 ENOENT ENOTDIR; 4 EMFILE ENFILE; 5 EACCES EPERM EROFS EISDIR ETXTBSY;
// 6 EBADF; 112 ENOSPC EDQUOT; 123 EINVAL EILSEQ; 206 ENAMETOOLONG; 223 EFBIG;
// 232 EPIPE; 1117 EIO; 31 (general failure) for any other.
std::uint32_t FromErrno(int error);

}  // namespace kestrelmoor3
