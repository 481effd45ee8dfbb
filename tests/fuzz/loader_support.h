// Shared by the fuzz targets of the program's two loaders: a file in memory
// that the loaders open by name, and a failure stop that throws instead of
// ending the process.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "io/io_check.h"

namespace tablife::fuzz {

// A memfd reached through /proc/self/fd, rewritten for every input: the
// loaders open it by path exactly as they open a file on disk.
class MemoryFile {
 public:
  MemoryFile() {
    fd_ = memfd_create("tablife-fuzz", MFD_CLOEXEC);
    if (fd_ < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { ::close(fd_); }

  void Write(const uint8_t* data, size_t size) {
    if (::ftruncate(fd_, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
  }
  const char* Path() const { return path_.c_str(); }

 private:
  int fd_ = -1;
  std::string path_;
};

// What a failure stop carried.
struct Stopped {
  int number;
  ErrorPlace place;
};

inline void ThrowingStop(int number, ErrorPlace place) { throw Stopped{number, place}; }

inline bool SamePlace(ErrorPlace a, ErrorPlace b) { return a.segment == b.segment && a.offset == b.offset; }

// Runs `load` with the throwing stop; true when it returned, false with `stop`
// filled in when it stopped.
template <typename Load>
bool RunLoader(Load&& load, Stopped* stop) {
  SetErrorStopHandler(ThrowingStop);
  try {
    load();
    return true;
  } catch (const Stopped& s) {
    *stop = s;
    return false;
  }
}

}  // namespace tablife::fuzz
