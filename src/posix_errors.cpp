/*
 * Folds errno values into fewer Windows codes with one switch, so the errno cannot be recovered
 * from the result.
 */
#include "posix_errors.h"

#include <cerrno>

namespace kestrelmoor3 {

std::uint32_t FromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return 5;
    case EBADF:
      return 6;
    case ENOSPC:
    case EDQUOT:
      return 112;
    case EINVAL:
    case EILSEQ:
      return 123;
    case ENAMETOOLONG:
      return 206;
    case EFBIG:
      return 223;
    case EPIPE:
      return 232;
    case EIO:
      return 1117;
    // Error 0 lands here too, so the result is never 0, which would read as success.
    default:
      return 31;
  }
}

}  // namespace kestrelmoor3
