// The precompiled header of the tests of the member folders, the driver core and the driver classes:
// the test programs' one and the member frame (see pch_members.h).
#include "pch_test.h"
#include "core/frame.h"
