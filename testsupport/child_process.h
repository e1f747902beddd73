/* A test program's own child processes (regsvr32, a simulated source), each step under a time limit:
 * a child that does not start, answer or end in time is ended, and the step fails with a line that
 * names the command and the time waited, instead of holding the test until ctest's limit kills it
 * with nothing said. For the C test programs as for the C++ ones.
 *
 * Under wine, CreateProcess returns only once the new process has come up far enough to tell the
 * wine server (its server connection, the shared user data page that wine 8 sometimes fails to map
 * under load, ntdll): it waits for that without a limit, and a child stuck on the way holds its caller
 * inside CreateProcess with no handle to end it. So the start runs on a thread of its own; a child
 * still starting at the limit is looked for among this process's children that were not there before
 * the start, and ended. */
#ifndef ZK_TESTSUPPORT_CHILD_PROCESS_H
#define ZK_TESTSUPPORT_CHILD_PROCESS_H
#include <windows.h>
#include <tlhelp32.h>
#include <stdio.h>
#include <wchar.h>

/* How long an ended child, or a start thread whose child was ended, may take to go. */
#define ZK_CHILD_END_MS 10000
#define ZK_CHILD_MAX_KNOWN 64

typedef struct {
    PROCESS_INFORMATION info;
    char command[400];  /* for messages */
    char failure[600];  /* what went wrong, for the test's message; empty while all went well */
} Child;

typedef struct {
    wchar_t line[1024];
    STARTUPINFOW startup;
    BOOL inherit;
    PROCESS_INFORMATION info;
    BOOL started;
    DWORD error;
} ChildStartJob;

static inline DWORD WINAPI ChildStartThread(void* context)
{
    ChildStartJob* job = (ChildStartJob*)context;
    job->started = CreateProcessW(NULL, job->line, NULL, NULL, job->inherit, 0, NULL, NULL, &job->startup, &job->info);
    if (!job->started) job->error = GetLastError();
    return 0;
}

/* This process's children now; at most max of them. */
static inline int ChildrenNow(DWORD* pids, int max)
{
    int count = 0;
    PROCESSENTRY32W entry;
    BOOL more;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    entry.dwSize = sizeof entry;
    for (more = Process32FirstW(snapshot, &entry); more && count < max; more = Process32NextW(snapshot, &entry))
        if (entry.th32ParentProcessID == GetCurrentProcessId()) pids[count++] = entry.th32ProcessID;
    CloseHandle(snapshot);
    return count;
}

/* Ends the children that are not among the known ones; how many it ended. */
static inline int EndNewChildren(const DWORD* known, int knownCount)
{
    DWORD now[ZK_CHILD_MAX_KNOWN];
    const int count = ChildrenNow(now, ZK_CHILD_MAX_KNOWN);
    int ended = 0, i, j;
    for (i = 0; i < count; ++i) {
        HANDLE process;
        for (j = 0; j < knownCount && known[j] != now[i]; ++j) {}
        if (j < knownCount) continue;
        process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, now[i]);
        if (!process) continue;
        if (TerminateProcess(process, ERROR_TIMEOUT)) ++ended;
        WaitForSingleObject(process, ZK_CHILD_END_MS);
        CloseHandle(process);
    }
    return ended;
}

/* Starts the command line. stdHandles: NULL for this process's own input and output, or the input,
 * output and error handles to give the child (made inheritable by the caller). 1 when it started
 * within limitMs; else 0, with child->failure saying why. */
static inline int ChildStart(Child* child, const wchar_t* command, const HANDLE* stdHandles, DWORD limitMs)
{
    DWORD known[ZK_CHILD_MAX_KNOWN];
    const int knownCount = ChildrenNow(known, ZK_CHILD_MAX_KNOWN);
    ChildStartJob* job;
    HANDLE thread;
    DWORD waited;
    ZeroMemory(child, sizeof *child);
    WideCharToMultiByte(CP_ACP, 0, command, -1, child->command, sizeof child->command - 1, NULL, NULL);
    if (wcslen(command) >= sizeof job->line / sizeof job->line[0]) {
        snprintf(child->failure, sizeof child->failure, "%s: command line too long", child->command);
        return 0;
    }
    /* On the heap: a start thread that never returns keeps using it after this function gave up. */
    job = (ChildStartJob*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof *job);
    if (!job) {
        snprintf(child->failure, sizeof child->failure, "%s: no memory to start it", child->command);
        return 0;
    }
    wcscpy(job->line, command);
    job->startup.cb = sizeof job->startup;
    if (stdHandles) {
        job->startup.dwFlags = STARTF_USESTDHANDLES;
        job->startup.hStdInput = stdHandles[0];
        job->startup.hStdOutput = stdHandles[1];
        job->startup.hStdError = stdHandles[2];
        job->inherit = TRUE;
    }
    thread = CreateThread(NULL, 0, ChildStartThread, job, 0, NULL);
    if (!thread) {
        snprintf(child->failure, sizeof child->failure, "%s: no thread to start it (error %lu)", child->command,
                 (unsigned long)GetLastError());
        HeapFree(GetProcessHeap(), 0, job);
        return 0;
    }
    waited = WaitForSingleObject(thread, limitMs);
    if (waited != WAIT_OBJECT_0) {
        /* Once ended, the child lets CreateProcess return; a child not yet listed among this process's
         * children may come up meanwhile, and is ended then. A start that still does not return leaves
         * its thread and its job behind. */
        int ended = EndNewChildren(known, knownCount);
        const int returned = WaitForSingleObject(thread, ZK_CHILD_END_MS) == WAIT_OBJECT_0;
        if (returned && job->started) {
            ended |= TerminateProcess(job->info.hProcess, ERROR_TIMEOUT);
            WaitForSingleObject(job->info.hProcess, ZK_CHILD_END_MS);
            CloseHandle(job->info.hThread);
            CloseHandle(job->info.hProcess);
        }
        snprintf(child->failure, sizeof child->failure, "%s: did not start within %lu s (%s)", child->command,
                 (unsigned long)(limitMs / 1000), ended ? "ended it" : "found no process of it to end");
        CloseHandle(thread);
        if (returned) HeapFree(GetProcessHeap(), 0, job);
        return 0;
    }
    CloseHandle(thread);
    if (!job->started) {
        snprintf(child->failure, sizeof child->failure, "%s: could not be started (error %lu)", child->command,
                 (unsigned long)job->error);
        HeapFree(GetProcessHeap(), 0, job);
        return 0;
    }
    child->info = job->info;
    HeapFree(GetProcessHeap(), 0, job);
    return 1;
}

