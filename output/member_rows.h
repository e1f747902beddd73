// What the output interfaces' rows share. Every property of these interfaces is a simulated query
// (the cache entry under its full name, else the row's default, while simulating; the query and the
// reply read with the row's format otherwise) and a simulated setter (stored while simulating; the
// template formatted with the value and sent otherwise), each with a shared default hook.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr.h"

namespace zk::rows {

// A row's simulated default (defined with the frame): a double, or a 32-bit word (enumerations,
// VARIANT_BOOL).
using zk::Real;
using zk::Word;

} // namespace zk::rows
