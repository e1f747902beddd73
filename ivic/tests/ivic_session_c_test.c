/* The session functions as a C client calls them, against the registered driver in simulation:
 * init, options, failed inits read on handle 0, the utility calls, error_message, the buffer rule,
 * stale and zero handles. */
#include "ZelkorACPwr.h"
#include "c_check.h"
#include <stdlib.h>
#include <string.h>

/* The options shared by OpenSimulated, the first row of InitAndOptions and the null Vi check. With
   Simulate=true the tests can pass an empty resource name. */
#define SIMULATE "Simulate=true, DriverSetup=Model=1853eY"

/* Opens a fresh simulated session with ID query and reset both requested. The caller owns the
   handle and closes it. */
static ViSession OpenSimulated(void)
{
    /* Starts at 0 so that a call that stores nothing is caught by the handle check below. */
    ViSession vi = 0;
    CHECK_STATUS(ZelkorACPwr_InitWithOptions("", VI_TRUE, VI_TRUE, SIMULATE, &vi), VI_SUCCESS);
    CHECK(vi != 0, "no handle");
    return vi;
}

/* Reads the error record kept under handle 0, the only place a failed init can be looked up, since
   it gives back no session. The text must fit in size bytes with its terminator: a cut text
   returns the size needed instead of VI_SUCCESS, and the check here reports it. */
static void ThreadRecord(ViStatus* code, char* text, ViInt32 size)
{
    CHECK_STATUS(ZelkorACPwr_GetError(VI_NULL, code, size, text), VI_SUCCESS);
}

/* Runs one init per row. An accepted row must give a handle, which is closed again; a refused row
   must give handle 0 and leave its own status, with some text, in the record of handle 0. */
static void InitAndOptions(void)
{
    /* description: the refusal's text on handle 0 (NULL: any text). */
    static const struct { const char* options; ViStatus status; const char* description; } rows[] = {
        {SIMULATE, VI_SUCCESS, NULL},
        {"simulate=1, Cache=false, RangeCheck=0, DriverSetup=Model=1853eY", VI_SUCCESS, NULL},
        {"Simulate=true, QueryInstrStatus=true, RecordCoercions=false, DriverSetup=Model=1853eY, NumPhases=3", VI_SUCCESS, NULL},
        {"Simulate=true, DriverSetup=NumPhases:1", VI_SUCCESS, NULL},
        {"Simulate=true, Cache=perhaps", IVI_ERROR_BAD_OPTION_VALUE, "ZelkorACPwr: The 'perhaps' value in the option string is unknown."},
        {"Simulate=true, InterchangeCheck=true", IVI_ERROR_BAD_OPTION_VALUE, NULL},
        {"Simulate=true, DriverSetup=Model=1853eY, NumPhases=2", IVI_ERROR_BAD_OPTION_VALUE,
         "ZelkorACPwr: The '2' value in the option string is unknown.\r\n"
         "NumPhases takes 1 (single-phase) or 3 (three-phase), written NumPhases=3 or NumPhases:3."},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        /* A nonzero start value, so that the 0 expected after a refusal shows that the init stored
           it. */
        ViSession vi = 77;
        const ViStatus status = ZelkorACPwr_InitWithOptions("", VI_FALSE, VI_FALSE, rows[i].options, &vi);
        CHECK(status == rows[i].status, "options \"%s\" gave 0x%08lX, expected 0x%08lX", rows[i].options,
              (unsigned long)status, (unsigned long)rows[i].status);
        if (status == VI_SUCCESS) {
            CHECK(vi != 0, "options \"%s\": no handle", rows[i].options);
            CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
        } else {
            ViStatus code = 0;
            char text[256] = "";
            CHECK(vi == 0, "options \"%s\": a failed init left handle %lu", rows[i].options, (unsigned long)vi);
            /* Read before the next row's init, so the code compared with status is the one this
               row caused. */
            ThreadRecord(&code, text, sizeof text);
            CHECK(code == status && text[0] != '\0', "options \"%s\": handle 0 holds 0x%08lX \"%s\"", rows[i].options,
                  (unsigned long)code, text);
            /* Only rows with a description are held to the exact text; the others need just a text
               that is not empty. */
            CHECK(!rows[i].description || strcmp(text, rows[i].description) == 0, "options \"%s\": described \"%s\", expected \"%s\"",
                  rows[i].options, text, rows[i].description);
        }
    }
}

