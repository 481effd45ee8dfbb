// The viewer (view/) as a module of the kit: its window and the world it
// loads.
#pragma once

#include <span>
#include <string>

#include "module.h"
#include "view/generation_loop.h"
#include "view/viewer.h"

namespace tablife::kit {

struct ViewModule {
  ModuleStamp stamp;
  bool (*loadStartWorld)(const WorldSource& source, StartWorld* start, std::string* seedNote, LoadFailure* failure,
                         std::string* error);
  std::span<const ViewerAction> (*actions)();
  ViewEnd (*run)(const StartWorld& start, const ViewerOptions& options, RunResult* result, Frame* shown,
                 std::string* reason);
};

inline const ViewModule* LoadViewModule(std::string* error) {
  return static_cast<const ViewModule*>(LoadModule("tablife-kit-view.so", "tablife_kit_view_module", error));
}

}  // namespace tablife::kit
