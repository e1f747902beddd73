/* One session used from several threads: the first calls of two threads at once, several threads of
 * the multithreaded apartment, a single-threaded apartment's thread, a thread whose COM count must not
 * change, a session that outlives the thread that opened it, and LockSession holding another thread
 * at its look-up. */
#include <windows.h>
#include <objbase.h>
#include "ZelkorACPwr.h"
#include "c_check.h"

static ViSession g_vi;
static HANDLE g_go;
static volatile LONG g_failedCalls;

static void Count(ViStatus status)
{
    if (status != VI_SUCCESS) InterlockedIncrement(&g_failedCalls);
}

/* Both threads start their very first C calls at the same moment: the status tables and each
 * thread's COM start are made on first use. */
static DWORD WINAPI FirstCall(LPVOID arg)
{
    char text[256] = "", rev[256] = "", firmware[256] = "";
    ViSession vi = 0;
    (void)arg;
    WaitForSingleObject(g_go, INFINITE);
    ZelkorACPwr_error_message(VI_NULL, IVI_ERROR_INVALID_SESSION_HANDLE, text);
    if (strcmp(text, "Invalid session handle.") != 0) InterlockedIncrement(&g_failedCalls);
    Count(ZelkorACPwr_InitWithOptions("", VI_FALSE, VI_FALSE, "Simulate=true, DriverSetup=Model=1853eY", &vi));
    Count(ZelkorACPwr_revision_query(vi, rev, firmware));
    Count(ZelkorACPwr_close(vi));
    return 0;
}

static DWORD WINAPI ManyCalls(LPVOID arg)
{
    int i;
    char rev[256], firmware[256];
    ViInt32 code;
    (void)arg;
    for (i = 0; i < 20; ++i) {
        Count(ZelkorACPwr_revision_query(g_vi, rev, firmware));
        Count(ZelkorACPwr_error_query(g_vi, &code, rev));
        Count(ZelkorACPwr_reset(g_vi));
    }
    return 0;
}

static DWORD WINAPI InApartment(LPVOID arg)
{
    const DWORD model = (DWORD)(UINT_PTR)arg;
    char rev[256], firmware[256];
    HRESULT again;
    if (CoInitializeEx(NULL, model) != S_OK) {
        InterlockedIncrement(&g_failedCalls);
        return 0;
    }
    Count(ZelkorACPwr_revision_query(g_vi, rev, firmware));
    Count(ZelkorACPwr_reset(g_vi));
    /* One CoUninitialize balances the thread's own start: the layer added no count of its own. */
    CoUninitialize();
    again = CoInitializeEx(NULL, model);
    if (again != S_OK) InterlockedIncrement(&g_failedCalls);
    if (SUCCEEDED(again)) CoUninitialize();
    return 0;
}

static void Join(HANDLE* threads, int n)
{
    int i;
    WaitForMultipleObjects((DWORD)n, threads, TRUE, 60000);
    for (i = 0; i < n; ++i) CloseHandle(threads[i]);
}

/* The session outlives the thread that opened it: opened on a thread of its own that then ends,
 * and used after that from a single-threaded apartment, the multithreaded apartment and a thread that
 * never initialized COM, each in turn. Each reads the first phase's voltage level that the thread
 * before it set (the same driver object, whichever thread asks) and sets its own, through the
 * selector and on the driver, and leaves its COM state as it found it, or, without COM, in the
 * multithreaded apartment the layer joined it to. */
enum { kNoCom = 0xFFFF };

struct Opening {
    DWORD apartment; /* or kNoCom */
    ViSession vi;
};

static DWORD WINAPI Opener(LPVOID arg)
{
    struct Opening* opening = (struct Opening*)arg;
    const int initialize = opening->apartment != kNoCom;
    if (initialize && CoInitializeEx(NULL, opening->apartment) != S_OK) InterlockedIncrement(&g_failedCalls);
    Count(ZelkorACPwr_InitWithOptions("", VI_FALSE, VI_FALSE, "Simulate=true, DriverSetup=Model=1853eY", &opening->vi));
    Count(ZelkorACPwr_ConfigureVoltageLevel(opening->vi, "OUTP1", 100.0));
    if (initialize) CoUninitialize(); /* the apartment the driver object was made in ends with the thread */
    return 0;
}

struct Use {
    const char* thread;
    DWORD apartment; /* or kNoCom */
    ViReal64 level;  /* set by this thread; the one before it set level - 10 */
    ViSession vi;
};

static DWORD WINAPI User(LPVOID arg)
{
    const struct Use* use = (const struct Use*)arg;
    const int initialize = use->apartment != kNoCom;
    ViReal64 found = -1.0;
    char rev[256], firmware[256];
    HRESULT again;
    if (initialize) CHECK(CoInitializeEx(NULL, use->apartment) == S_OK, "%s: could not enter its apartment", use->thread);
    CHECK_STATUS(ZelkorACPwr_GetAttributeViReal64(use->vi, "OUTP1", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASE_VOLTAGE_LEVEL,
                                                  &found), VI_SUCCESS);
    CHECK(found == use->level - 10.0, "%s read %g, expected %g", use->thread, found, use->level - 10.0);
    CHECK_STATUS(ZelkorACPwr_ConfigureVoltageLevel(use->vi, "OUTP1", use->level), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_ConfigureFrequency(use->vi, use->level / 2.0), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_revision_query(use->vi, rev, firmware), VI_SUCCESS);
    if (initialize) {
        CoUninitialize(); /* balances the thread's own start: the layer added no count */
        again = CoInitializeEx(NULL, use->apartment);
        CHECK(again == S_OK, "%s: CoInitializeEx after its own CoUninitialize gave 0x%08lX", use->thread,
              (unsigned long)again);
    } else {
        again = CoInitializeEx(NULL, COINIT_MULTITHREADED);
        CHECK(again == S_FALSE, "%s: not in the multithreaded apartment after its calls (0x%08lX)", use->thread,
              (unsigned long)again);
    }
    if (SUCCEEDED(again)) CoUninitialize();
    return 0;
}

