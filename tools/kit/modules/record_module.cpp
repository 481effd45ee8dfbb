// Plots and GIF animations as a module of the kit: the only symbol it shows
// is its table.
#include "modules/record.h"
#include "record/recorders.h"

namespace tablife::kit {
namespace {

class GifAnimation final : public Animation {
 public:
  GifAnimation(int scale, const GifCrop& crop) : recorder_(scale, crop) {}
  bool AddFrame(const uint8_t* plane, std::string* error) override { return recorder_.AddFrame(plane, error); }
  bool Finish(std::string* file, std::string* error) override { return recorder_.Finish(file, error); }
  const std::string& Note() const override { return recorder_.Note(); }

 private:
  GifRecorder recorder_;
};

std::unique_ptr<Animation> NewAnimation(int scale, const GifCrop& crop) {
  return std::make_unique<GifAnimation>(scale, crop);
}

}  // namespace
}  // namespace tablife::kit

extern "C" __attribute__((visibility("default"))) const tablife::kit::RecordModule tablife_kit_record_module{
    {tablife::kit::ModuleInterface, TABLIFE_VERSION}, tablife::EncodePlot, tablife::kit::NewAnimation};
