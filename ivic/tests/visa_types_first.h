/* Stands in for a VISA type header (visatype.h) that a client includes before the driver's header: its
 * guard, and the types as VISA gives them, among them a resource name that is a writable string and
 * Boolean constants spelled otherwise than ours. Were the driver's header to define its own types after
 * it, ViRsrc and VI_TRUE would clash. */
#ifndef __VISATYPE_HEADER__
#define __VISATYPE_HEADER__

#define _VI_FUNC __stdcall

typedef unsigned long ViUInt32;
typedef signed long ViInt32;
typedef unsigned short ViUInt16;
typedef signed short ViInt16;
typedef unsigned char ViUInt8;
typedef signed char ViInt8;
typedef unsigned long long ViUInt64;
typedef signed long long ViInt64;
typedef unsigned char ViByte;
typedef char ViChar;
typedef ViUInt16 ViBoolean;
typedef float ViReal32;
typedef double ViReal64;
typedef void* ViAddr;
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;
typedef ViInt32 ViStatus;
typedef ViUInt32 ViObject;
typedef ViObject ViSession;
typedef ViUInt32 ViAttr;

#define VI_NULL (0)
#define VI_TRUE (1)
#define VI_FALSE (0)
#define VI_SUCCESS (0L)

#endif
