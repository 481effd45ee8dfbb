#include "io/file_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/shown_value.h"
#include "io/write_all.h"

namespace tablife {
namespace {

std::string Reason(int err) {
  switch (err) {
    case EFBIG:
      return "the file would be larger than allowed (the file size limit, 'ulimit -f', or the file system's)";
    case ENOSPC:
      return "no space left on the device";
    case EDQUOT:
      return "the disk quota is used up";
    case EPIPE:
      return "nothing reads from it any more";
    case EBADF:
      return "it is closed or not open for writing";
    case EISDIR:
      return "it is a directory";
    case ELOOP:
      return "too many symbolic links (a loop of them?)";
    case EINTR:
      return "interrupted by a signal";
    default:
      break;
  }
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

bool Fail(std::string* error, const std::string& path, int err, const std::string& what = "") {
  if (error) *error = "cannot write " + ShownPath(path) + ": " + what + Reason(err);
  return false;
}

// SIGPIPE and SIGXFSZ, ignored while writing, so that a reader that went away
// and a file size limit come back as errors (EPIPE, EFBIG) with a message,
// instead of ending the process silently half-way.
class QuietSignals {
 public:
  explicit QuietSignals(bool pipe) : pipe_(pipe) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &fileSize_);
    if (pipe_) ::sigaction(SIGPIPE, &ignore, &brokenPipe_);
  }
  ~QuietSignals() {
    ::sigaction(SIGXFSZ, &fileSize_, nullptr);
    if (pipe_) ::sigaction(SIGPIPE, &brokenPipe_, nullptr);
  }
  QuietSignals(const QuietSignals&) = delete;
  QuietSignals& operator=(const QuietSignals&) = delete;

 private:
  bool pipe_;
  struct sigaction fileSize_ {};
  struct sigaction brokenPipe_ {};
};

// The signals that end a process by default and may come from outside
// (a terminal's ^C, kill, a timer), held back while a file is being written:
// one that comes meanwhile takes effect once the temporary file is gone or
// the file is whole again. They are caught rather than blocked, since a
// blocked signal still ends the process through any other thread (the
// kernels' workers) that does not block it.
constexpr int HeldSignalList[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};
constexpr size_t HeldSignalCount = sizeof HeldSignalList / sizeof HeldSignalList[0];

std::atomic<int> heldSignal{0};  // the first one that came
static_assert(std::atomic<int>::is_always_lock_free, "set in a signal handler");

extern "C" void HoldSignal(int s) {
  int none = 0;
  heldSignal.compare_exchange_strong(none, s);
}

class HeldSignals {
 public:
  HeldSignals() {
    heldSignal.store(0);
    struct sigaction hold {};
    hold.sa_handler = HoldSignal;
    sigfillset(&hold.sa_mask);
    hold.sa_flags = SA_RESTART;
    for (size_t i = 0; i < HeldSignalCount; ++i) {
      // Only those that would end the process: an ignored one stays ignored.
      ::sigaction(HeldSignalList[i], &hold, &before_[i]);
      if (before_[i].sa_handler != SIG_DFL || (before_[i].sa_flags & SA_SIGINFO)) {
        ::sigaction(HeldSignalList[i], &before_[i], nullptr);
      } else {
        held_[i] = true;
      }
    }
  }
  // Puts the signals back and lets one that came act now.
  ~HeldSignals() {
    for (size_t i = 0; i < HeldSignalCount; ++i)
      if (held_[i]) ::sigaction(HeldSignalList[i], &before_[i], nullptr);
    if (const int s = heldSignal.exchange(0)) ::raise(s);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  bool Arrived() const { return heldSignal.load() != 0; }

 private:
  struct sigaction before_[HeldSignalCount] {};
  bool held_[HeldSignalCount] = {};
};

// On the disk before it counts as written: a write-back error (a full disk
// on a network file system, say) shows here, not later. A file system that
// cannot sync says EINVAL.
bool Synced(int fd) { return ::fsync(fd) == 0 || errno == EINVAL; }

// Closes `fd` after writing to it, which went `ok` or failed with *saved: a
// close that fails fails a write that went well, with its errno in *saved,
// but for EINTR, after which the descriptor is closed all the same.
bool CloseAfterWrite(int fd, bool ok, int* saved) {
  if (::close(fd) == 0 || !ok || errno == EINTR) return ok;
  *saved = errno;
  return false;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The directory part of `path` with its slash, or "" for a bare name.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool ReadLink(const std::string& path, std::string* target) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (size_t(n) < buffer.size()) {
      target->assign(buffer.data(), size_t(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The name at the end of `path`'s chain of symbolic links, which may not
// exist yet; a relative link is relative to the directory the link is in.
// False, with errno, when a link cannot be read or the chain does not end.
bool FollowLinks(std::string path, std::string* target) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      *target = path;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      *target = path;
      return true;
    }
    std::string next;
    if (!ReadLink(path, &next)) return false;
    path = next[0] == '/' ? next : DirectoryOf(path) + next;
  }
  errno = ELOOP;
  return false;
}

int ConnectSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// A device, FIFO or socket: it takes the bytes as they come, and has nothing
// to truncate or replace.
bool WriteThrough(const std::string& path, const struct stat& st, std::string_view data, std::string* error) {
  QuietSignals quiet(true);
  const int fd = S_ISSOCK(st.st_mode) ? ConnectSocket(path) : ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Fail(error, path, errno);
  bool ok = WriteAll(fd, data);
  int saved = errno;
  ok = CloseAfterWrite(fd, ok, &saved);
  return ok || Fail(error, path, saved);
}

// A file with more names than this one cannot be replaced by a rename, which
// would give this name a new file and leave the others on the old one; it is
// overwritten where it is. Space is reserved first, so that a full disk or a
// size limit fails before a byte of the old content is lost, and the signals
// are held, so that ^C cannot stop it half-written.
bool WriteInPlace(const std::string& path, std::string_view data, const std::string& shown, std::string* error) {
  HeldSignals held;
  QuietSignals quiet(true);
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && data.size() > limit.rlim_cur) {
    return Fail(error, shown, EFBIG);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Fail(error, shown, errno);
  const off_t size = static_cast<off_t>(data.size());
  if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && (errno == ENOSPC || errno == EDQUOT)) {
    const int saved = errno;
    ::close(fd);
    return Fail(error, shown, saved);
  }
  bool ok = WriteAll(fd, data) && ::ftruncate(fd, size) == 0 && Synced(fd);
  int saved = errno;
  ok = CloseAfterWrite(fd, ok, &saved);
  return ok || Fail(error, shown, saved);
}

// A new file, or a regular file `old` describes, at `target`: written to a
// temporary file beside it and renamed over it. `shown` is the name the user
// gave, for messages.
bool Replace(const std::string& target, const struct stat* old, std::string_view data, const std::string& shown,
             std::string* error) {
  const std::string dir = DirectoryOf(target);
  const std::string base = target.substr(dir.size());
  if (base.empty()) {
    if (error) *error = "cannot write " + ShownPath(shown) + ": no file name after the last '/'";
    return false;
  }
  // Held from before the temporary file exists until it is renamed or gone.
  HeldSignals held;
  QuietSignals quiet(true);
  // Shortened so that the temporary name fits where the name itself does.
  std::string temp = dir + "." + base.substr(0, 200) + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    return Fail(error, shown, errno,
                "cannot make a temporary file in " + ShownPath(dir.empty() ? std::string(".") : dir) + ": ");
  }
  temp = name.data();

