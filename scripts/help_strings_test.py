#!/usr/bin/env python3
"""Fails when a help string of the driver's type library differs from the one its interface publishes.

The tables below hold the help strings the driver's interfaces, members and enumerations carry, where
they are fixed: an interface's own under "", a property's under its name (its get and put share it),
None for a member that has none. The type library is read from its one source, the IDL. Each run
first proves that the check finds a changed interface, member and enumeration text.

Usage: help_strings_test.py <source root>
"""
import os
import re
import sys

INTERFACES = {
    "IZelkorACPwrSystem": {
        "": "IZelkorACPwrSystem interface.",
        "Clear": "Clears the error queue as well as the following registers: Standard Event Status, Operation Event Status, Questionable Event Status, Status Byte.",
        "GetAccumulatedTime": "Returns the total number of accumulated hours, minutes and seconds for the power source.",
        "SaveState": "Stores the current state of the AC source to a specified location in memory.",
        "RecallState": "Restores the AC source to a state that was previously stored in memory using the SaveState function.",
        "PowerOnReset": "Performs a power-on reset of the instrument.",
        "WaitForOperationComplete": "Issues the standard *OPC? query to the instrument, and verifies that the response code is equal to 1.",
        "ReadBytes": "Reads a complete response from the instrument.",
        "ReadString": "Reads a complete response from the instrument as a string.",
        "WriteBytes": "Write an array of bytes to the device.",
        "WriteString": "Write a string to the device.",
        "GetModulesPresent": "Gets a value indicating the presence of modules at the specified address.  The value returned is a 16-bit word indicating the precense of the modules in the chassis.",
        "GetAllModulesPresent": "Gets the modules present in all chassis in the system.  The values returned is an array of 16-bit words, each indicating the presence of the modules in a particular chassis.",
        "GetAllModulesStatus": "Gets the status of the modules in all chassis in the system.  The values returned is an array of 16-bit words, each indicating the status of the module in a particular chassis.",
        "GetModulesStatus": "Gets the status of the module at the specified address.  The value returned is a 16-bit word indicating the status of the modules in the chassis.",
        "DirectIO": "Returns a direct reference to the underlying formated I/O interface.",
        "Temperature": "Gets the internal ambient temperature of the power source in degrees Celsius.",
        "Configuration": "Gets the installed options and configuration settings of the power source.",
        "SCPIVersion": "Gets the SCPI version number to which the AC source complies.",
        "PowerOnStatusClearEnabled": "Controls the automatic clearing at power-on of the Service Request Enable and Standard Event Status Enable registers.",
        "InstalledOptions": "Gets the installed options for the power source.",
        "IOTimeout": "Gets or sets the I/O timeout value in milliseconds.",
        "ChassisCount": "Gets the number of chassis installed in the system.",
        "Date": "Gets or sets the current date in the format dd/mm/yy. Where the dd is the day of the month mm is the month and yy is the year.",
        "Time": "Gets or sets the current time in the format hh/mm/ss. Where the hh is the hour of the day represented in 1 to 24, mm is the minutes and ss is the seconds.",
        "PowerOnSetup": "Pointer to the IZelkorACPwrSystemPowerOnSetup interface.",
    },
    "IZelkorACPwrMeasurement": {
        "": "IZelkorACPwrMeasurement interface.",
        "Measure": "Triggers the acquisition of a new measurement before returning a reading.",
        "ResetPeakCurrent": "Resets the peak current hold value.",
        "Fetch": "Returns a reading computed from previously acquired data.",
        "THDMode": "Gets or sets the mode to be used for THD calculations.",
        "CouplingMode": "Get or sets the coupling mode for the ADC of the measurement system.",
        "TriggerDelay": "Gets or sets the trigger point expressed in seconds relative to the start of the returned data record when an acquire trigger is used.",
        "TriggerDelayPoints": "Gets or sets the trigger point expressed in sample points relative to the start of the returned data record when an acquire trigger is used.",
        "SamplePeriod": "Gets or sets the time period in microseconds between samples.",
        "Array": "Pointer to the IZelkorACPwrMeasurementArray interface.",
        "Harmonics": "Pointer to the IZelkorACPwrMeasurementHarmonics interface.",
    },
    "IZelkorACPwrCalibration": {
        "": "IZelkorACPwrCalibration interface.",
        "CalibrateCurrent": "Initiates the calibration of the AC current metering circuits.",
        "CalibrateVoltage": "Initiates the calibration of the AC voltage metering circuits.",
        "Save": "Saves any new calibration constants following a current or voltage calibration procedure to nonvolatile memory.",
        "SetCurrentCalibrationDate": "Sets the current calibration date.",
        "SetNextCalibrationDate": "Sets the next calibration date.",
        "CalibrateExternalInput": "Intitiates the calibration of the converter used to measure the level of the external signal input.",
        "ZeroExternalOffset": "Zeros the converter used for measuring the external input signal.",
        "CurrentCalibrationCoefficient": "Gets the actual AC current calibration coefficient.",
        "SinglePhaseCurrentCalibrationCoefficient": "Gets the single-phase mode current measurement calibration coefficient.",
        "ActualVoltageCalibrationCoefficient": "Gets the actual voltage calibration coefficient.",
        "Password": "Unlocks calibration mode, allowing non-query calibration commands to be accepted by the instrument.",
        "PhaseCalibrationCoefficient": "Gets or sets the phase calibration coefficient.",
        "OutputVoltageCalibrationCoefficient": "Gets the output voltage calibration coefficient.",
        "ExternalGain": "Gets or sets the external gain with the ALC OFF.  Valid values are 0 to 4095.",
        "ExternalInputVoltage": "Reads the level of the external input voltage.",
        "ExternalOffset": "Gets the external offset value.",
    },
    "IZelkorACPwrMeasurementArray": {
        "": "IZelkorACPwrMeasurementArray interface.",
        "Fetch": "Returns an array of values computed from previously acquired data.",
        "Measure": "Triggers the acquisition of a new measurement before returning an array of requested values.",
        "DataFormat": "Gets or sets the array data format to be used.",
    },
    "IZelkorACPwrMeasurementHarmonics": {
        "": "IZelkorACPwrMeasurementHarmonics interface.",
        "Fetch": "Returns the Nth harmonic reading computed from previously acquired data.",
        "Measure": "Triggers the acquisition of a new measurement before returning the requested Nth harmonic reading.",
    },
    "IZelkorACPwrOutputCurrent": {
        "Level": "Gets or sets the RMS current limit of the selected output phase.",
        "ProtectionDelay": "Gets or sets the time in seconds to hold off an overcurrent trip of the output voltage.",
        "ProtectionEnabled": "Enables or disables the AC source overcurrent (OC) protection function.",
    },
    "IZelkorACPwrOutputFrequency": {
        "": "IZelkorACPwrOutputFrequency interface.",
        "Value": "Gets or sets the frequency in Hertz of the output waveform.",
        "Mode": "Gets or sets a value indicating how the output frequency is controlled.",
        "SlewRate": "Gets or sets the rate in Hertz at which frequency changes for all programmed changes in output frequency.",
        "SlewMode": "Gets or sets how the frequency slew rate is controlled during a triggered output transient.",
        "TriggeredSlewRate": "Gets or sets the rate in Hertz at which frequency changes during a triggered output transient.",
        "TriggeredValue": "Gets or sets the frequency in Hertz that the output will be set to during a triggered step or pulse transient.",
    },
    "IZelkorACPwrOutputPhase": {
        "": "IZelkorACPwrOutputPhase interface.",
        "Mode": "Gets or sets how the output phase is controlled during a triggered output transient.",
        "Value": "Gets or sets the phase in degrees of the output voltage waveform relative to an internal reference.",
        "TriggeredValue": "Gets or sets the output phase when a triggered step or pulse transient occurs.",
    },
    "IZelkorACPwrOutputWaveformArbitrary": {
        "": "IZelkorACPwrOutputWaveformArbitrary interface.",
        "Create": "Defines a new waveform with the given name and data points.",
        "Delete": "Deletes the user-defined waveform with the given name.",
        "DeleteAll": "Deletes all user-defined waveforms stored in the instrument.",
        "GetCatalog": "Returns the list of waveforms defined in the instrument.",
    },
    "IZelkorACPwrOutputPulse": {
        "": "IZelkorACPwrOutputPulse interface.",
        "Count": "Gets or sets the number of pulses that are output when a triggered output transient occurs.",
        "DutyCycle": "Gets or sets the duty cycle of the triggered output pulse.",
        "Period": "Gets or sets the period, in seconds, of a triggered output transient.",
        "Width": "Gets or sets the width, in seconds, of a transient output pulse.",
        "HoldMode": "Gets or sets a value indicating whether the pulse width or the duty cycle is to be held constant when the pulse period changes.",
    },
    "IZelkorACPwrOutputVoltage": {
        "": "IZelkorACPwrOutputVoltage interface.",
        "ALCMode": "Gets or sets the various auto level control (ALC) modes.",
        "ACLevel": "Gets or sets the output voltage of the power source when in AC mode.",
        "TriggeredLevel": "Gets or sets the AC RMS amplitude that the output waveform will be set to during a triggered step or pulse transient.",
        "OVPLevel": "Gets or sets the overvoltage protection (OVP) level of the AC source.",
        "SlewRate": "Gets or sets the slew rate in volts/second for all programmed changes in the AC RMS output voltage level of the AC source.",
        "TriggeredSlewRate": "Gets or sets the slew rate in volts/second that will be set during a triggered step or pulse transient.",
        "Mode": "Gets or sets how the AC RMS output voltage is controlled during a triggered output transient.",
        "Range": "Gets or sets the voltage range of the AC source.",
        "SlewMode": "Gets or sets how the output voltage slew rate is controlled during a triggered output transient.",
        "DCLevel": "Gets or sets the output voltage of the power source when in DC mode.",
        "DCOffset": "Gets or sets the output voltage of the power source as a percentage of AC RMS voltage when in ACDC mode.",
        "ReferenceLevel": None,
        "ReferenceMode": "Gets or sets the source of the voltage reference.",
    },
    "IZelkorACPwrOutputList": {
        "GetDwellTimes": "Gets the sequence of list dwell times.",
        "SetDwellTimes": "Sets the sequence of list dwell times.",
        "SetFrequencyList": "Sets the sequence of frequency list points.",
        "GetFrequencyList": "Gets the sequence of list frequencies.",
        "GetFrequencySlewList": "Gets the sequence of frequency slew list points.",
        "GetPhaseList": "Gets the sequence of phase list points.",
        "GetTriggerOutputList": "Gets the sequence of Trigger Out list points.",
        "GetVoltageList": "Gets the sequence of voltage list points.",
        "GetVoltageSlewList": "Gets the sequence of output offset slew list points.",
        "SetFrequencySlewList": "Sets the sequence of frequency slew list points.",
        "SetPhaseList": "Sets the sequence of phase list points.",
        "SetTriggerOutputList": "Sets the sequence of Trigger Out list points.",
        "SetVoltageList": "Sets the sequence of voltage list points.",
        "SetVoltageSlewList": "Sets the sequence of output offset slew list points.",
        "GetShapeList": "Gets the sequence of waveform shape names.",
        "SetShapeList": "Sets the sequence of waveform shape names.",
        "Count": "Gets or sets the number of times that a list is executed before it is completed.",
        "DwellPointsCount": "Gets the number of points specified in the currently configured dwell times list.",
        "FrequencyPointsCount": "Gets the number of points specified in the currently configured frequency list.",
        "FrequencySlewPointsCount": "Gets the number of points specified in the currently configured frequency slew list.",
        "PhasePointsCount": "Gets the number of points specified in the currently configured phase list.",
        "ShapePointsCount": "Gets the number of points specified in the currently configured waveform shape list.",
        "TriggerOutputListPointsCount": "Gets the number of points specified in the currently configured trigger output list.",
        "VoltageListPointsCount": "Gets the number of points specified in the currently configured voltage list.",
        "VoltageSlewListPointsCount": "Gets the number of points specified in the currently configured voltage slew list.",
        "StepMode": "Gets or sets how the list sequencing responds to triggers.",
    },
    "IZelkorACPwrStatus": {
        "Operation": "Pointer to the IZelkorACPwrStatusOperation interface.",
        "Questionable": "Pointer to the IZelkorACPwrStatusQuestionable interface.",
        "StandardEvent": "Pointer to the IZelkorACPwrStatusStandardEvent interface.",
        "StatusByte": "Pointer to the IZelkorACPwrStatusStatusByte interface.",
    },
    "IZelkorACPwrStatusOperation": {
        "ConditionRegister": "Gets the value of the Operation Condition register.",
        "EnableRegister": "Gets or sets the value of the Operation Enable register.",
        "EventRegister": "Gets or sets the value of the Operation Event register.",
    },
    "IZelkorACPwrStatusQuestionable": {
        "ConditionRegister": "Gets the value of the Questionable Condition register.",
        "EnableRegister": "Gets or sets the value of the Questionable Enable register.",
        "EventRegister": "Gets the value of the Questionable Event register.",
        "PhaseSpecific": "Pointer to the IZelkorACPwrStatusQuestionablePhaseSpecific interface.",
    },
    "IZelkorACPwrStatusStandardEvent": {
        "EnableRegister": "Get or sets the value of the Standard Event Status Enable register.",
        "EventRegister": "Gets the value of the Standard Event Status register.",
    },
    "IZelkorACPwrStatusStatusByte": {
        "ConditionRegister": "Gets the value of the Status Byte register.",
        "EnableRegister": "Gets or sets the value of the Service Request Enable register.",
    },
    "IZelkorACPwrStatusQuestionablePhaseSpecific": {
        "ConditionRegister": "Gets the value of the Questionable Condition register for a specific output of a three-phase power source.",
        "EnableRegister": "Gets or sets the value of the Questionable Enable register for a specific output of a three-phase power source.",
        "EventRegister": "Gets or sets the value of the Questionable Event register for a specific output of a three-phase power source.",
    },
    "IZelkorACPwrDO160": {
        "": "IZelkorACPwrDO160 interface.",
        "Standard": "Gets or sets the test standard to use.",
        "Group": "Gets or sets the equipment group to use.",
        "Normal": "Pointer to the IZelkorACPwrDO160Normal interface.",
        "Emergency": "Pointer to the IZelkorACPwrDO160Emergency interface.",
        "Abnormal": "Pointer to the IZelkorACPwrDO160Abnormal interface.",
    },
    "IZelkorACPwrDO160Normal": {
        "": "IZelkorACPwrDO160Normal interface.",
        "SetVoltageAndFrequencyMax": "Sets the voltage and frequency to the maximum level for the normal operation.",
        "SetVoltageAndFrequencyMin": "Sets the voltage and frequency to the minimum level for the normal operation.",
        "UnbalanceVoltage": "This command will unbalance the voltage level for each phase to the normal high and low operating voltage of each phase.",
        "SetVoltageDistortion": "Sets the voltage distortion to 5% for the duration of the test.",
        "GenerateVoltageSurge": "Generates the voltage levels required to generate a normal voltage source.",
        "FrequencyTransient": ".",
        "FrequencyVariation": ".",
        "VoltageModulation": "This command will cause output voltage modulation.",
        "VoltageInterruption": "Gets or sets the output voltage interruption level.",
        "FrequencyModulation": "This command will cause output frequency modulation.",
    },
    "IZelkorACPwrDO160Emergency": {
        "": "IZelkorACPwrDO160Emergency interface.",
        "SetVoltageAndFrequencyMin": "Sets the voltage and frequency to the minimumlevel for the emergency operation.",
        "SetVoltageAndFrequencyMax": "Sets the voltage and frequency to the maximum level for the emergency operation.",
        "UnbalanceVoltage": "Unbalances the voltage level for each phase to the emergency high and low operating voltage of each phase.",
    },
    "IZelkorACPwrDO160Abnormal": {
        "": "IZelkorACPwrDO160Abnormal interface.",
        "SetVoltageMin": "Sets the voltage to the minimum level for the abnormal operation.",
        "SetVoltageMax": "Sets the voltage to the maximum level for the abnormal operation.",
        "SetVoltageOver": "Sets the voltage to the surge level for the abnormal operation.",
        "SetVoltageUnder": "Sets the voltage to the under voltage level for the abnormal operation.",
        "SetVoltageUnbalance": "Changes the output voltage for phase A and B to 134V, and phase C to a voltage lower by a value specified by an offset.",
        "FrequencyTransient": ".",
    },
    "IZelkorACPwrMIL704": {
        "": "IZelkorACPwrMIL704 interface.",
        "Version": "Gets or sets the required test standard version.",
        "Frequency": "Gets or sets the nominal test frequency.",
        "SteadyState": "Pointer to the IZelkorACPwrMIL704SteadyState interface.",
        "Transient": "Pointer to the IZelkorACPwrMIL704Transient interface.",
        "Abnormal": "Pointer to the IZelkorACPwrMIL704Abnormal interface.",
        "Emergency": "Pointer to the IZelkorACPwrMIL704Emergency interface.",
    },
    "IZelkorACPwrMIL704SteadyState": {
        "": "IZelkorACPwrMIL704SteadyState interface.",
        "SetFrequencyLevel": "Sets the frequency level for the steady state operation.",
        "SetVoltageLevel": "Sets the voltage level for the steady state operation.",
        "SetVoltageModulation": "Sets the voltage modulation level for the steady state operation.",
        "SetVoltageUnbalance": "Sets the voltage unbalance level for the steady state operation.",
        "SetVoltageDistortion": "Sets the voltage distortion level for the steady state operation.",
        "SetFrequencyModulation": "Sets the frequency modulation for the steady state operation.",
        "SetPhaseAngleUnbalance": "Sets the phase angle unbalance for the steady state operation.",
    },
    "IZelkorACPwrMIL704Transient": {
        "": "IZelkorACPwrMIL704Transient interface.",
        "SetVoltageLow": "Sets the low voltage level for the transient state operation.",
        "SetVoltageHigh": "Sets the high voltage level for the transient state operation.",
        "SetFrequencyLow": "Sets the low frequency level for the transient state operation.",
        "SetFrequencyHigh": "Sets the high frequency level for the transient state operation.",
    },
    "IZelkorACPwrMIL704Abnormal": {
        "": "IZelkorACPwrMIL704Abnormal interface.",
        "SetFrequencyOver": "Sets the high frequency level for the abnormal state operation.",
        "SetFrequencyUnder": "Sets the low frequency level for the abnormal state operation.",
        "SetVoltageOver": "Sets the high voltage level for the abnormal state operation.",
        "SetVoltageUnder": "Sets the low voltage level for the abnormal state operation.",
    },
    "IZelkorACPwrMIL704Emergency": {
        "": "IZelkorACPwrMIL704Emergency interface.",
        "SetVoltageLevel": "Sets the voltage level for the emergency state operation.",
        "SetFrequencyLevel": "Sets the frequency level for the emergency state operation.",
    },
    "IZelkorACPwrOutputImpedance": {
        "": "IZelkorACPwrOutputImpedance interface.",
        "Enabled": "Enables or disables the source output impedance programming.",
        "Resistive": "Gets or sets the real part of the output impedance of the AC source in milliohms.",
        "Inductive": "Gets or sets the reactive part of the output impedance of the AC source in micro Henrys.",
    },
    "IZelkorACPwrOutputInterharmonics": {
        "": "IZelkorACPwrOutputInterharmonics interface.",
        "CouplingEnabled": "Enables or disables coupling.  When enabled, the reference voltage for the interharmonics is programmed to a value equal to the AC program value.  When disabled, the coupling is turned off, the reference voltage must be programmed to a value between 0 and",
        "Enabled": "Enables or disables the interharmonics generator. This property must be enabled before executing any other related interharmonics commands.",
        "Frequency": "Gets or sets the interharmonic frequency.  This frequency may range from 1Hz to 2400Hz with 1Hz resolution.",
        "Reference": "Gets or sets the interharmonic reference voltage.  The coupling must be enabled to set this value. Valid values are 0 to 250 V.",
        "Voltage": "Gets or sets the interharmonic voltage as a percentage of the reference voltage. Valid values are from 0 to 20%.",
    },
}

