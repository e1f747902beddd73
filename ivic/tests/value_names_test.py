#!/usr/bin/env python3
"""The enumeration values' constants as the generator makes them (ivic/idl_values.py, run through
ivic/make_c_api.py): how names are cut into words, what the IDL reader takes from an enumeration, and
that the generator stops, saying why, on two constants of one name and on anything it cannot read.
(ivic_values_c_test checks the built header's values against the type libraries.)

Usage: value_names_test.py <ivic folder> <ZelkorACPwr.h>
"""
import os
import re
import subprocess
import sys
import tempfile

# (enumerator, constant): the examples users were given, then each rule of the word splitting.
NAMES = [
    ("ZelkorACPwrOutputModeAC", "ZELKORACPWR_VAL_OUTPUT_MODE_AC"),
    ("ZelkorACPwrOutputModeACDC", "ZELKORACPWR_VAL_OUTPUT_MODE_ACDC"),
    ("IviACPwrMeasurementGroupWaveform", "ZELKORACPWR_VAL_MEASUREMENT_GROUP_WAVEFORM"),
    # An acronym ends at the capital that begins the next word.
    ("ZelkorACPwrMeasurementACDCCurrent", "ZELKORACPWR_VAL_MEASUREMENT_ACDC_CURRENT"),
    ("IviACPwrDCGenerationModeACPlusDC", "ZELKORACPWR_VAL_DC_GENERATION_MODE_AC_PLUS_DC"),
    ("ZelkorACPwrReferenceSourceRPVoltage", "ZELKORACPWR_VAL_REFERENCE_SOURCE_RP_VOLTAGE"),
    ("IviACPwrMeasurementTypeVoltageRmsLN", "ZELKORACPWR_VAL_MEASUREMENT_TYPE_VOLTAGE_RMS_LN"),
    # A number after an acronym belongs to it; after a word it is a word; before its unit it keeps it.
    ("ZelkorACPwrMS704StepModeSingle", "ZELKORACPWR_VAL_MS704_STEP_MODE_SINGLE"),
    ("ZelkorACPwrDO160TestStandardRTCA2", "ZELKORACPWR_VAL_DO160_TEST_STANDARD_RTCA2"),
    ("ZelkorACPwrPowerOnStateRCL0", "ZELKORACPWR_VAL_POWER_ON_STATE_RCL0"),
    ("ZelkorACPwrDO160EquipmentGroup1", "ZELKORACPWR_VAL_DO160_EQUIPMENT_GROUP_1"),
    ("ZelkorACPwrVoltageRange150", "ZELKORACPWR_VAL_VOLTAGE_RANGE_150"),
    ("ZelkorACPwrMS704PowerFailTestCombinationMode1", "ZELKORACPWR_VAL_MS704_POWER_FAIL_TEST_COMBINATION_MODE_1"),
    ("ZelkorACPwrMS704TestFrequency60Hz", "ZELKORACPWR_VAL_MS704_TEST_FREQUENCY_60HZ"),
    ("ZelkorACPwrMIL704TestFrequency400Hz", "ZELKORACPWR_VAL_MIL704_TEST_FREQUENCY_400HZ"),
    # Kept whole.
    ("ZelkorACPwrTHDModeRMSquare", "ZELKORACPWR_VAL_THD_MODE_RMSQUARE"),
    ("ZelkorACPwrDO160TestStandardEuroCAE", "ZELKORACPWR_VAL_DO160_TEST_STANDARD_EUROCAE"),
    # The type library's spelling stays.
    ("ZelkorACPwrOuputFrequencyModeFixed", "ZELKORACPWR_VAL_OUPUT_FREQUENCY_MODE_FIXED"),
]

# An enumeration as the reader must take it: help strings holding braces, commas and "//", comments,
# attributes on an enumerator, hexadecimal and negative values, values left to count on.
READ_IDL = r'''
// enum ZelkorACPwrCommentedEnum { ZelkorACPwrCommentedOut = 9 }
typedef [public, v1_enum, helpstring("A } brace, a , comma // and a { brace")] enum ZelkorACPwrShapeEnum {
    ZelkorACPwrShapeSine = 0,          // the first
    [helpstring("Square, 50 % duty")] ZelkorACPwrShapeSquare,
    /* a block comment, } */
    ZelkorACPwrShapeFlags = 0x10,
    ZelkorACPwrShapeNext,
    ZelkorACPwrShapeBelow = -3,
    ZelkorACPwrShapeHigh = 0x80044215
} ZelkorACPwrShapeEnum;
typedef [public, v1_enum] enum ZelkorACPwrErrorCodesEnum { E_ZELKORACPWR_IO_TIMEOUT = 0x80044215 } ZelkorACPwrErrorCodesEnum;
'''
READ_EXPECTED = [("ZelkorACPwrShapeEnum", [
    ("ZELKORACPWR_VAL_SHAPE_SINE", "ZelkorACPwrShapeSine", 0),
    ("ZELKORACPWR_VAL_SHAPE_SQUARE", "ZelkorACPwrShapeSquare", 1),
    ("ZELKORACPWR_VAL_SHAPE_FLAGS", "ZelkorACPwrShapeFlags", 16),
    ("ZELKORACPWR_VAL_SHAPE_NEXT", "ZelkorACPwrShapeNext", 17),
    ("ZELKORACPWR_VAL_SHAPE_BELOW", "ZelkorACPwrShapeBelow", -3),
    ("ZELKORACPWR_VAL_SHAPE_HIGH", "ZelkorACPwrShapeHigh", 0x80044215 - 2**32),
])]

