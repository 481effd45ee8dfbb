/*
 * Holds the storage behind the displayed plane, zeroed at start and 64-byte aligned.
 */
#include "core/display_plane.h"

namespace tablife {

alignas(64) uint8_t DisplayPlane[PlaneBytes];

}  // namespace tablife