ENUMERATIONS = {
    "ZelkorACPwrALCModeEnum": "Selects the various auto level control (ALC) modes.",
    "ZelkorACPwrOutputVoltageModeEnum": "Determines how AC RMS output voltage is controlled during a triggered output transient.",
    "ZelkorACPwrReferenceSourceEnum": "Specifies the voltage reference source.",
    "ZelkorACPwrOuputFrequencyModeEnum": "Determines how output frequency is controlled during a triggered output transient.",
    "ZelkorACPwrOutputFrequencySlewModeEnum": "Determines how output frequency slew rate is controlled during a triggered output transient.",
    "ZelkorACPwrWaveformModeEnum": "Selects how the waveform shape is controlled during a triggered output transient.",
    "ZelkorACPwrPulseHoldModeEnum": "Specifies whether the pulse width or duty cycle is to be held constant when the pulse period changes.",
    "ZelkorACPwrListStepModeEnum": "Specifies how the list sequencing responds to triggers.",
    "ZelkorACPwrMeasurementCouplingEnum": "Selects the coupling mode for the ADC of the measurement system.",
    "ZelkorACPwrMeasurementDataFormatEnum": "Selects the waveform array data format to be used.",
    "ZelkorACPwrDO160TestStandardEnum": "Selects the proper test standard.",
    "ZelkorACPwrDO160EquipmentGroupEnum": "Selects the equipment group to use.",
    "ZelkorACPwrMIL704TestStandardEnum": "Selects the required test standard version.",
    "ZelkorACPwrMeasurementEnum": "Specifies which measurement value is desired.",
    "ZelkorACPwrTHDModeEnum": "Selects the calculation method for THD measurements.",
    "ZelkorACPwrHarmonicMeasurementEnum": "Specifies which harmonic measurement value is desired.",
    "ZelkorACPwrArrayMeasurementEnum": "Specifies which measurement values are desired.",
    "ZelkorACPwrMIL704TestFrequencyEnum": "Selects the nominal test frequency.",
}


