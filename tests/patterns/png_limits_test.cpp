// The PNG reader against chunks that claim more than the file holds and
// ancillary chunks it has no use for (text, compressed text, unknown ones,
// a colour profile that claims gigabytes): the first are refused before
// libpng sets memory aside for them, the others are skipped unread and the
// cells are those of the same picture without them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "patterns/png.h"

namespace tablife {
namespace {

std::string BigEndian(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A chunk with its CRC; `claimed` is the length its head gives when it is
// not the data's own.
std::string Chunk(const std::string& type, const std::string& data, int64_t claimed = -1) {
  const std::string body = type + data;
  const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
  return BigEndian(claimed < 0 ? uint32_t(data.size()) : uint32_t(claimed)) + body + BigEndian(crc);
}

std::string Deflate(const std::string& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                      uLong(data.size()), 9),
            Z_OK);
  out.resize(size);
  return out;
}

const std::string Signature("\x89PNG\r\n\x1a\n", 8);

// A 3 x 3 glider, 1-bit grey (0 is black, so live); `before` stands between
// the header and the image data, `after` behind the image data.
std::string Glider(const std::string& before = "", const std::string& after = "") {
  const std::string header = BigEndian(3) + BigEndian(3) + std::string("\x01\x00\x00\x00\x00", 5);
  // Filter byte 0, then the row: .O. ..O OOO
  const std::string rows("\x00\xA0\x00\xC0\x00\x00", 6);
  return Signature + Chunk("IHDR", header) + before + Chunk("IDAT", Deflate(rows)) + after + Chunk("IEND", "");
}

const std::vector<uint8_t> GliderCells = {0, 1, 0, 0, 0, 1, 1, 1, 1};

TEST(PngLimits, AChunkLongerThanTheFileIsRefusedAtOnce) {
  const std::string text = "Comment" + std::string(1, '\0') + std::string(100, 'x');
  const struct {
    const char* what;
    std::string file;
    std::string message;
  } cases[] = {
      {"tEXt claiming 0x7ffffff0", Glider(Chunk("tEXt", text, 0x7ffffff0)),
       "byte 33: the tEXt chunk claims 2147483632 bytes"},
      {"zTXt claiming 0x7ffffff0", Glider(Chunk("zTXt", "Comment" + std::string(2, '\0') + Deflate(text), 0x7ffffff0)),
       "byte 33: the zTXt chunk claims 2147483632 bytes"},
      {"an unknown chunk claiming 0xffffffff", Glider(Chunk("prVt", text, 0xffffffff)),
       "the prVt chunk claims 4294967295 bytes"},
      {"a chunk of no letters", Glider(Chunk(std::string("\x01\x02\x03\x04", 4), text, 0x10000)),
       "byte 33: the chunk claims 65536 bytes"},
  };
  for (const auto& c : cases) {
    CellImage image;
    std::string error;
    EXPECT_FALSE(ParsePng(c.file, &image, &error)) << c.what;
    EXPECT_EQ(error.rfind("not a PNG this tool reads: ", 0), 0u) << c.what << ": " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }

  // libpng would skip a text chunk before the header unseen.
  {
    CellImage image;
    std::string error;
    const std::string glider = Glider();
    const std::string early = Signature + Chunk("tIME", std::string(7, '\1')) + glider.substr(Signature.size());
    EXPECT_FALSE(ParsePng(early, &image, &error));
    EXPECT_NE(error.find("byte 8: the tIME chunk comes before the header (IHDR)"), std::string::npos) << error;
  }

  // Its data fits but its CRC does not: the file is the header, the chunk and
  // three bytes of the CRC.
  std::string cut = Signature + Chunk("IHDR", std::string(13, '\0')) + Chunk("tEXt", text);
  cut.resize(cut.size() - 1);
  CellImage image;
  std::string error;
  EXPECT_FALSE(ParsePng(cut, &image, &error));
  EXPECT_NE(error.find("the tEXt chunk claims 108 bytes, which with its CRC is more than the 111 bytes left"),
            std::string::npos)
      << error;
}

TEST(PngLimits, ChunksThePixelsDoNotNeedAreSkippedUnread) {
  // 64 MiB of zeros compressed (about 64 KB): skipped, never inflated.
  const std::string bomb = "Comment" + std::string(2, '\0') + Deflate(std::string(64 << 20, '\0'));
  // A colour profile whose own header claims 2 GiB.
  std::string profile(132, '\0');
  profile.replace(0, 4, BigEndian(0x7fffffff));
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"plain", Glider()},
      {"a large tEXt", Glider(Chunk("tEXt", "Comment" + std::string(1, '\0') + std::string(200000, 'x')))},
      {"a zTXt bomb", Glider(Chunk("zTXt", bomb))},
      {"an iTXt bomb", Glider(Chunk("iTXt", "Comment" + std::string(1, '\0') + "\x01" + std::string(1, '\0') +
                                                std::string(2, '\0') + bomb.substr(9)))},
      {"an iCCP claiming 2 GiB", Glider(Chunk("iCCP", "icc" + std::string(2, '\0') + Deflate(profile)))},
      {"an unknown ancillary chunk", Glider(Chunk("prVt", std::string(5000, 'p')))},
      // What follows the image data is never read, as before.
      {"a chunk behind the image data claiming 0x7ffffff0", Glider("", Chunk("tEXt", "x", 0x7ffffff0))},
  };
  for (const auto& c : cases) {
    CellImage image;
    std::string error;
    ASSERT_TRUE(ParsePng(c.file, &image, &error)) << c.what << ": " << error;
    EXPECT_EQ(image.width, 3) << c.what;
    EXPECT_EQ(image.height, 3) << c.what;
    EXPECT_EQ(image.cells, GliderCells) << c.what;
  }
}

}  // namespace
}  // namespace tablife
