// String resource ids of the measurement layer (measure/measurement_strings.rc): the arrays that
// IZelkorACPwrMeasurementArray's Fetch (101) and Measure (102) answer while simulating.
#pragma once
#define IDS_SIMULATED_FETCH_ARRAY 101
#define IDS_SIMULATED_MEASURE_ARRAY 102