/* A value of any length is refused with its own status and a description of a readable length. */
static void AnOptionValueOfAnyLengthIsReported(void)
{
    static const char prefix[] = "Simulate=";
    /* 1 << 20 is 1,048,576 characters for the value alone. */
    const size_t length = (size_t)1 << 20;
    /* sizeof prefix is 10, the 9 characters of "Simulate=" and the terminator, so the block has
       exactly the room for prefix, value and one closing NUL. */
    char* options = (char*)malloc(sizeof prefix + length);
    ViSession vi = 77;
    ViStatus code = 0;
    char text[2048] = "";
    if (!options) {
        CHECK(0, "no memory for the option string");
        return;
    }
    /* Copies the 9 characters without their terminator. The x's then start at index 9, and the NUL
       goes to index 9 + 1,048,576, the last byte of the block. */
    memcpy(options, prefix, sizeof prefix - 1);
    memset(options + sizeof prefix - 1, 'x', length);
    options[sizeof prefix - 1 + length] = '\0';
    CHECK_STATUS(ZelkorACPwr_InitWithOptions("", VI_FALSE, VI_FALSE, options, &vi), IVI_ERROR_BAD_OPTION_VALUE);
    free(options);
    /* The option string is already freed here, so the description has to stand without the
       caller's buffer. */
    ThreadRecord(&code, text, sizeof text);
    CHECK(code == IVI_ERROR_BAD_OPTION_VALUE, "handle 0 holds 0x%08lX", (unsigned long)code);
    /* The 21 characters compared reach through the first three x's, and "...' value" shows that
       the value was shortened before the closing quote. The limit of 1024 is below the 2048 bytes
       of text, so a short result comes from the description itself and not from a cut by the
       buffer. */
    CHECK(strncmp(text, "ZelkorACPwr: The 'xxx", 21) == 0 && strstr(text, "...' value") != NULL && strlen(text) < 1024,
          "description \"%.80s...\" of %u characters", text, (unsigned)strlen(text));
}

static void FailedInitReadOnHandleZero(void)
{
    ViSession vi = 5;
    ViStatus code = 0;
    char text[256] = "";
    /* No simulation and a resource that names nothing: Initialize fails. */
    const ViStatus status = ZelkorACPwr_init("NOT::A::RESOURCE", VI_FALSE, VI_FALSE, &vi);
    /* Any error status will do here; the checks below need only the same status in the record and
       a handle of 0. */
    CHECK(status < 0, "init on a bogus resource gave 0x%08lX", (unsigned long)status);
    CHECK(vi == 0, "handle %lu after a failed init", (unsigned long)vi);
    ThreadRecord(&code, text, sizeof text);
    CHECK(code == status, "handle 0 holds 0x%08lX", (unsigned long)code);
    CHECK(text[0] != '\0', "no description on handle 0");
    /* A null Vi records nothing anywhere. */
    CHECK_STATUS(ZelkorACPwr_ClearError(VI_NULL), VI_SUCCESS);
    /* The record was emptied just before. Without that, the error of the failed init above would
       still be there and the check for an empty record after these two calls would fail. */
    CHECK_STATUS(ZelkorACPwr_init("", VI_FALSE, VI_FALSE, VI_NULL), IVI_ERROR_NULL_POINTER);
    CHECK_STATUS(ZelkorACPwr_InitWithOptions("", VI_FALSE, VI_FALSE, SIMULATE, VI_NULL), IVI_ERROR_NULL_POINTER);
    ThreadRecord(&code, text, sizeof text);
    CHECK(code == 0 && text[0] == '\0', "a null Vi recorded 0x%08lX \"%s\"", (unsigned long)code, text);
}

/* Works on one session from start to end, and the order matters: the text left by the refused
   error_query is checked again after a successful reset, then serves as the sample for the buffer
   rows, and is cleared only after them. */
