#include "patterns/gzip.h"

#ifndef __EMSCRIPTEN__
#include <zlib.h>
#endif

#include <algorithm>
#include <climits>

#include "patterns/reader_support.h"

namespace tablife {

using namespace detail;

#ifdef __EMSCRIPTEN__
// The web build has no zlib: the page inflates a gzip-compressed file with the
// browser's own before the readers see it, and writes none.
bool Gzip(std::string_view, std::string*, std::string* error) {
  return Fail(error, "gzip compression is not in the web build");
}

bool Gunzip(std::string_view, const std::function<size_t(std::string_view head)>&, std::string* out, bool* tooLarge,
            std::string* error) {
  *tooLarge = false;
  out->clear();
  return Fail(error, "gzip-compressed data within gzip-compressed data is not read in the web build");
}
#else
namespace {

struct Inflater {
  z_stream stream{};
  bool open = false;
  ~Inflater() {
    if (open) inflateEnd(&stream);
  }
};

struct Deflater {
  z_stream stream{};
  bool open = false;
  ~Deflater() {
    if (open) deflateEnd(&stream);
  }
};

}  // namespace

bool Gzip(std::string_view data, std::string* out, std::string* error) {
  Deflater deflater;
  z_stream& z = deflater.stream;
  // 16 + 15: a gzip header and trailer, the largest window.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return Fail(error, "cannot start zlib");
  }
  deflater.open = true;
  // A pattern's text is far below zlib's unsigned int.
  if (data.size() > UINT_MAX) return Fail(error, "too much data to compress");
  std::string compressed(deflateBound(&z, uLong(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(compressed.data());
  z.avail_out = uInt(compressed.size());
  const int status = deflate(&z, Z_FINISH);
  if (status != Z_STREAM_END) {
    return Fail(error, std::string("gzip compression failed: ") + (z.msg ? z.msg : "zlib error " + std::to_string(status)));
  }
  compressed.resize(z.total_out);
  *out = std::move(compressed);
  return true;
}

bool Gunzip(std::string_view compressed, const std::function<size_t(std::string_view head)>& limitFor,
            std::string* out, bool* tooLarge, std::string* error) {
  *tooLarge = false;
  out->clear();
  Inflater inflater;
  // 16 + 15: a gzip header and trailer around deflate data of any window.
  if (inflateInit2(&inflater.stream, 16 + MAX_WBITS) != Z_OK) return Fail(error, "cannot start zlib");
  inflater.open = true;
  z_stream& z = inflater.stream;
  // zlib counts in unsigned int; a pattern file's limit is far below.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(std::min<size_t>(compressed.size(), UINT_MAX));
  constexpr size_t Step = 64 * 1024;
  size_t limit = 0;
  bool limitKnown = false;
  const auto checkLimit = [&](bool ended) {
    if (!limitKnown && (out->size() >= GunzipHeadBytes || ended)) {
      limit = limitFor(std::string_view(*out).substr(0, GunzipHeadBytes));
      limitKnown = true;
    }
    return !limitKnown || out->size() <= limit;
  };
  while (true) {
    const size_t have = out->size();
    // The head first, to know the limit; then never more than one byte
    // past it.
    const size_t want = limitKnown ? std::min(Step, limit + 1 - std::min(limit + 1, have))
                                   : GunzipHeadBytes - std::min(GunzipHeadBytes, have);
    out->resize(have + std::max<size_t>(want, 1));
    z.next_out = reinterpret_cast<Bytef*>(out->data() + have);
    z.avail_out = static_cast<uInt>(out->size() - have);
    const int status = inflate(&z, Z_NO_FLUSH);
    out->resize(out->size() - z.avail_out);
    const bool ended = status == Z_STREAM_END;
    if (status != Z_OK && !ended) {
      // With room to write, no progress means the input ran out.
      if (status == Z_BUF_ERROR) {
        return Fail(error, "the gzip data ends early, after " + std::to_string(out->size()) + " bytes decompressed");
      }
      return Fail(error, std::string("corrupt gzip data: ") + (z.msg ? z.msg : "zlib error " + std::to_string(status)));
    }
    if (!checkLimit(ended && z.avail_in == 0)) {
      *tooLarge = true;
      return Fail(error, "it decompresses to more than " + std::to_string(limit) + " bytes");
    }
    if (!ended) continue;
    if (z.avail_in == 0) break;
    // Members may follow one another; anything else may not.
    const std::string_view rest(reinterpret_cast<const char*>(z.next_in), z.avail_in);
    if (!HasGzipMagic(rest)) {
      return Fail(error, AtByte(compressed.size() - rest.size()) + "data after the end of the gzip stream");
    }
    if (inflateReset(&z) != Z_OK) return Fail(error, "cannot restart zlib");
  }
  if (!checkLimit(true)) {
    *tooLarge = true;
    return Fail(error, "it decompresses to more than " + std::to_string(limit) + " bytes");
  }
  return true;
}
#endif

bool HasGzipMagic(std::string_view bytes) {
  return bytes.size() >= 2 && uint8_t(bytes[0]) == 0x1F && uint8_t(bytes[1]) == 0x8B;
}

}  // namespace tablife
