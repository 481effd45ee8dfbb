// The kit's gzip reader (zlib): any bytes are decompressed or refused with a
// message, never to more than one byte past the limit; and the input itself,
// compressed here, comes back whole.
#include <zlib.h>

#include <string>

#include "patterns/gzip.h"
#include "fuzz_support.h"

namespace {

constexpr size_t Limit = 1 << 20;

std::string Compress(std::string_view data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tablife;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The limit depends on the head, as a format's does.
  const auto limitFor = [](std::string_view head) { return head.empty() ? Limit : Limit / (1 + uint8_t(head[0]) % 4); };
  std::string out, error;
  bool tooLarge = false;
  const bool ok = tablife::Gunzip(bytes, limitFor, &out, &tooLarge, &error);
  FUZZ_CHECK(ok || !error.empty(), "refused without a message");
  FUZZ_CHECK(!ok || !tooLarge, "accepted and too large");
  FUZZ_CHECK(out.size() <= Limit + 1, "%zu bytes decompressed past the limit", out.size());
  if (ok) FUZZ_CHECK(out.size() <= limitFor(out.substr(0, tablife::GunzipHeadBytes)), "accepted past its limit");

  const bool back = tablife::Gunzip(Compress(bytes), limitFor, &out, &tooLarge, &error);
  if (size <= limitFor(bytes.substr(0, tablife::GunzipHeadBytes))) {
    FUZZ_CHECK(back && out == bytes, "compressed here, it does not come back: %s", error.c_str());
  } else {
    FUZZ_CHECK(!back && tooLarge, "compressed here, %zu bytes past the limit accepted", size);
  }
  return 0;
}
