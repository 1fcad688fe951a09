#!/usr/bin/env python3
"""Writes the Component Manager registration of the unit, Tandrel.rsrc, in the
resource-file format: the component ('thng') with its name and description
('STR ') and its entry name ('dlle'), one entry point per architecture.

  write-registration-resource.py OUTPUT TYPE SUBTYPE MANUFACTURER VERSION NAME DESCRIPTION ENTRY
"""
import struct
import sys

# Component registration flags and platform types, as the Component Manager
# defines them.
COMPONENT_DO_AUTO_VERSION = 1 << 0
COMPONENT_HAS_MULTIPLE_PLATFORMS = 1 << 3
CMP_THREAD_SAFE = 1 << 28
PLATFORM_X86_64_NATIVE_ENTRY_POINT = 8
PLATFORM_ARM64_NATIVE_ENTRY_POINT = 9

RES_PURGEABLE = 0x20
NAME_ID, INFO_ID, ENTRY_ID, COMPONENT_ID = 1000, 1001, 1000, 1000
DATA_OFFSET = 256  # after the header and the space reserved for the system and the application


def code(text):
    if len(text) != 4 or not text.isascii():
        raise SystemExit(f"not a four-character code: {text!r}")
    return text.encode("ascii")


def pascal_string(text):
    data = text.encode("mac_roman")
    if len(data) > 255:
        raise SystemExit(f"longer than a Pascal string: {text!r}")
    return bytes([len(data)]) + data


def component(type_, subtype, manufacturer, version):
    reference = lambda res_type, res_id: res_type + struct.pack(">h", res_id)
    platforms = [PLATFORM_X86_64_NATIVE_ENTRY_POINT, PLATFORM_ARM64_NATIVE_ENTRY_POINT]
    data = type_ + subtype + manufacturer + struct.pack(">II", 0, 0)  # flags, flags mask
    data += reference(b"\0\0\0\0", 0)          # code: none, the platform list names it
    data += reference(b"STR ", NAME_ID)
    data += reference(b"STR ", INFO_ID)
    data += reference(b"\0\0\0\0", 0)          # no icon
    data += struct.pack(">iihi", version,
                        COMPONENT_HAS_MULTIPLE_PLATFORMS | COMPONENT_DO_AUTO_VERSION,
                        0, len(platforms))  # icon family, platform count
    for platform in platforms:
        data += struct.pack(">I", CMP_THREAD_SAFE) + reference(b"dlle", ENTRY_ID) + struct.pack(">h", platform)
    return data


def resource_file(resources):
    """resources: (type, id, name or None, attributes, data), in the file's order."""
    data = b""
    types = {}
    names = b""
    for res_type, res_id, name, attributes, body in resources:
        name_offset = -1
        if name is not None:
            name_offset = len(names)
            names += pascal_string(name)
        types.setdefault(res_type, []).append(
            struct.pack(">hhB", res_id, name_offset, attributes) + len(data).to_bytes(3, "big") + b"\0" * 4)
        data += struct.pack(">I", len(body)) + body

    type_list_length = 2 + 8 * len(types)
    type_list = struct.pack(">h", len(types) - 1)
    references = b""
    for res_type, entries in types.items():
        type_list += res_type + struct.pack(">hh", len(entries) - 1, type_list_length + len(references))
        references += b"".join(entries)

    map_header_length = 16 + 4 + 2 + 2 + 2 + 2
    map_length = map_header_length + len(type_list) + len(references) + len(names)
    header = struct.pack(">IIII", DATA_OFFSET, DATA_OFFSET + len(data), len(data), map_length)
    resource_map = (header + struct.pack(">IhH", 0, 0, 0)  # next map, file reference, attributes
                    + struct.pack(">HH", map_header_length, map_header_length + len(type_list) + len(references))
                    + type_list + references + names)
    return header + b"\0" * (DATA_OFFSET - len(header)) + data + resource_map


def main(output, type_, subtype, manufacturer, version, name, description, entry):
    resources = [
        (b"STR ", NAME_ID, None, RES_PURGEABLE, pascal_string(name)),
        (b"STR ", INFO_ID, None, RES_PURGEABLE, pascal_string(description)),
        (b"dlle", ENTRY_ID, None, 0, entry.encode("ascii") + b"\0"),
        (b"thng", COMPONENT_ID, "Tandrel", 0,
         component(code(type_), code(subtype), code(manufacturer), int(version, 0))),
    ]
    with open(output, "wb") as f:
        f.write(resource_file(resources))


if __name__ == "__main__":
    if len(sys.argv) != 9:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
