// The instrument functions of the C interface: their bodies are generated from ivic/c_api.table, one
// call of the generic road (ivic/functions.h) each.
#include "c_api/ZelkorACPwr.h"  // the generated C header: these definitions must match it
#include "ivic/functions.h"
#include "ZelkorACPwr.h"  // the adapters call members of every interface

using namespace zk::ivic;

extern "C" {
#include "c_api/function_adapters.inc"
}
