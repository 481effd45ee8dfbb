/*
 * Puts a block of bytes into a file through a temporary one, or onto standard output, with
 * WriteAll doing the writing in both cases. For a file, the mode, the data and the close must all
 * succeed before the rename, and a failure on the way removes the temporary file.
 */
#include "file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/write_all.h"

namespace tablife::kit {

bool WriteFileAtomically(const std::string& path, std::string_view data, std::string* error) {
  const size_t slash = path.rfind('/');
  // Keeps the slash, so "out/a.bmp" gets a temporary name beginning "out/.a.bmp." in the same
  // directory; rename cannot cross file systems.
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) {
    if (error) *error = "cannot write " + path + ": not a file name";
    return false;
  }
  std::string temp = dir + "." + base + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  temp = name.data();

  // mkstemp makes the file private; give it the mode a plain create would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, data);
  // Saved at once, because close and unlink may overwrite errno before the message is made.
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    if (error) *error = "cannot write " + path + ": " + std::strerror(saved);
  }
  return ok;
}

bool WriteStdout(std::string_view data, std::string* error) {
  // Text still buffered by stdio must go out first, or it would land after data.
  std::fflush(stdout);
  if (!WriteAll(STDOUT_FILENO, data)) {
    if (error) *error = std::string("cannot write to standard output: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace tablife::kit
