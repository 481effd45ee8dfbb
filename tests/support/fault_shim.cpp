// A preloaded library for the fault tests: makes the operating system fail
// chosen operations on one named file of the program under test, and logs
// what was read from it. Everything else passes straight through.
//
//   TABLIFE_FAULT_FILE   the file's name (its last path component)
//   TABLIFE_FAULT        what goes wrong, one of
//     read:N:ERRNO       the Nth read of the file (from 1) fails with ERRNO
//     read-at:OFF:ERRNO  the first read that starts at byte OFF or later fails
//     close:ERRNO        the close frees the handle, then reports ERRNO (as
//                        Linux does on a deferred write-back error)
//     open:ERRNO         the open fails with ERRNO
//     no-free-handle     the open is made with the handle limit lowered to the
//                        handles in use, so the kernel itself refuses it
//   TABLIFE_FAULT_ONCE   with "1", a read or close fault strikes only once and
//                        the operation then goes through (for EINTR)
//   TABLIFE_FAULT_CHUNK  no read of the file returns more than this many bytes
//   TABLIFE_FAULT_LOG    at every close of the file, "BYTES READS\n" is
//                        appended here: what the program took from it
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Fault { None, ReadNth, ReadAt, Close, Open, NoFreeHandle };

struct Config {
  bool loaded = false;
  const char* name = nullptr;
  Fault fault = Fault::None;
  long long number = 0;  // N or OFF
  int error = 0;
  bool once = false;
  long long chunk = 0;
  const char* log = nullptr;
};

Config config;

// The one file watched at a time (the loaders open one file at a time).
std::atomic<int> watchedFd{-1};
long long readsDone = 0;
long long bytesDone = 0;
bool struck = false;

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using ReadFn = ssize_t (*)(int, void*, size_t);
using CloseFn = int (*)(int);

template <typename Fn>
Fn Next(const char* symbol) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, symbol));
}

void Load() {
  if (config.loaded) return;
  config.loaded = true;
  config.name = getenv("TABLIFE_FAULT_FILE");
  config.log = getenv("TABLIFE_FAULT_LOG");
  if (const char* c = getenv("TABLIFE_FAULT_CHUNK")) config.chunk = atoll(c);
  if (const char* o = getenv("TABLIFE_FAULT_ONCE")) config.once = strcmp(o, "1") == 0;
  const char* fault = getenv("TABLIFE_FAULT");
  if (!fault) return;
  long long a = 0;
  int e = 0;
  if (sscanf(fault, "read:%lld:%d", &a, &e) == 2) {
    config.fault = Fault::ReadNth;
  } else if (sscanf(fault, "read-at:%lld:%d", &a, &e) == 2) {
    config.fault = Fault::ReadAt;
  } else if (sscanf(fault, "close:%d", &e) == 1) {
    config.fault = Fault::Close;
  } else if (sscanf(fault, "open:%d", &e) == 1) {
    config.fault = Fault::Open;
  } else if (strcmp(fault, "no-free-handle") == 0) {
    config.fault = Fault::NoFreeHandle;
  } else {
    fprintf(stderr, "fault shim: cannot read TABLIFE_FAULT=%s\n", fault);
    _exit(125);
  }
  config.number = a;
  config.error = e;
}

bool Watched(const char* path) {
  Load();
  if (!config.name || !path) return false;
  const char* slash = strrchr(path, '/');
  return strcmp(slash ? slash + 1 : path, config.name) == 0;
}

// The open of the watched file, with the chosen fault, through `open`.
template <typename Call>
int OpenWatched(Call call) {
  if (config.fault == Fault::Open) {
    errno = config.error;
    return -1;
  }
  int fd;
  if (config.fault == Fault::NoFreeHandle) {
    // The lowest free handle becomes the limit, so no handle is free.
    int lowest = 0;
    while (fcntl(lowest, F_GETFD) != -1) ++lowest;
    rlimit old{};
    getrlimit(RLIMIT_NOFILE, &old);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    setrlimit(RLIMIT_NOFILE, &tight);
    fd = call();
    const int saved = errno;
    setrlimit(RLIMIT_NOFILE, &old);
    errno = saved;
  } else {
    fd = call();
  }
  if (fd >= 0) {
    watchedFd.store(fd);
    readsDone = bytesDone = 0;
    struck = false;
  }
  return fd;
}

mode_t ModeArgument(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  static OpenFn real = Next<OpenFn>("open");
  if (!Watched(path)) return real(path, flags, mode);
  return OpenWatched([&] { return real(path, flags, mode); });
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  static OpenFn real = Next<OpenFn>("open64");
  if (!Watched(path)) return real(path, flags, mode);
  return OpenWatched([&] { return real(path, flags, mode); });
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  static OpenAtFn real = Next<OpenAtFn>("openat");
  if (!Watched(path)) return real(dir, path, flags, mode);
  return OpenWatched([&] { return real(dir, path, flags, mode); });
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  static OpenAtFn real = Next<OpenAtFn>("openat64");
  if (!Watched(path)) return real(dir, path, flags, mode);
  return OpenWatched([&] { return real(dir, path, flags, mode); });
}

ssize_t read(int fd, void* buffer, size_t count) {
  static ReadFn real = Next<ReadFn>("read");
  if (fd < 0 || fd != watchedFd.load()) return real(fd, buffer, count);
  const bool armed = !(config.once && struck);
  const bool fail = armed && ((config.fault == Fault::ReadNth && readsDone + 1 == config.number) ||
                              (config.fault == Fault::ReadAt && bytesDone >= config.number));
  ++readsDone;
  if (fail) {
    struck = true;
    errno = config.error;
    return -1;
  }
  if (config.chunk > 0 && count > static_cast<size_t>(config.chunk)) count = static_cast<size_t>(config.chunk);
  const ssize_t n = real(fd, buffer, count);
  if (n > 0) bytesDone += n;
  return n;
}

ssize_t __read_chk(int fd, void* buffer, size_t count, size_t) { return read(fd, buffer, count); }

int close(int fd) {
  static CloseFn real = Next<CloseFn>("close");
  if (fd < 0 || fd != watchedFd.load()) return real(fd);
  watchedFd.store(-1);
  if (config.log) {
    if (FILE* f = fopen(config.log, "a")) {
      fprintf(f, "%lld %lld\n", bytesDone, readsDone);
      fclose(f);
    }
  }
  const int result = real(fd);
  if (config.fault == Fault::Close && !(config.once && struck)) {
    struck = true;
    errno = config.error;
    return -1;
  }
  return result;
}

}  // extern "C"
