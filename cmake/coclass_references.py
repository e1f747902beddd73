#!/usr/bin/env python3
"""Lists a coclass's interfaces of imported type libraries as references to those libraries.

    coclass_references.py IDL TLB LIBDIR...

widl writes a copy of an imported interface into the library when a coclass lists it (it refers to an
imported interface only as a base or as a parameter's type), and a copy would register that interface
as the library's own. So the IDL lists those interfaces in its coclasses inside
"#ifndef ZK_TYPE_LIBRARY_PASS", the type-library pass defines that name, and this script adds them to
the coclasses of widl's type library afterwards as references to their own libraries: each an import
entry of the library (the way widl refers to an imported base interface) and an implemented-interface
record of the coclass. The libraries are those the IDL names in importlib(), found in LIBDIR.

The type library is widl's "MSFT" file: a header, the type information offsets, a directory of
fifteen segments, the segments, then the member records of each type information. Only the segments
that grow change (the GUID table and its hash, the references, the import entries and files); the
member records move with them, and each type information's offset to its records moves as much.
"""
import re
import struct
import sys
import uuid

SEGMENTS = ("TYPEINFO", "IMPORTINFO", "IMPORTFILES", "REFERENCES", "GUIDHASH", "GUID", "NAMEHASH", "NAME",
            "STRING", "TYPEDESC", "ARRAYDESC", "CUSTDATA", "CUSTDATAGUID", "RES0E", "RES0F")
SEG = {name: i for i, name in enumerate(SEGMENTS)}
# The order in which widl writes the segments into the file.
FILE_ORDER = ("TYPEINFO", "GUIDHASH", "GUID", "REFERENCES", "IMPORTINFO", "IMPORTFILES", "NAMEHASH", "NAME",
              "STRING", "TYPEDESC", "ARRAYDESC", "CUSTDATA", "CUSTDATAGUID", "RES0E", "RES0F")
HEADER = struct.Struct("<21i")
TYPEINFO_SIZE = 0x64
TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS = 3, 4, 5
IMPINFO_OFFSET_IS_GUID = 0x00010000
IMPLTYPE_DEFAULT, IMPLTYPE_SOURCE = 0x1, 0x2
PAD = 0x57  # widl's filler byte


def fail(message):
    sys.exit(f"coclass_references.py: {message}")