# (what, IDL text of the driver, IDL text of the class, words the refusal must hold)
ENUM = "typedef [public, v1_enum] enum {} {{ {} }} {};"
REFUSALS = [
    ("the two libraries give one name",
     ENUM.format("ZelkorACPwrModeEnum", "ZelkorACPwrModeAC = 0", "ZelkorACPwrModeEnum"),
     ENUM.format("IviACPwrModeEnum", "IviACPwrModeAC = 0", "IviACPwrModeEnum"),
     ["IviACPwrModeAC", "ZelkorACPwrModeAC", "ZELKORACPWR_VAL_MODE_AC"]),
    ("two spellings of one name",
     ENUM.format("ZelkorACPwrModeEnum", "ZelkorACPwrModeACDC = 0, ZelkorACPwrModeAcdc = 1", "ZelkorACPwrModeEnum"), "",
     ["ZelkorACPwrModeAcdc", "ZelkorACPwrModeACDC", "ZELKORACPWR_VAL_MODE_ACDC"]),
    ("a name the header has", ENUM.format("ZelkorACPwrTakenEnum", "ZelkorACPwrTaken = 0", "ZelkorACPwrTakenEnum"), "",
     ["ZelkorACPwrTaken", "ZELKORACPWR_VAL_TAKEN", "the header"]),
    ("an enumerator without its library's prefix",
     ENUM.format("ZelkorACPwrModeEnum", "ModeAC = 0", "ZelkorACPwrModeEnum"), "", ["ModeAC"]),
    ("a value that is no number",
     ENUM.format("ZelkorACPwrModeEnum", "ZelkorACPwrModeAC = 1 << 3", "ZelkorACPwrModeEnum"), "",
     ["ZelkorACPwrModeAC", "1 << 3"]),
    ("a value wider than 32 bits",
     ENUM.format("ZelkorACPwrModeEnum", "ZelkorACPwrModeAC = 0x100000000", "ZelkorACPwrModeEnum"), "",
     ["ZelkorACPwrModeAC", "32 bits"]),
    ("an enumeration without enumerators", ENUM.format("ZelkorACPwrEmptyEnum", "", "ZelkorACPwrEmptyEnum"), "",
     ["ZelkorACPwrEmptyEnum", "no enumerator"]),
    ("a name with an underscore",
     ENUM.format("ZelkorACPwrModeEnum", "ZelkorACPwrMode_AC = 0", "ZelkorACPwrModeEnum"), "", ["Mode_AC"]),
    ("an IDL without enumerations", "interface IFoo;", "", ["no enumeration"]),
]


def refusal(function, *args):
    """The message a call ended the generator with, or None when it returned."""
    try:
        function(*args)
    except SystemExit as e:
        return str(e.code)
    return None


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def main(ivic, header):
    sys.path.insert(0, ivic)
    import idl_values
    failures = []
    for enumerator, expected in NAMES:
        got = idl_values.value_name(enumerator)
        if got != expected:
            failures.append(f"{enumerator}: named {got}, expected {expected}")

    with tempfile.TemporaryDirectory() as folder:
        path = write(folder, "read.idl", READ_IDL)
        got = idl_values.value_constants([path])
        if got != READ_EXPECTED:
            failures.append(f"the reader took {got}, expected {READ_EXPECTED}")

        for what, driver_text, class_text, words in REFUSALS:
            paths = [write(folder, "driver.idl", driver_text)] + ([write(folder, "class.idl", class_text)] if class_text else [])
            message = refusal(idl_values.value_constants, paths, ["ZELKORACPWR_VAL_TAKEN"])
            if message is None:
                failures.append(f"{what}: not refused")
            elif not all(w in message for w in words):
                failures.append(f"{what}: refused with '{message}', which does not name all of {words}")

        # The generator as the build runs it: a collision ends it with a status that fails the configure
        # step, and it writes no header.
        driver_idl = write(folder, "driver.idl", REFUSALS[0][1])
        class_idl = write(folder, "class.idl", REFUSALS[0][2])
        source = os.path.dirname(os.path.abspath(ivic))
        out_header = os.path.join(folder, "ZelkorACPwr.h")
        run = subprocess.run([sys.executable, os.path.join(ivic, "make_c_api.py"), os.path.join(ivic, "c_api.table"),
                              os.path.join(source, "ivicshared", "vi_types.h"), os.path.join(source, "module", "ZelkorACPwr.def"),
                              driver_idl, class_idl, out_header, os.path.join(folder, "ZelkorACPwr.def"),
                              os.path.join(folder, "status_rows.inc")], capture_output=True, text=True)
        if run.returncode == 0 or "ZELKORACPWR_VAL_MODE_AC" not in run.stderr or os.path.exists(out_header):
            failures.append(f"make_c_api.py on a collision: status {run.returncode}, said '{run.stderr.strip()}', "
                            f"header {'written' if os.path.exists(out_header) else 'not written'}")

    # The built header: the value constants are plain numbers, one name each, every name words of
    # capitals and digits.
    with open(header, encoding="utf-8") as f:
        values = re.findall(r"^#define (ZELKORACPWR_VAL_\w+) (.*)$", f.read(), re.M)
    for name, value in values:
        if not re.fullmatch(r"ZELKORACPWR_VAL(_[A-Z0-9]+)+", name) or not re.fullmatch(r"\d+|\(-\d+\)", value):
            failures.append(f"{name} {value}: not a name of words and a plain number")
    if len({n for n, _ in values}) != len(values) or not values:
        failures.append(f"the header's {len(values)} value constants do not have one name each")

    for failure in failures:
        print(failure)
    print(f"{len(NAMES)} names, {len(REFUSALS)} refusals, {len(values)} constants in the header; {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