static DWORD WINAPI Closer(LPVOID arg)
{
    const ViSession vi = *(const ViSession*)arg;
    ViReal64 frequency = 0.0;
    CHECK_STATUS(ZelkorACPwr_GetAttributeViReal64(vi, "", ZELKORACPWR_ATTR_ACPWR_OUTPUT_PHASES_FREQUENCY, &frequency),
                 VI_SUCCESS);
    CHECK(frequency == 65.0, "the frequency the last user set: %g", frequency);
    CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
    return 0;
}

static void OutlivesItsOpener(DWORD openerApartment, const char* opener)
{
    HANDLE thread;
    struct Opening opening = {openerApartment, 0};
    struct Use uses[] = {
        {"a single-threaded apartment", COINIT_APARTMENTTHREADED, 110.0, 0},
        {"the multithreaded apartment", COINIT_MULTITHREADED, 120.0, 0},
        {"a thread without COM", kNoCom, 130.0, 0},
    };
    size_t i;
    g_failedCalls = 0;
    thread = CreateThread(NULL, 0, Opener, &opening, 0, NULL);
    Join(&thread, 1);
    CHECK(g_failedCalls == 0 && opening.vi != 0, "opening on %s failed", opener);
    if (opening.vi == 0) return;
    for (i = 0; i < sizeof uses / sizeof uses[0]; ++i) {
        uses[i].vi = opening.vi;
        thread = CreateThread(NULL, 0, User, &uses[i], 0, NULL);
        Join(&thread, 1);
    }
    thread = CreateThread(NULL, 0, Closer, &opening.vi, 0, NULL);
    Join(&thread, 1);
}

static volatile LONG g_waiterDone;
static DWORD WINAPI Waiter(LPVOID arg)
{
    (void)arg;
    Count(ZelkorACPwr_reset(g_vi));
    InterlockedExchange(&g_waiterDone, 1);
    return 0;
}

int main(void)
{
    HANDLE threads[4];
    int i;
    ViBoolean has = VI_FALSE;

    g_go = CreateEventW(NULL, TRUE, FALSE, NULL);
    for (i = 0; i < 2; ++i) threads[i] = CreateThread(NULL, 0, FirstCall, NULL, 0, NULL);
    SetEvent(g_go);
    Join(threads, 2);
    CHECK(g_failedCalls == 0, "%ld calls failed in the first calls of two threads", g_failedCalls);

    CHECK_STATUS(ZelkorACPwr_InitWithOptions("", VI_FALSE, VI_FALSE, "Simulate=true, DriverSetup=Model=1853eY", &g_vi), VI_SUCCESS);

    g_failedCalls = 0;
    for (i = 0; i < 4; ++i) threads[i] = CreateThread(NULL, 0, ManyCalls, NULL, 0, NULL);
    Join(threads, 4);
    CHECK(g_failedCalls == 0, "%ld calls failed on four threads", g_failedCalls);

    g_failedCalls = 0;
    threads[0] = CreateThread(NULL, 0, InApartment, (LPVOID)(UINT_PTR)COINIT_APARTMENTTHREADED, 0, NULL);
    Join(threads, 1);
    CHECK(g_failedCalls == 0, "%ld calls failed in a single-threaded apartment", g_failedCalls);
    threads[0] = CreateThread(NULL, 0, InApartment, (LPVOID)(UINT_PTR)COINIT_MULTITHREADED, 0, NULL);
    Join(threads, 1);
    CHECK(g_failedCalls == 0, "%ld calls failed on a thread already in the multithreaded apartment", g_failedCalls);

    OutlivesItsOpener(kNoCom, "a thread without COM");
    OutlivesItsOpener(COINIT_APARTMENTTHREADED, "a single-threaded apartment");

    /* LockSession: the other thread waits at its look-up; this thread's own calls go through. */
    g_failedCalls = 0;
    CHECK_STATUS(ZelkorACPwr_LockSession(g_vi, &has), VI_SUCCESS);
    CHECK(has == VI_TRUE, "CallerHasLock %u", has);
    threads[0] = CreateThread(NULL, 0, Waiter, NULL, 0, NULL);
    Sleep(200);
    CHECK(g_waiterDone == 0, "another thread's call went through the session lock");
    CHECK_STATUS(ZelkorACPwr_reset(g_vi), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_LockSession(g_vi, &has), VI_SUCCESS);  /* held: no second level */
    CHECK_STATUS(ZelkorACPwr_UnlockSession(g_vi, &has), VI_SUCCESS);
    CHECK(has == VI_FALSE, "CallerHasLock %u after unlock", has);
    Join(threads, 1);
    CHECK(g_waiterDone == 1 && g_failedCalls == 0, "the waiting thread did not finish its call");

    CHECK_STATUS(ZelkorACPwr_close(g_vi), VI_SUCCESS);
    CloseHandle(g_go);
    return Finish("ivic_threads_c_test");
}
