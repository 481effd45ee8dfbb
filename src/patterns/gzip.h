// gzip-compressed pattern files (zlib): any format the kit reads, compressed
// whole, as Golly writes .rle.gz and .mc.gz; and the kit's own text formats
// compressed on the way out.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tablife {

// The file begins with gzip's magic bytes, 1F 8B.
bool HasGzipMagic(std::string_view bytes);

// The first bytes of the decompressed data handed to Gunzip's `limitFor`.
inline constexpr size_t GunzipHeadBytes = 16;

// Decompresses `compressed` (one gzip member or several one after another)
// into *out. Once the first GunzipHeadBytes are out (or all of them, when
// fewer), `limitFor` is asked for the most bytes the data may have; more than
// that stops the decompression at once, without inflating the rest, and
// fails with *tooLarge set. Fails with zlib's reason for corrupt data, for
// data that ends inside a member and for anything after the last member but
// another one.
bool Gunzip(std::string_view compressed, const std::function<size_t(std::string_view head)>& limitFor,
            std::string* out, bool* tooLarge, std::string* error);

// `data` as one gzip member, deflated at the best compression, with no name
// and no time in its header (the same data gives the same bytes). Fails with
// zlib's reason.
bool Gzip(std::string_view data, std::string* out, std::string* error);

}  // namespace tablife
