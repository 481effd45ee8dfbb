// The recordings that are drawn (record/) as a module of the kit: plots
// (Cairo) and GIF animations (giflib).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "module.h"
#include "series/population_series.h"

namespace tablife::kit {

// An animation being recorded, as record/'s GifRecorder records it.
class Animation {
 public:
  virtual ~Animation() = default;
  // The plane: offset 0 of rows 0 to 479.
  virtual bool AddFrame(const uint8_t* plane, std::string* error) = 0;
  // The whole file; no more frames after it.
  virtual bool Finish(std::string* file, std::string* error) = 0;
  // After Finish, what the user is told about the frames.
  virtual const std::string& Note() const = 0;
};

struct RecordModule {
  ModuleStamp stamp;
  bool (*encodePlot)(const PlotSeries& series, PlotFormat format, std::string* out, std::string* error,
                     const PlotLook& look);
  std::unique_ptr<Animation> (*newAnimation)(int scale, const GifCrop& crop);
};

inline const RecordModule* LoadRecordModule(std::string* error) {
  return static_cast<const RecordModule*>(LoadModule("tablife-kit-record.so", "tablife_kit_record_module", error));
}

}  // namespace tablife::kit
