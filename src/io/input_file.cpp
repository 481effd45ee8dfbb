/*
 * Hands a caller the front of a file, or of standard input, by appending to the caller's own
 * string. Open or OpenStandardInput comes first and sets the descriptor and the name for messages;
 * ReadUpTo then goes on where the last call stopped.
 */
#include "io/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io/shown_value.h"

namespace tablife {

InputFile::~InputFile() {
  if (fd_ >= 0 && owned_) ::close(fd_);
}

void InputFile::OpenStandardInput() {
  shownPath_ = "standard input";
  fd_ = STDIN_FILENO;
  owned_ = false;
}

bool InputFile::Open(const std::string& path, std::string* error) {
  shownPath_ = ShownPath(path);
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    if (error) *error = "cannot open " + shownPath_ + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) regularSize_ = static_cast<long long>(info.st_size);
  return true;
}

bool InputFile::ReadUpTo(size_t size, std::string* bytes, std::string* error) {
  constexpr size_t Step = 64 * 1024;
  while (!ended_ && bytes->size() < size) {
    const size_t have = bytes->size();
    const size_t want = std::min(Step, size - have);
    bytes->resize(have + want);
    const ssize_t got = ::read(fd_, bytes->data() + have, want);
    // Saved at once, as the resize below may change errno.
    const int reason = errno;
    // Cuts the string back to the bytes that arrived; a failed read adds none, so an interrupted
    // one simply goes round again.
    bytes->resize(have + (got > 0 ? static_cast<size_t>(got) : 0));
    if (got == 0) ended_ = true;
    if (got < 0 && reason != EINTR) {
      if (error) *error = "cannot read " + shownPath_ + ": " + std::strerror(reason);
      return false;
    }
  }
  return true;
}

}  // namespace tablife