HELP = re.compile(r'helpstring\("((?:[^"\\]|\\.)*)"\)')


def help_of(attributes):
    found = HELP.search(attributes)
    return found.group(1) if found else None


def read_idl(text):
    """The interfaces' help strings with their members' (each a list: a property's get and put), and
    the enumerations' help strings."""
    text = re.sub(r"//[^\n]*", "", text)
    interfaces = {}
    for m in re.finditer(r"\[([^\]]*)\]\s*interface\s+(\w+)\s*:\s*\w+\s*\{(.*?)\n\s*\}", text, re.S):
        attributes, name, body = m.groups()
        members = {}
        for member in re.finditer(r"\[([^\]]*)\]\s*HRESULT\s+(\w+)\s*\(", body):
            members.setdefault(member.group(2), []).append(help_of(member.group(1)))
        interfaces[name] = (help_of(attributes), members)
    enumerations = {m.group(2): help_of(m.group(1)) for m in re.finditer(r"typedef\s*\[([^\]]*)\]\s*enum\s+(\w+)", text)}
    return interfaces, enumerations


def check(text):
    problems = []
    interfaces, enumerations = read_idl(text)
    for name, expected in INTERFACES.items():
        if name not in interfaces:
            problems.append(f"{name}: no such interface")
            continue
        own, members = interfaces[name]
        for member, help_string in expected.items():
            if member == "":
                if own != help_string:
                    problems.append(f"{name}: {own!r}, expected {help_string!r}")
                continue
            if member not in members:
                problems.append(f"{name}.{member}: no such member")
                continue
            for got in members[member]:
                if got != help_string:
                    problems.append(f"{name}.{member}: {got!r}, expected {help_string!r}")
    for name, help_string in ENUMERATIONS.items():
        got = enumerations.get(name, "<no such enumeration>")
        if got != help_string:
            problems.append(f"{name}: {got!r}, expected {help_string!r}")
    return problems


