// The avionics test suites of the simulated source: the DO-160, MIL-STD-704 and MS704 settings and
// test steps, installed by every SimSource.
#pragma once

namespace zk::sim {

class SimSource;

// Settings are checked against the instrument's words (or as numbers, or taken as free text),
// stored under their short header ("DO160:STAN", so tests can set a reply variant with SetSetting)
// and answered from the store, or with their power-on value. A test step is a command without
// parameters; each is accepted and recorded in the transcript. "MS704:STAT?" answers the stored
// status, "IDLE" when none is stored.
void InstallAvionicsRows(SimSource& source);

} // namespace zk::sim