  mode_t mode = 0;
  if (old) {
    mode = old->st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // The owner first: a change of owner clears set-id bits that fchmod sets.
  bool ok = !old || ::fchown(fd, old->st_uid, old->st_gid) == 0 || errno == EPERM;
  ok = ok && ::fchmod(fd, mode) == 0 && WriteAll(fd, data) && Synced(fd);
  int saved = errno;
  ok = CloseAfterWrite(fd, ok, &saved);
  if (ok && held.Arrived()) {
    ok = false;
    saved = EINTR;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return Fail(error, shown, saved);
  }
  return true;
}

}  // namespace

bool WriteOutput(const std::string& path, std::string_view data, std::string* error) {
  if (IsStandardOutput(path)) return WriteStdout(data, error);
  if (path.empty()) {
    if (error) *error = "cannot write '': no file name";
    return false;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return Fail(error, path, errno);
    std::string target;
    if (!FollowLinks(path, &target)) return Fail(error, path, errno);
    return Replace(target, nullptr, data, path, error);
  }
  if (S_ISDIR(st.st_mode)) return Fail(error, path, EISDIR);
  if (!S_ISREG(st.st_mode)) return WriteThrough(path, st, data, error);

  std::string target;
  if (!FollowLinks(path, &target)) return Fail(error, path, errno);
  struct stat there {};
  // A link whose text names no file, as /proc/self/fd/N's does for a file
  // since renamed or removed: the file can only be reached through the link,
  // and is written in place.
  if (::lstat(target.c_str(), &there) != 0 || !SameFile(st, there)) return WriteInPlace(path, data, path, error);
  // Rename would replace a file the user may not write; refuse as opening it
  // would.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return Fail(error, path, errno);
  if (there.st_nlink > 1) return WriteInPlace(target, data, path, error);
  return Replace(target, &there, data, path, error);
}

bool IsStandardOutput(const std::string& path) {
  if (path == "-") return true;
  struct stat named {}, out {};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && SameFile(named, out);
}

bool WriteStdout(std::string_view data, std::string* error) {
  QuietSignals quiet(false);  // a closed pipe still ends the process, as for any filter
  std::fflush(stdout);
  if (!WriteAll(STDOUT_FILENO, data)) {
    if (error) *error = "cannot write to standard output: " + Reason(errno);
    return false;
  }
  return true;
}

}  // namespace tablife
