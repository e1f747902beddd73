/* The simulated source as a program of its own for the C test programs: started with an identity
 * and further arguments, its first output line is its port; it serves until its input, a pipe of
 * ours, closes (--until-input-ends). */
#ifndef ZK_C_SOURCE_H
#define ZK_C_SOURCE_H
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

typedef struct {
    PROCESS_INFORMATION process;
    HANDLE input;
    unsigned port;
} Source;

/* extra: further arguments, already quoted ("" for none). */
static int StartSource(const char* program, const char* identity, const char* extra, Source* source)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite;
    STARTUPINFOA startup;
    char command[512], line[64];
    DWORD got = 0, total = 0;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0) || !CreatePipe(&outRead, &outWrite, &inherit, 0)) return 0;
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = outWrite;
    snprintf(command, sizeof command, "\"%s\" --until-input-ends --identity \"%s\" %s", program, identity, extra);
    if (!CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &source->process)) return 0;
    CloseHandle(inRead);
    CloseHandle(outWrite);
    source->input = inWrite;
    while (total < sizeof line - 1 && ReadFile(outRead, line + total, 1, &got, NULL) && got == 1) {
        if (line[total] == '\n') break;
        ++total;
    }
    line[total] = '\0';
    CloseHandle(outRead);
    source->port = (unsigned)strtoul(line, NULL, 10);
    return source->port != 0;
}

static void StopSource(Source* source)
{
    CloseHandle(source->input);
    WaitForSingleObject(source->process.hProcess, 30000);
    CloseHandle(source->process.hProcess);
    CloseHandle(source->process.hThread);
}

#endif
