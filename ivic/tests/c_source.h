/* The simulated source as a program of its own for the C test programs: started with an identity
 * and further arguments, its first output line is its port; it serves until its input, a pipe of
 * ours, closes (--until-input-ends). Its start, its port line and its end each have a time limit
 * (testsupport/child_process.h): a source that misses one is ended, and the step fails with the
 * source's command line in child.failure. */
#ifndef ZK_C_SOURCE_H
#define ZK_C_SOURCE_H
#include "testsupport/child_process.h"
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

/* A healthy source takes well under a second for each step, also on a loaded machine; the start and
 * the port line together stay below the test's ctest limit (120 s). */
#define ZK_SOURCE_STEP_MS 30000

typedef struct {
    Child child;
    HANDLE input;
    unsigned port;
} Source;

/* A start that failed after the source was running: its input closed, it ends by itself (or has been
 * ended); 0. */
static int LeaveSource(Source* source)
{
    CloseHandle(source->input);
    ChildClose(&source->child);
    return 0;
}

/* extra: further arguments, already quoted ("" for none). 1 when the source serves on source->port;
 * else 0, with source->child.failure saying why. */
static int StartSource(const char* program, const char* identity, const char* extra, Source* source)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite, handles[3];
    char command[512], line[64];
    wchar_t wide[512];
    DWORD got = 0, total = 0;
    ChildWatch watch;
    int inTime;
    ZeroMemory(source, sizeof *source);
    snprintf(command, sizeof command, "\"%s\" --until-input-ends --identity \"%s\" %s", program, identity, extra);
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0) || !CreatePipe(&outRead, &outWrite, &inherit, 0)) {
        snprintf(source->child.failure, sizeof source->child.failure, "%s: no pipes for it", command);
        return 0;
    }
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    handles[0] = inRead;
    handles[1] = outWrite;
    handles[2] = outWrite;
    MultiByteToWideChar(CP_ACP, 0, command, -1, wide, sizeof wide / sizeof wide[0]);
    if (!ChildStart(&source->child, wide, handles, ZK_SOURCE_STEP_MS)) {
        CloseHandle(inRead);
        CloseHandle(inWrite);
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return 0;
    }
    /* The source holds the only write end of its output now: the read below ends when the source does. */
    CloseHandle(inRead);
    CloseHandle(outWrite);
    source->input = inWrite;
    if (!ChildWatchStart(&source->child, ZK_SOURCE_STEP_MS, &watch)) {
        CloseHandle(outRead);
        return LeaveSource(source);
    }
    while (total < sizeof line - 1 && ReadFile(outRead, line + total, 1, &got, NULL) && got == 1) {
        if (line[total] == '\n') break;
        ++total;
    }
    line[total] = '\0';
    inTime = ChildWatchStop(&source->child, &watch, "wrote no port line");
    CloseHandle(outRead);
    if (!inTime) return LeaveSource(source);
    source->port = (unsigned)strtoul(line, NULL, 10);
    if (source->port != 0) return 1;
    snprintf(source->child.failure, sizeof source->child.failure, "%s: its first line \"%s\" is no port",
             source->child.command, line);
    return LeaveSource(source);
}

/* Closes the source's input; 1 when it then ended by itself in time, else 0 (it was ended), with
 * source->child.failure saying so. */
static int StopSource(Source* source)
{
    DWORD code = 0;
    int ended;
    CloseHandle(source->input);
    ended = ChildWait(&source->child, ZK_SOURCE_STEP_MS, &code);
    ChildClose(&source->child);
    return ended;
}

#endif
