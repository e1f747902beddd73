/* The header's enumeration values against the type libraries a COM client compiles against: every
 * enumerator of the driver's type library (embedded in ZelkorACPwr.dll) and of the IviACPwr class's
 * (IviACPwrTypeLib.dll) has its constant, with its value, and no constant is left over. The constants
 * come in through value_rows.inc, written beside the header with them: a value the generator reads
 * wrong, an enumeration it misses or one it makes up fails here. ZelkorACPwrErrorCodesEnum is left
 * out on both sides: its values are HRESULTs, which a C caller gets as ZELKORACPWR_ERROR_* statuses. */
#define COBJMACROS
#include <windows.h>
#include <oleauto.h>
#include "ZelkorACPwr.h"
#include "c_check.h"
#include <wchar.h>

typedef struct {
    const char* enumerator;
    ViInt32 value;
    const char* constant;
} ValueRow;

static const ValueRow kRows[] = {
#include "value_rows.inc"
};
#define ROW_COUNT (sizeof kRows / sizeof kRows[0])

static const char kNotValues[] = "ZelkorACPwrErrorCodesEnum";

/* Every row found once in a type library; a second sight is a fault of its own. */
static int g_seen[ROW_COUNT];

/* The examples users were given, by name: the header must have them with these values. */
static void NamedExamples(void)
{
    static const struct {
        const char* constant;
        ViInt32 got, expected;
    } rows[] = {
        {"ZELKORACPWR_VAL_OUTPUT_MODE_AC", ZELKORACPWR_VAL_OUTPUT_MODE_AC, 0},
        {"ZELKORACPWR_VAL_OUTPUT_MODE_ACDC", ZELKORACPWR_VAL_OUTPUT_MODE_ACDC, 2},
        {"ZELKORACPWR_VAL_MEASUREMENT_GROUP_WAVEFORM", ZELKORACPWR_VAL_MEASUREMENT_GROUP_WAVEFORM, 8},
        {"ZELKORACPWR_VAL_MEASUREMENT_DC_CURRENT", ZELKORACPWR_VAL_MEASUREMENT_DC_CURRENT, 0},
        {"ZELKORACPWR_VAL_MEASUREMENT_AC_VOLTAGE", ZELKORACPWR_VAL_MEASUREMENT_AC_VOLTAGE, 9},
        {"ZELKORACPWR_VAL_MEASUREMENT_TYPE_VOLTAGE_RMS_LN", ZELKORACPWR_VAL_MEASUREMENT_TYPE_VOLTAGE_RMS_LN, 0},
        {"ZELKORACPWR_VAL_DC_GENERATION_MODE_AC_PLUS_DC", ZELKORACPWR_VAL_DC_GENERATION_MODE_AC_PLUS_DC, 2},
        {"ZELKORACPWR_VAL_MS704_STEADY_STATE_VOLTAGE_TEST_MODULATION", ZELKORACPWR_VAL_MS704_STEADY_STATE_VOLTAGE_TEST_MODULATION, 1},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i)
        CHECK(rows[i].got == rows[i].expected, "%s is %ld, expected %ld", rows[i].constant, (long)rows[i].got,
              (long)rows[i].expected);
}

/* An ASCII copy of a name of the type library. */
static void Narrow(BSTR name, char* out, size_t size)
{
    WideCharToMultiByte(CP_ACP, 0, name ? name : L"", -1, out, (int)size, NULL, NULL);
    out[size - 1] = '\0';
}

/* One enumerator of the library: its row must exist, hold its value, and not have been seen. */
static void CheckEnumerator(const char* library, const char* type, const char* enumerator, const VARIANT* value)
{
    size_t i;
    LONG number;
    if (!value || (V_VT(value) != VT_I4 && V_VT(value) != VT_INT)) {
        CHECK(0, "%s: %s.%s has no 32-bit value (type %d)", library, type, enumerator, value ? V_VT(value) : -1);
        return;
    }
    number = V_VT(value) == VT_I4 ? V_I4(value) : V_INT(value);
    for (i = 0; i < ROW_COUNT; ++i)
        if (strcmp(kRows[i].enumerator, enumerator) == 0) break;
    if (i == ROW_COUNT) {
        CHECK(0, "%s: %s.%s (%ld) has no constant", library, type, enumerator, (long)number);
        return;
    }
    CHECK(kRows[i].value == number, "%s is %ld, the type library's %s.%s %ld", kRows[i].constant, (long)kRows[i].value,
          type, enumerator, (long)number);
    CHECK(!g_seen[i], "%s: %s.%s is in the type libraries twice", library, type, enumerator);
    g_seen[i] = 1;
}

