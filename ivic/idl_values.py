"""The enumeration values of the type libraries as the C header's constants, and the header's one rule
for cutting a name into words (the attribute ids' names use it too, through make_attributes.py).

make_c_api.py reads the enumerations of the driver's IDL (module/ZelkorACPwr.idl) and of the IviACPwr
class's (ivitypelibs/IviACPwrTypeLib.idl) with read_enumerations() and names each enumerator with
value_name(): ZELKORACPWR_VAL_ and the enumerator's name without its library's prefix, its words in
upper case joined by underscores (ZelkorACPwrOutputModeACDC -> ZELKORACPWR_VAL_OUTPUT_MODE_ACDC).
The IDL is the only source of the values: anything here that cannot be read for certain ends the
generator with a message instead of guessing.
"""
import re
import sys

# The libraries' prefixes, dropped from the names; an enumerator without one fails the generator.
PREFIXES = ("ZelkorACPwr", "IviACPwr")

# Enumerations that are no values of a C function's parameter or attribute. ZelkorACPwrErrorCodesEnum
# holds the driver's COM HRESULTs (0x8004421x); a C caller gets them as the statuses
# ZELKORACPWR_ERROR_*, which the header has from ivic/c_api.table.
NOT_VALUES = ("ZelkorACPwrErrorCodesEnum",)

# Word splitting. A word begins at a capital letter, a run of capitals is one word (an acronym: ACDC,
# THD, ESB) up to the capital that begins the next lower-case word (ACDCCurrent: ACDC, Current), and
# a number is a word of its own (Phase1: PHASE_1, Range150: RANGE_150) except in two places:
# - after an acronym it belongs to it, as in the names of standards and commands: MS704, DO160,
#   MIL704, RTCA2, RCL0;
# - before its unit it keeps the unit: 60Hz is 60HZ.
# Names that the rule would cut wrongly are kept whole: RMSquare (root-mean-square, not RM_SQUARE) and
# EuroCAE (the organisation EUROCAE, not EURO_CAE).
UNITS = ("Hz",)
WHOLE_WORDS = ("RMSquare", "EuroCAE")
WORD = re.compile("|".join(WHOLE_WORDS) + r"|[A-Z]+(?=[A-Z][a-z])|[A-Z][a-z]+|[A-Z]+|[a-z]+|[0-9]+")


def split_words(name):
    """The words of a name in the case they are written, numbers joined as described above; ValueError
    for a name that is not all letters and digits."""
    words = WORD.findall(name)
    if "".join(words) != name:
        raise ValueError(f"'{name}' holds characters that are no part of a word")
    joined = []
    for word in words:
        if joined and word.isdigit() and joined[-1].isupper():
            joined[-1] += word
        elif joined and word in UNITS and joined[-1][-1].isdigit():
            joined[-1] += word
        else:
            joined.append(word)
    return joined


def value_name(enumerator):
    """ZELKORACPWR_VAL_ and the enumerator's words without its library's prefix; ValueError for an
    enumerator without a prefix or with characters of no word."""
    prefix = next((p for p in PREFIXES if enumerator.startswith(p)), None)
    if prefix is None or len(enumerator) == len(prefix):
        raise ValueError(f"the enumerator {enumerator} does not begin with {' or '.join(PREFIXES)} and a name")
    return "ZELKORACPWR_VAL_" + "_".join(w.upper() for w in split_words(enumerator[len(prefix):]))


# IDL text: string literals and comments go first, so that a brace, a semicolon or "//" inside a help
# string is no part of the syntax.
TOKEN = re.compile(r'"(?:\\.|[^"\\])*"|//[^\n]*|/\*.*?\*/|.', re.S)
ENUM = re.compile(r"\benum\s+(\w+)\s*\{([^{}]*)\}")
ENUMERATOR = re.compile(r"^(?:\[[^\]]*\]\s*)?([A-Za-z_]\w*)\s*(?:=\s*(.+?))?$", re.S)
NUMBER = re.compile(r"^(-?)\s*(0[xX][0-9a-fA-F]+|[0-9]+)[lLuU]*$")


def without_strings_and_comments(text):
    out = []
    for token in TOKEN.findall(text):
        if token.startswith('"'):
            out.append('""')
        elif token.startswith("//") or token.startswith("/*"):
            out.append(" ")
        else:
            out.append(token)
    return "".join(out)


def read_enumerations(path):
    """[(type name, [(enumerator, value)])] in the order the IDL declares them; each value is the
    32-bit signed number the type library holds (0x80044214 is negative, as a ViInt32 would be)."""
    with open(path, encoding="utf-8") as f:
        text = without_strings_and_comments(f.read())
    enumerations = []
    for m in ENUM.finditer(text):
        name, body = m.group(1), m.group(2)
        where = f"{path}:{text.count(chr(10), 0, m.start()) + 1}: enum {name}"
        values, following = [], 0
        for item in (i.strip() for i in body.split(",")):
            if not item:
                continue
            e = ENUMERATOR.match(item)
            if not e:
                sys.exit(f"{where}: cannot read the enumerator '{item}'")
            if e.group(2) is None:
                value = following  # as C counts on from the one before
            else:
                n = NUMBER.match(e.group(2).strip())
                if not n:
                    sys.exit(f"{where}: the value of {e.group(1)} is no number: '{e.group(2).strip()}'")
                value = int(n.group(2), 0) * (-1 if n.group(1) else 1)
            if not -2**31 <= value < 2**32:
                sys.exit(f"{where}: the value of {e.group(1)} does not fit 32 bits")
            value = value - 2**32 if value >= 2**31 else value
            values.append((e.group(1), value))
            following = value + 1
        if not values:
            sys.exit(f"{where}: no enumerator")
        enumerations.append((name, values))
    if not enumerations:
        sys.exit(f"{path}: no enumeration found")
    return enumerations


def value_constants(idl_paths, taken_names=()):
    """[(type name, [(constant, enumerator, value)])] of every enumeration of the IDL files but those
    of NOT_VALUES. Two enumerators that give one name, or a name the header already uses
    (taken_names), end the generator: a constant must say which value it is."""
    out, owners = [], {name: "the header" for name in taken_names}
    for path in idl_paths:
        for type_name, values in read_enumerations(path):
            if type_name in NOT_VALUES:
                continue
            rows = []
            for enumerator, value in values:
                try:
                    constant = value_name(enumerator)
                except ValueError as e:
                    sys.exit(f"{path}: enum {type_name}: {e}")
                if constant in owners:
                    sys.exit(f"{path}: {enumerator} and {owners[constant]} both give the constant {constant}")
                owners[constant] = f"{enumerator} ({path})"
                rows.append((constant, enumerator, value))
            out.append((type_name, rows))
    return out