static void UtilityCalls(void)
{
    const ViSession vi = OpenSimulated();
    /* The calls that fill these buffers take no size, so the buffers must be large enough
       beforehand. instrRev is needed again at the end, to work out the size expected from
       revision_query. */
    char driverRev[256] = "", instrRev[256] = "", message[256] = "";
    /* 99 is not an expected result, so reading 0 afterwards shows that the call stored it. */
    ViInt16 result = 99;
    ViInt32 errorCode = 99;
    ViStatus code = 0;
    char text[256] = "";

    CHECK_STATUS(ZelkorACPwr_revision_query(vi, driverRev, instrRev), VI_SUCCESS);
    CHECK(driverRev[0] != '\0', "no driver revision");
    CHECK(instrRev[0] != '\0', "no firmware revision");
    CHECK_STATUS(ZelkorACPwr_self_test(vi, &result, message), VI_SUCCESS);
    CHECK(result == 0, "self test result %d", result);
    CHECK_STATUS(ZelkorACPwr_error_query(vi, &errorCode, message), VI_SUCCESS);
    CHECK(errorCode == 0, "error query code %ld", (long)errorCode);
    CHECK_STATUS(ZelkorACPwr_reset(vi), VI_SUCCESS);

    /* Null result pointers: the status and the parameter's name on the session. */
    CHECK_STATUS(ZelkorACPwr_self_test(vi, VI_NULL, message), IVI_ERROR_NULL_POINTER);
    CHECK_STATUS(ZelkorACPwr_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
    CHECK_TEXT(text, "Parameter TestResult is VI_NULL.");
    CHECK(code == IVI_ERROR_NULL_POINTER, "code 0x%08lX", (unsigned long)code);
    /* This second refusal replaces the record of the first: the text now names ErrorCode and no
       longer TestResult. */
    CHECK_STATUS(ZelkorACPwr_error_query(vi, VI_NULL, message), IVI_ERROR_NULL_POINTER);
    CHECK_STATUS(ZelkorACPwr_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
    CHECK_TEXT(text, "Parameter ErrorCode is VI_NULL.");
    /* A success leaves the record as it was. */
    CHECK_STATUS(ZelkorACPwr_reset(vi), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
    CHECK_TEXT(text, "Parameter ErrorCode is VI_NULL.");

    /* The buffer rule on GetError: the text is "Parameter ErrorCode is VI_NULL." (L = 31). */
    {
        /* A text that does not fit returns L + 1 = 32, the size needed with the terminator. Size 0
           writes nothing, and a null buffer is allowed with size 10. Size 31 stores 30 characters
           and the NUL, so the full stop is lost; size 32 holds it all. Size -1 sets no limit and
           copies the whole text, so the buffer must already be large enough. */
        static const struct { ViInt32 size; int nullBuffer; ViStatus result; const char* text; } rows[] = {
            {0, 0, 32, "untouched"}, {10, 1, 32, 0}, {31, 0, 32, "Parameter ErrorCode is VI_NULL"},
            {32, 0, 0, "Parameter ErrorCode is VI_NULL."}, {-1, 0, 0, "Parameter ErrorCode is VI_NULL."},
        };
        size_t i;
        for (i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
            /* Filled anew for each row, so that "untouched" after size 0 proves nothing was
               written. The rows can share one record because GetError does not clear it. */
            char buffer[64] = "untouched";
            const ViStatus got = ZelkorACPwr_GetError(vi, &code, rows[i].size, rows[i].nullBuffer ? VI_NULL : buffer);
            CHECK(got == rows[i].result, "GetError size %ld gave %ld", (long)rows[i].size, (long)got);
            if (rows[i].text) CHECK(strcmp(buffer, rows[i].text) == 0, "GetError size %ld wrote \"%s\"", (long)rows[i].size, buffer);
        }
    }
    CHECK_STATUS(ZelkorACPwr_ClearError(vi), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
    CHECK(code == 0 && text[0] == '\0', "after ClearError: 0x%08lX \"%s\"", (unsigned long)code, text);

    /* Null revision buffers ask for the size only. */
    {
        /* One status can carry only one size: with both buffers null it is that of the firmware
           revision, its length plus 1 for the terminator. */
        const ViStatus got = ZelkorACPwr_revision_query(vi, VI_NULL, VI_NULL);
        CHECK(got == (ViStatus)strlen(instrRev) + 1, "revision_query without buffers gave %ld", (long)got);
    }
    CHECK_STATUS(ZelkorACPwr_close(vi), VI_SUCCESS);
}

static void StaleAndZeroHandles(void)
{
    const ViSession open = OpenSimulated();
    /* Keeps the number of a handle that was once valid, to use it after the close. */
    const ViSession stale = open;
    /* Zero, and a number that no init in this test is expected to have given out. */
    const ViSession handles[] = {0, 0x7FFFFFF0};
    char a[256], b[256];
    ViInt16 result = 0;
    ViInt32 errorCode = 0;
    size_t i;
    CHECK_STATUS(ZelkorACPwr_close(open), VI_SUCCESS);
    CHECK_STATUS(ZelkorACPwr_close(stale), IVI_ERROR_INVALID_SESSION_HANDLE);
    /* Two passes take the handles of the array and the third takes the closed one, which is why
       the index is tested before the array is read. */
    for (i = 0; i < 3; ++i) {
        const ViSession vi = i < 2 ? handles[i] : stale;
        CHECK_STATUS(ZelkorACPwr_reset(vi), IVI_ERROR_INVALID_SESSION_HANDLE);
        CHECK_STATUS(ZelkorACPwr_self_test(vi, &result, a), IVI_ERROR_INVALID_SESSION_HANDLE);
        CHECK_STATUS(ZelkorACPwr_error_query(vi, &errorCode, a), IVI_ERROR_INVALID_SESSION_HANDLE);
        CHECK_STATUS(ZelkorACPwr_revision_query(vi, a, b), IVI_ERROR_INVALID_SESSION_HANDLE);
        CHECK_STATUS(ZelkorACPwr_close(vi), IVI_ERROR_INVALID_SESSION_HANDLE);
        /* Handle 0 is left out here because ClearError accepts it: it clears the record that
           FailedInitReadOnHandleZero reads. */
        if (vi != 0) {
            ViBoolean has = VI_FALSE;
            CHECK_STATUS(ZelkorACPwr_LockSession(vi, &has), IVI_ERROR_INVALID_SESSION_HANDLE);
            CHECK_STATUS(ZelkorACPwr_ClearError(vi), IVI_ERROR_INVALID_SESSION_HANDLE);
        }
    }
}

/* Looks up texts by status alone. The rows pass a handle that other functions refuse and the last
   call passes VI_NULL, so a lookup needs no open session. */
static void ErrorMessages(void)
{
    /* The last three statuses have no text of their own: the call still succeeds and stores an
       empty string. */
    static const struct { ViStatus status; const char* text; } rows[] = {
        {VI_SUCCESS, "Success."},
        {IVI_WARN_NSUP_ID_QUERY, "ID Query is not supported by this instrument."},
        {IVI_WARN_NSUP_REV_QUERY, "Firmware revision query is not supported by this instrument."},
        {IVI_ERROR_CANNOT_RECOVER, "Failure cannot recover."},
        {IVI_ERROR_INSTRUMENT_STATUS, "Instrument error detected.  Use ErrorQuery() to determine the error(s)."},
        {IVI_ERROR_INVALID_ATTRIBUTE, "Attribute ID not recognized."},
        {IVI_ERROR_TYPES_DO_NOT_MATCH, "Wrong attribute accessor invoked for attribute type."},
        {IVI_ERROR_NULL_POINTER, "Null pointer passed for a parameter."},
        {IVI_ERROR_VALUE_NOT_SUPPORTED, "Does not support this class-compliant enumeration value of a parameter."},
        {IVI_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR,
         "The number of levels in the selector is not valid for the 'OutputPhase' repeated capability."},
        {IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER, "Unknown physical repeated capability selector."},
        {IVI_ERROR_INVALID_SESSION_HANDLE, "Invalid session handle."},
        {IVIACPWR_ERROR_SINGLE_PHASE_ONLY, "The requested operation only supports a particular phase and not all phases."},
        {IVIACPWR_ERROR_WAVEFORM_IS_FIXED, "The requested waveform is vendor defined and cannot be cleared."},
        {ZELKORACPWR_ERROR_IO_TIMEOUT, "I/O timeout error."},
        {ZELKORACPWR_ERROR_MODEL_NOT_SUPPORTED, "Instrument model does not support this feature."},
        {(ViStatus)0x80000000, ""},
        {0x12345, ""},
        {(ViStatus)0xBFFA0005, ""},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        /* The filler shows that the empty string of an unknown status was really written. */
        char text[256] = "untouched";
        const ViStatus got = ZelkorACPwr_error_message(0x7FFFFFF0, rows[i].status, text);
        CHECK(got == VI_SUCCESS && strcmp(text, rows[i].text) == 0, "error_message(0x%08lX) gave %ld \"%s\"",
              (unsigned long)rows[i].status, (long)got, text);
    }
    /* A null buffer asks for the size: "Failure cannot recover." has 23 characters, and the
       terminator makes 24. */
    CHECK_STATUS(ZelkorACPwr_error_message(VI_NULL, IVI_ERROR_CANNOT_RECOVER, VI_NULL), 24);
}

/* Each test closes the sessions it opens, so none is passed on. The record of handle 0 is shared,
   though: a test that reads it must first cause the failure it looks for, or clear the record. */
int main(void)
{
    ErrorMessages();
    FailedInitReadOnHandleZero();
    InitAndOptions();
    AnOptionValueOfAnyLengthIsReported();
    UtilityCalls();
    StaleAndZeroHandles();
    return Finish("ivic_session_c_test");
}
