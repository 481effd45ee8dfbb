// The viewer as a module of the kit: the only symbol it shows is its table.
#include "modules/view.h"

extern "C" __attribute__((visibility("default"))) const tablife::kit::ViewModule tablife_kit_view_module{
    {tablife::kit::ModuleInterface, TABLIFE_VERSION}, tablife::LoadStartWorld, tablife::ViewerActions,
    tablife::RunViewer};
