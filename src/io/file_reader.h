// A forward-only reader of one file through a buffer, for the two loaders.
// Failures leave their error number in pendingIoError; nothing is retried but
// an interrupted system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tablife {

class FileReader {
 public:
  FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();  // closes a file still open (only after a stop in tests)

  // Opens read-only; a directory is refused as access denied.
  void Open(const char* path);
  void Close();

  // Never requests more than `bytes` bytes of the file in all: what lies
  // behind them is never read.
  void LimitReads(uint64_t bytes) { budget_ = bytes; }

  // The next byte without consuming it, or -1 when nothing more can be read:
  // the end of the file, the read limit, or a failed read (pendingIoError
  // then says which).
  int Peek() {
    if (pos_ < len_) return buffer_[pos_];
    return Fill() ? buffer_[pos_] : -1;
  }
  void Advance() { ++pos_; }
  bool IsOpen() const { return fd_ >= 0; }

 private:
  size_t Fill();

  int fd_ = -1;
  uint64_t budget_ = UINT64_MAX;
  size_t pos_ = 0;
  size_t len_ = 0;
  // The buffer is on the heap: a reader lives on the stack, which may be as
  // small as the user's limit makes it. Without 64 KiB of heap the small one
  // beside it serves; what is read is the same either way.
  std::unique_ptr<uint8_t[]> heap_;
  uint8_t* buffer_;
  size_t capacity_;
  uint8_t spare_[256];
};

}  // namespace tablife
