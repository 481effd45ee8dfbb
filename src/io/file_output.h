// Output files written so that what was there stays what it was: a file is
// replaced whole or not at all, a link stays a link, a device stays a device.
#pragma once

#include <string>
#include <string_view>

namespace tablife {

// Writes `data` to the file `path` names; "-", or the file standard output
// is open on (/dev/stdout, say), is standard output, written as it is open:
//  - a new name, or a regular file with one name: to a temporary file beside
//    it, renamed into place, so that a reader, a failure or a signal half-way
//    never leaves a partial file; an old file's mode (and owner and group,
//    where the process may set them) carry over;
//  - a symbolic link (or a chain of them): its final target is replaced so,
//    and the link stays;
//  - a regular file with more names (hard links): rewritten in place, so that
//    every name sees the new content;
//  - a character or block device, a FIFO, a socket: written straight through.
// False when the data could not be written, with `error` naming the file and
// the reason; a replaced file is then as it was, with no temporary file left.
bool WriteOutput(const std::string& path, std::string_view data, std::string* error);

// Whether writing `path` writes standard output: "-", or the file, pipe,
// terminal, socket or device that standard output is open on.
bool IsStandardOutput(const std::string& path);

// Writes all of `data` to standard output; false, with `error`, when it
// cannot (closed, full, a size limit, ...).
bool WriteStdout(std::string_view data, std::string* error);

}  // namespace tablife