/* Ends the child now, and waits for it to go; what was waited for goes in the failure line. */
static inline void ChildEnd(Child* child, const char* waitedFor, DWORD limitMs)
{
    TerminateProcess(child->info.hProcess, ERROR_TIMEOUT);
    WaitForSingleObject(child->info.hProcess, ZK_CHILD_END_MS);
    snprintf(child->failure, sizeof child->failure, "%s: %s within %lu s (ended it)", child->command, waitedFor,
             (unsigned long)(limitMs / 1000));
}

/* Waits for the child to end; 1 with its exit code when it did within limitMs, else ends it: 0, with
 * child->failure saying so. */
static inline int ChildWait(Child* child, DWORD limitMs, DWORD* exitCode)
{
    if (WaitForSingleObject(child->info.hProcess, limitMs) != WAIT_OBJECT_0) {
        ChildEnd(child, "did not end", limitMs);
        return 0;
    }
    GetExitCodeProcess(child->info.hProcess, exitCode);
    return 1;
}

static inline void ChildClose(Child* child)
{
    CloseHandle(child->info.hThread);
    CloseHandle(child->info.hProcess);
    ZeroMemory(&child->info, sizeof child->info);
}

/* A watch over a step that waits on the child in a way that has no time limit of its own (a read of
 * its output): if the step has not ended when limitMs have passed, the watch ends the child, which
 * ends the read. */
typedef struct {
    HANDLE process;
    HANDLE done;
    DWORD limitMs;
    BOOL ended;
} ChildWatchState;

typedef struct {
    ChildWatchState* state;
    HANDLE thread;
} ChildWatch;

static inline DWORD WINAPI ChildWatchThread(void* context)
{
    ChildWatchState* state = (ChildWatchState*)context;
    if (WaitForSingleObject(state->done, state->limitMs) == WAIT_TIMEOUT)
        state->ended = TerminateProcess(state->process, ERROR_TIMEOUT);
    return 0;
}

/* 1 when the watch runs; else 0, with child->failure saying why. */
static inline int ChildWatchStart(Child* child, DWORD limitMs, ChildWatch* watch)
{
    watch->state = (ChildWatchState*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof *watch->state);
    watch->thread = NULL;
    if (watch->state) {
        watch->state->process = child->info.hProcess;
        watch->state->limitMs = limitMs;
        watch->state->done = CreateEventW(NULL, TRUE, FALSE, NULL);
        if (watch->state->done) watch->thread = CreateThread(NULL, 0, ChildWatchThread, watch->state, 0, NULL);
    }
    if (!watch->thread) {
        snprintf(child->failure, sizeof child->failure, "%s: no thread to watch it", child->command);
        if (watch->state && watch->state->done) CloseHandle(watch->state->done);
        if (watch->state) HeapFree(GetProcessHeap(), 0, watch->state);
        return 0;
    }
    return 1;
}

/* Ends the watch; 1 when the step ended in time, else 0 (the watch ended the child), with
 * child->failure saying that the child had not done what was waited for. */
static inline int ChildWatchStop(Child* child, ChildWatch* watch, const char* waitedFor)
{
    int inTime;
    SetEvent(watch->state->done);
    /* Ends at once now, or just after ending the child. */
    WaitForSingleObject(watch->thread, INFINITE);
    inTime = !watch->state->ended;
    if (!inTime) {
        WaitForSingleObject(child->info.hProcess, ZK_CHILD_END_MS);
        snprintf(child->failure, sizeof child->failure, "%s: %s within %lu s (ended it)", child->command, waitedFor,
                 (unsigned long)(watch->state->limitMs / 1000));
    }
    CloseHandle(watch->thread);
    CloseHandle(watch->state->done);
    HeapFree(GetProcessHeap(), 0, watch->state);
    return inTime;
}

#endif