class TypeLibrary:
    """An MSFT type library: the header, the segments as byte arrays and the member records behind them."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            data = f.read()
        if data[:4] != b"MSFT":
            fail(f"{path} is no MSFT type library")
        self.header = list(HEADER.unpack_from(data, 0))
        pos = HEADER.size
        self.help_dll = None
        if self.header[5] & 0x100:
            self.help_dll = data[pos:pos + 4]
            pos += 4
        count = self.header[8]
        self.typeinfo_offsets = list(struct.unpack_from(f"<{count}i", data, pos))
        pos += 4 * count
        self.directory = [list(struct.unpack_from("<4i", data, pos + 16 * i)) for i in range(15)]
        pos += 16 * 15
        self.segments = {}
        for name in FILE_ORDER:
            offset, length = self.directory[SEG[name]][:2]
            if offset == -1:
                self.segments[name] = bytearray()
                continue
            if offset != pos:
                fail(f"{path}: segment {name} at {offset}, expected at {pos}")
            self.segments[name] = bytearray(data[offset:offset + length])
            pos += length
        self.records_start = pos
        self.records = data[pos:]

    # -- reading ---------------------------------------------------------------------------------

    def typeinfo(self, index):
        return list(struct.unpack_from("<25i", self.segments["TYPEINFO"], self.typeinfo_offsets[index]))

    def name_at(self, offset):
        names = self.segments["NAME"]
        length = names[offset + 8]
        return names[offset + 12:offset + 12 + length].decode("ascii")

    def guid_at(self, offset):
        return uuid.UUID(bytes_le=bytes(self.segments["GUID"][offset:offset + 16]))

    def typeinfos(self):
        """(index, kind, name, GUID) of every type information."""
        for i in range(len(self.typeinfo_offsets)):
            record = self.typeinfo(i)
            guid = self.guid_at(record[11]) if record[11] != -1 else None
            yield i, record[0] & 0xF, self.name_at(record[13]), guid

    def library(self):
        """The library's GUID, version (major | minor << 16) and locale."""
        return self.guid_at(self.header[2]), self.header[6], self.header[4]

    def implemented(self, index):
        """The reference records of a coclass: (offset, reftype, flags)."""
        record = self.typeinfo(index)
        refs = self.segments["REFERENCES"]
        out, offset = [], record[21]
        for _ in range(record[19] & 0xFFFF):
            reftype, flags, _, following = struct.unpack_from("<4i", refs, offset)
            out.append((offset, reftype, flags))
            offset = following
        return out

    def import_files(self):
        """offset -> the GUID offset of each import file."""
        files, data, offset = {}, self.segments["IMPORTFILES"], 0
        while offset < len(data):
            guid_offset = struct.unpack_from("<i", data, offset)[0]
            encoded = struct.unpack_from("<H", data, offset + 12)[0]
            files[offset] = guid_offset
            offset += 12 + ((2 + (encoded >> 2) + 3) & ~3)
        return files

    def import_entries(self):
        """offset -> (flags, import file offset, GUID offset or index) of each import entry."""
        data = self.segments["IMPORTINFO"]
        return {offset: struct.unpack_from("<3i", data, offset) for offset in range(0, len(data), 12)}

    def find_guid(self, guid):
        data = self.segments["GUID"]
        for offset in range(0, len(data), 24):
            if self.guid_at(offset) == guid:
                return offset
        return None

    # -- growing -----------------------------------------------------------------------------------

    def add_guid(self, guid, hreftype):
        """The GUID's entry, made (and linked into its hash bucket) when the table has none."""
        found = self.find_guid(guid)
        if found is not None:
            return found
        raw = guid.bytes_le
        key = 0
        for i in range(8):
            key ^= struct.unpack_from("<h", raw, 2 * i)[0]
        bucket = (key & 0x1F) * 4
        hashes = self.segments["GUIDHASH"]
        offset = len(self.segments["GUID"])
        self.segments["GUID"] += raw + struct.pack("<2i", hreftype, struct.unpack_from("<i", hashes, bucket)[0])
        struct.pack_into("<i", hashes, bucket, offset)
        return offset

    def add_import_file(self, library_guid, version, file_name):
        for offset, guid_offset in self.import_files().items():
            if self.guid_at(guid_offset) == library_guid:
                return offset
        guid_offset = self.add_guid(library_guid, 2)  # 2: an imported library
        name = file_name.encode("ascii")
        encoded = struct.pack("<H", (len(name) << 2) | 1) + name
        encoded += bytes([PAD]) * (-len(encoded) % 4)
        offset = len(self.segments["IMPORTFILES"])
        self.segments["IMPORTFILES"] += struct.pack("<3i", guid_offset, self.header[4], version) + encoded
        return offset

    def add_import_entry(self, kind, file_offset, guid):
        """The import entry of an interface of another library, found by its GUID there."""
        guid_offset = self.find_guid(guid)
        if guid_offset is not None:
            for offset, (flags, entry_file, entry_guid) in self.import_entries().items():
                if flags & IMPINFO_OFFSET_IS_GUID and entry_file == file_offset and entry_guid == guid_offset:
                    return offset
        offset = len(self.segments["IMPORTINFO"])
        guid_offset = self.add_guid(guid, offset + 1)
        count = self.header[20]
        self.segments["IMPORTINFO"] += struct.pack("<3i", kind << 24 | IMPINFO_OFFSET_IS_GUID | count, file_offset, guid_offset)
        self.header[20] = count + 1
        return offset

    def add_implemented(self, index, hreftypes):
        """Records for the coclass's further interfaces; the first is the default when none is."""
        existing = self.implemented(index)
        has_default = any(flags & IMPLTYPE_DEFAULT and not flags & IMPLTYPE_SOURCE for _, _, flags in existing)
        refs = self.segments["REFERENCES"]
        first = len(refs)
        for n, hreftype in enumerate(hreftypes):
            flags = IMPLTYPE_DEFAULT if n == 0 and not has_default else 0
            following = first + 16 * (n + 1) if n + 1 < len(hreftypes) else -1
            refs += struct.pack("<4i", hreftype, flags, -1, following)
        if existing:
            struct.pack_into("<i", refs, existing[-1][0] + 12, first)
        table = self.segments["TYPEINFO"]
        at = self.typeinfo_offsets[index]
        if not existing:
            struct.pack_into("<i", table, at + 0x54, first)
        implemented = struct.unpack_from("<h", table, at + 0x4C)[0]
        struct.pack_into("<h", table, at + 0x4C, implemented + len(hreftypes))

    # -- writing -----------------------------------------------------------------------------------

    def save(self, path):
        pos = HEADER.size + (4 if self.help_dll else 0) + 4 * len(self.typeinfo_offsets) + 16 * 15
        for name in FILE_ORDER:
            entry = self.directory[SEG[name]]
            entry[0], entry[1] = (pos, len(self.segments[name])) if self.segments[name] else (-1, 0)
            pos += len(self.segments[name])
        moved = pos - self.records_start
        table = self.segments["TYPEINFO"]
        for at in self.typeinfo_offsets:
            records = struct.unpack_from("<i", table, at + 4)[0]
            if records < self.records_start:
                fail(f"{self.path}: member records at {records}, before the end of the segments")
            struct.pack_into("<i", table, at + 4, records + moved)
        out = bytearray(HEADER.pack(*self.header))
        if self.help_dll:
            out += self.help_dll
        out += struct.pack(f"<{len(self.typeinfo_offsets)}i", *self.typeinfo_offsets)
        for entry in self.directory:
            out += struct.pack("<4i", *entry)
        for name in FILE_ORDER:
            out += self.segments[name]
        out += self.records
        with open(path, "wb") as f:
            f.write(out)


