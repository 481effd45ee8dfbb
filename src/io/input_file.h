// An input file read a step at a time and never further than asked: a device
// or a FIFO may not end at all, and a file may be far larger than anything
// the kit reads from it.
#pragma once

#include <cstddef>
#include <string>

namespace tablife {

// Failures read "cannot open PATH: REASON", "cannot read PATH: REASON", the
// path as ShownValue shows it.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  bool Open(const std::string& path, std::string* error);
  // Standard input, read as it comes and left open; messages name it
  // "standard input".
  void OpenStandardInput();
  // Reads on until *bytes holds `size` bytes or the file ends.
  bool ReadUpTo(size_t size, std::string* bytes, std::string* error);
  // A regular file's size, known before it is read; -1 for anything else.
  long long RegularSize() const { return regularSize_; }

 private:
  int fd_ = -1;
  bool owned_ = true;
  std::string shownPath_;  // as messages show it
  long long regularSize_ = -1;
  bool ended_ = false;
};

}  // namespace tablife
