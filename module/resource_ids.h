// Resource ids of the library. The registry scripts' ids are published with the object map.
#pragma once
#define IDR_APPID 101
#define IDR_DRIVER_CLASS 102
#define IDR_PHASE_CLASS 103