def listed_in_coclasses(idl):
    """coclass name -> the interfaces its body lists, in order."""
    text = re.sub(r"//[^\n]*", "", idl)
    out = {}
    for m in re.finditer(r"\bcoclass\s+(\w+)\s*\{(.*?)\}", text, re.S):
        out[m.group(1)] = re.findall(r"\binterface\s+(\w+)\s*;", m.group(2))
    return out


def main():
    if len(sys.argv) < 4:
        fail("usage: coclass_references.py IDL TLB LIBDIR...")
    idl_path, tlb_path, directories = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(idl_path, encoding="utf-8") as f:
        idl = f.read()
    library = TypeLibrary(tlb_path)
    imported = {}  # interface name -> (kind, GUID, library GUID, version, file name)
    for file_name in re.findall(r'importlib\("([^"]+)"\)', idl):
        for directory in directories:
            try:
                other = TypeLibrary(f"{directory}/{file_name}")
            except FileNotFoundError:
                continue
            library_guid, version, _ = other.library()
            for _, kind, name, guid in other.typeinfos():
                if kind in (TKIND_INTERFACE, TKIND_DISPATCH):
                    imported.setdefault(name, (kind, guid, library_guid, version, file_name))
            break
    by_name = {name: (index, kind) for index, kind, name, _ in library.typeinfos()}
    own = {index: name for index, kind, name, _ in library.typeinfos()}
    for coclass, listed in listed_in_coclasses(idl).items():
        if coclass not in by_name or by_name[coclass][1] != TKIND_COCLASS:
            fail(f"{tlb_path} has no coclass {coclass}")
        index = by_name[coclass][0]
        present = set()
        entries = library.import_entries()
        for _, reftype, _ in library.implemented(index):
            if reftype & 3 == 0:
                present.add(own[library.typeinfo_offsets.index(reftype)])
            elif reftype - 1 in entries and entries[reftype - 1][0] & IMPINFO_OFFSET_IS_GUID:
                # Listed by reference already (a library this script has seen before).
                guid = library.guid_at(entries[reftype - 1][2])
                present.update(name for name, details in imported.items() if details[1] == guid)
        references = []
        for name in listed:
            if name in present:
                continue
            if name in by_name:
                fail(f"{coclass} lists {name}, which widl left out although it is the library's own")
            if name not in imported:
                fail(f"{coclass} lists {name}, found in no imported library")
            kind, guid, library_guid, version, file_name = imported[name]
            file_offset = library.add_import_file(library_guid, version, file_name)
            references.append(library.add_import_entry(kind, file_offset, guid) + 1)
        if references:
            library.add_implemented(index, references)
    library.save(tlb_path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
