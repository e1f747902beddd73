/* The session functions of the IVI C Shared Components that the driver's C layer imports: handles,
 * a per-session lock, a data pointer and a last-error record. IviCShared.dll, built here, stands in
 * for the shared components where they are not installed; its functions have their names and
 * signatures. */
#ifndef ZK_IVICSHARED_H
#define ZK_IVICSHARED_H
#include "ivicshared/vi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A handle that names no session (0 included). */
#define IVICSHARED_ERROR_INVALID_SESSION_HANDLE ((ViStatus)0xBFFA1190)

ViStatus _VI_FUNC IviSession_New(ViSession* Vi);
ViStatus _VI_FUNC IviSession_Dispose(ViSession Vi);
ViStatus _VI_FUNC IviSession_SetDataPtr(ViSession Vi, ViAddr DataPtr);
ViStatus _VI_FUNC IviSession_GetDataPtr(ViSession Vi, ViAddr* DataPtr);
ViStatus _VI_FUNC IviSession_Lock(ViSession Vi, ViBoolean* CallerHasLock);
ViStatus _VI_FUNC IviSession_Unlock(ViSession Vi, ViBoolean* CallerHasLock);
ViStatus _VI_FUNC IviSession_SetError(ViSession Vi, ViStatus ErrorCode, ViConstString ErrorDescription);
ViStatus _VI_FUNC IviSession_GetError(ViSession Vi, ViInt32 BufferSize, ViStatus* ErrorCode,
                                      ViChar ErrorDescription[]);
ViStatus _VI_FUNC IviSession_ClearError(ViSession Vi);

#ifdef __cplusplus
}
#endif
#endif
