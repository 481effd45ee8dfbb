#include "io/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "io/io_check.h"

namespace tablife {

namespace {

constexpr size_t BufferBytes = 65536;

}  // namespace

FileReader::FileReader() : heap_(new (std::nothrow) uint8_t[BufferBytes]) {
  buffer_ = heap_ ? heap_.get() : spare_;
  capacity_ = heap_ ? BufferBytes : sizeof spare_;
}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

void FileReader::Open(const char* path) {
  int fd;
  do fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    pendingIoError = ErrorNumberFromErrno(errno);
    return;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // Linux opens a directory for reading; the file it names is still not a
    // file we can read.
    pendingIoError = ErrorNumberFromErrno(EISDIR);
    ::close(fd);
    return;
  }
  fd_ = fd;
  pos_ = len_ = 0;
}

void FileReader::Close() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) pendingIoError = ErrorNumberFromErrno(errno);
}

size_t FileReader::Fill() {
  pos_ = len_ = 0;
  if (fd_ < 0 || pendingIoError != 0 || budget_ == 0) return 0;
  const size_t limit = budget_ < capacity_ ? static_cast<size_t>(budget_) : capacity_;
  ssize_t n;
  do n = ::read(fd_, buffer_, limit);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    pendingIoError = ErrorNumberFromErrno(errno);
    return 0;
  }
  len_ = static_cast<size_t>(n);
  // The end of the file stays the end: nothing is asked for behind it again.
  budget_ = n == 0 ? 0 : budget_ - len_;
  return len_;
}

}  // namespace tablife