def self_test(text):
    """The check finds one changed text of each kind, and nothing else that the change did not cause."""
    faults = [
        ('helpstring("IZelkorACPwrCalibration interface.")', 'helpstring("IZelkorACPwrCalibration Interface")',
         "IZelkorACPwrCalibration: 'IZelkorACPwrCalibration Interface'"),
        ('helpstring("Gets the external offset value.")', 'helpstring("Gets the external offset.")',
         "IZelkorACPwrCalibration.ExternalOffset: 'Gets the external offset.'"),
        ('helpstring("Selects the nominal test frequency.")', 'helpstring("Selects the test frequency.")',
         "ZelkorACPwrMIL704TestFrequencyEnum: 'Selects the test frequency.'"),
    ]
    failures = []
    already = set(check(text))
    for original, changed, report in faults:
        if original not in text:
            failures.append(f"self-test: the IDL no longer holds {original}")
            continue
        found = [p for p in check(text.replace(original, changed, 1)) if p not in already]
        if len(found) != 1 or not found[0].startswith(report):
            failures.append(f"self-test: changing {original} found {found}")
    return failures


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    with open(os.path.join(root, "module", "ZelkorACPwr.idl"), encoding="utf-8") as f:
        text = f.read()
    problems = self_test(text) + check(text)
    for p in problems:
        print(p)
    if problems:
        return 1
    print(f"{sum(len(m) for m in INTERFACES.values())} interface and member help strings and "
          f"{len(ENUMERATIONS)} enumeration help strings as published")
    return 0


if __name__ == "__main__":
    sys.exit(main())
