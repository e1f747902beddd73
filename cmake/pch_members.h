// The precompiled header of the member folders and the driver classes (module/): the layers' one and
// the member frame (core/frame.h, with the driver core, the format engine's front end and the method
// trace under it), which nearly every unit there parses. No header of the type library is in it, so
// an edit of an interface leaves it alone; an edit of a header under the frame rebuilds it once,
// before the units, which include the frame anyway.
#include "pch_lib.h"
#include "core/frame.h"
