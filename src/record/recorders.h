// What a headless run records besides its last world and the population
// series (series/): a plot of the series (PNG or SVG, drawn with Cairo) and an
// animation of the world (GIF, with giflib).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cell_box.h"
#include "series/population_series.h"

namespace tablife {

// Population over generations: axes with ticks and labels, the series as a
// line, the title over them (an SVG's <title> too, for readers of the text).
bool EncodePlot(const PlotSeries& series, PlotFormat format, std::string* out, std::string* error,
                const PlotLook& look = {});

// An animation of the world rows 1 to 478, live cells white on black as the
// window shows them, `scale` pixels a cell, one frame per AddFrame, played at
// 25 frames a second in a loop. Frames are compressed as they come: into the
// GIF, or while the box of the live cells is still growing (GifCrop::live)
// deflated, each to about what it takes in the GIF, and put in it at the end.
class GifRecorder {
 public:
  explicit GifRecorder(int scale, GifCrop crop = {});
  ~GifRecorder();
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // The plane: offset 0 of rows 0 to 479.
  bool AddFrame(const uint8_t* plane, std::string* error);
  // The whole file; no more frames after it.
  bool Finish(std::string* gif, std::string* error);
  int Frames() const { return frames_; }
  // After Finish, what the user is told: frames with no live cell to crop to
  // show the one cell at the top left of the world.
  const std::string& Note() const { return note_; }

 private:
  struct Encoder;
  bool PutFrame(const uint8_t* plane, const CellBox& box, std::string* error);

  std::unique_ptr<Encoder> encoder_;
  int scale_;
  GifCrop crop_;
  CellBox live_;                          // the live cells of every frame so far
  std::vector<std::string> heldFrames_;  // deflated planes, until the box is known
  int frames_ = 0;
  std::string note_;
};

}  // namespace tablife
