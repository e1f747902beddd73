#!/usr/bin/env bash
# The example session. The driver core is not built yet, so there is nothing to run.
echo "ZelkorACPwr: the driver core is not built yet; there is no example session to run."
