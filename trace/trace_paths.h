// Where the trace file and its stylesheet live: the file named by the driver setup or after the
// driver and the start time, and the stylesheet in the company folder under the IVI standard root.
// All paths are 8-bit in the thread's ANSI code page and at most MAX_PATH characters, as the file
// functions that take them require.
#pragma once
#include "base/cstr.h"
#include <windows.h>

namespace zk {

// HKLM "SOFTWARE\IVI" value "IviStandardRootDir", a REG_SZ or REG_EXPAND_SZ (taken unexpanded) of at
// most MAX_PATH bytes; empty otherwise.
CStrA GetIviStandardRootDir();
// One value of a file's version resource ("\StringFileInfo\<lang><codepage>\<key>" of the first
// translation); empty when the file has none.
CStrA GetFileVersionString(const char* file, const char* key);
CStrA GetFileCompanyName(const char* file);
// The company name of the module that holds this code (the driver DLL, or a test program).
CStrA GetModuleCompanyName();
CStrA GetCurrentFolder();

// folder and name joined (PathCombineA); empty when the result would not fit MAX_PATH.
CStrA CombinePath(const CStrA& folder, const CStrA& name);

// TraceName: ".xml" appended unless it ends so (any case), a relative name put in the current folder.
CStrA ResolveTraceFileName(const CStrA& traceName);
// <current folder>\<identifier>_YYYY-MM-DD_hh-mm-ss.xml for the given local time.
CStrA MakeDefaultTraceFileName(const CStrA& identifier, const SYSTEMTIME& localTime);

// <root>\Components\<company>, or <root>\Components\Brelvane Labs when that folder does not exist.
CStrA GetStylesheetFolder();
// name with ".xslt" added when it has no extension, in the stylesheet folder.
CStrA ResolveStylesheetPath(const CStrA& name);
// TraceTransform: empty gives the default stylesheet, a bare file name is looked up in the
// stylesheet folder, a path with a folder part (relative or absolute) is used as it is.
CStrA ResolveTraceTransform(const CStrA& transform);

} // namespace zk
