#include "io/io_check.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tablife {

uint16_t pendingIoError = 0;

namespace {

void DefaultStop(int number, ErrorPlace place) {
  std::fputs(FormatRuntimeError(number, place).c_str(), stdout);
  std::fflush(stdout);
  std::exit(number & 0xFF);
}

ErrorStopHandler stopHandler = DefaultStop;

}  // namespace

void SetErrorStopHandler(ErrorStopHandler handler) { stopHandler = handler ? handler : DefaultStop; }

void ErrorStop(int number, ErrorPlace place) {
  stopHandler(number, place);
  std::abort();  // a handler that returns breaks the contract
}

void CheckIo(ErrorPlace place) {
  if (pendingIoError == 0) return;
  // The stop takes the error with it, so that a host whose stop does not end
  // the process (the tests) starts its next load clean.
  const int number = pendingIoError;
  pendingIoError = 0;
  ErrorStop(number, place);
}

bool CheckIoInto(ErrorPlace place, IoFailure* failure) {
  if (pendingIoError == 0) return true;
  failure->number = pendingIoError;
  failure->place = place;
  pendingIoError = 0;
  return false;
}

std::string FormatRuntimeError(int number, ErrorPlace place) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", number, place.segment, place.offset);
  return text;
}

uint16_t ErrorNumberFromErrno(int err) {
  switch (err) {
    case ENOENT: return ErrorFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return ErrorPathNotFound;
    case EMFILE: case ENFILE: return ErrorTooManyOpenFiles;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: return ErrorAccessDenied;
    case EBADF: return ErrorInvalidHandle;
    case ENOMEM: return ErrorOutOfMemory;
    case ENXIO: case ENODEV: case ENOMEDIUM: return ErrorDeviceNotReady;
    default: return ErrorDeviceFailure;  // EIO and whatever else fails
  }
}

}  // namespace tablife