/* Every enumeration of one library's file, checked enumerator by enumerator; the number of
 * enumerators checked. */
static size_t CheckLibrary(const wchar_t* file, const char* library)
{
    ITypeLib* lib = NULL;
    UINT count, t;
    size_t enumerators = 0;
    const HRESULT hr = LoadTypeLibEx(file, REGKIND_NONE, &lib);
    CHECK(hr == S_OK && lib, "%s: LoadTypeLibEx gave 0x%08lX", library, (unsigned long)hr);
    if (hr != S_OK || !lib) return 0;
    count = ITypeLib_GetTypeInfoCount(lib);
    for (t = 0; t < count; ++t) {
        TYPEKIND kind;
        ITypeInfo* info = NULL;
        TYPEATTR* attr = NULL;
        BSTR typeName = NULL;
        char type[128];
        WORD v;
        if (FAILED(ITypeLib_GetTypeInfoType(lib, t, &kind)) || kind != TKIND_ENUM) continue;
        if (FAILED(ITypeLib_GetTypeInfo(lib, t, &info))) {
            CHECK(0, "%s: type %u cannot be read", library, t);
            continue;
        }
        ITypeLib_GetDocumentation(lib, (INT)t, &typeName, NULL, NULL, NULL);
        Narrow(typeName, type, sizeof type);
        SysFreeString(typeName);
        if (strcmp(type, kNotValues) != 0 && SUCCEEDED(ITypeInfo_GetTypeAttr(info, &attr))) {
            for (v = 0; v < attr->cVars; ++v) {
                VARDESC* desc = NULL;
                BSTR name = NULL;
                char enumerator[128];
                if (FAILED(ITypeInfo_GetVarDesc(info, v, &desc))) {
                    CHECK(0, "%s: %s's enumerator %u cannot be read", library, type, v);
                    continue;
                }
                ITypeInfo_GetDocumentation(info, desc->memid, &name, NULL, NULL, NULL);
                Narrow(name, enumerator, sizeof enumerator);
                SysFreeString(name);
                CheckEnumerator(library, type, enumerator, desc->varkind == VAR_CONST ? desc->lpvarValue : NULL);
                ++enumerators;
                ITypeInfo_ReleaseVarDesc(info, desc);
            }
            ITypeInfo_ReleaseTypeAttr(info, attr);
        }
        ITypeInfo_Release(info);
    }
    ITypeLib_Release(lib);
    return enumerators;
}

/* A file of the program's folder, where the driver and the type library stand-ins are built. */
static void BesideTheProgram(const wchar_t* name, wchar_t* path, DWORD size)
{
    wchar_t* slash;
    const DWORD length = GetModuleFileNameW(NULL, path, size);
    path[length < size ? length : 0] = L'\0';
    slash = wcsrchr(path, L'\\');
    if (slash) slash[1] = L'\0';
    else path[0] = L'\0';
    wcsncat(path, name, size - wcslen(path) - 1);
}

int main(void)
{
    size_t i, enumerators;
    wchar_t driver[MAX_PATH], classLibrary[MAX_PATH];
    NamedExamples();
    BesideTheProgram(L"ZelkorACPwr.dll", driver, MAX_PATH);
    BesideTheProgram(L"IviACPwrTypeLib.dll", classLibrary, MAX_PATH);
    enumerators = CheckLibrary(driver, "the driver's type library");
    enumerators += CheckLibrary(classLibrary, "the IviACPwr type library");
    for (i = 0; i < ROW_COUNT; ++i)
        CHECK(g_seen[i], "%s (%s) is in neither type library", kRows[i].constant, kRows[i].enumerator);
    CHECK(enumerators == ROW_COUNT, "%u enumerators in the type libraries, %u constants", (unsigned)enumerators,
          (unsigned)ROW_COUNT);
    printf("%u enumerators, %u constants\n", (unsigned)enumerators, (unsigned)ROW_COUNT);
    return Finish("ivic_values_c_test");
}
#undef ROW_COUNT
