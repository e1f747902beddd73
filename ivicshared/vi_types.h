/* The VISA and IVI-C base types as this project defines them: no vendor header exists on the build
 * machines, and the sizes are those every IVI-C client on 64-bit Windows expects (32-bit integers
 * and statuses, 16-bit Booleans, 8-bit text). One copy: the public C header of the driver is
 * generated with this file pasted in, so both sides see the same definitions (there inside a guard
 * that leaves the types to a VISA type header included before it). */
#ifndef ZK_VI_TYPES_H
#define ZK_VI_TYPES_H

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
typedef unsigned short ViBoolean;
typedef float ViReal32;
typedef double ViReal64;
typedef void* ViAddr;
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViConstString ViRsrc;  /* the driver only reads a resource name: a string literal passes as is */
typedef ViInt32 ViStatus;
typedef ViUInt32 ViSession;
typedef ViUInt32 ViAttr;

#define VI_NULL 0
#define VI_TRUE ((ViBoolean)1)
#define VI_FALSE ((ViBoolean)0)
#define VI_SUCCESS ((ViStatus)0)

/* The calling convention of exported IVI-C functions (one convention on x64; __stdcall elsewhere). */
#ifndef _VI_FUNC
#define _VI_FUNC __stdcall
#endif

#endif
