#!/usr/bin/env python3
"""The registration resource two ways: au/Tandrel.r, compiled here as Rez
would compile it against the system's component templates, and the
Tandrel.rsrc the build wrote; every resource, and every field of the 'thng',
must agree.

  registration_resource_test.py [-d NAME=VALUE]... TANDREL_R TANDREL_RSRC

-d defines a macro as Rez's -d does: the build gives Rez the version so.

The templates are modelled from their public layout (docs/mac-bundles.md):
'STR ' is a pstring, 'dlle' a cstring, and 'thng' has thirteen fields, then,
when thng_RezTemplateVersion is 1 or more when the templates are included,
the version, registration flags, icon family and the platform list.
"""
import os
import re
import struct
import sys

# What the system's templates declare and define, as far as Tandrel.r uses it.
SYSTEM_TYPES = {b"STR ", b"dlle", b"thng"}
SYSTEM_CONSTANTS = {
    "componentDoAutoVersion": 1 << 0,
    "componentWantsUnregister": 1 << 1,
    "componentAutoVersionIncludeFlags": 1 << 2,
    "componentHasMultiplePlatforms": 1 << 3,
    "componentLoadResident": 1 << 4,
    "cmpThreadSafe": 1 << 28,
    "cmpIsMissing": 1 << 29,
    "cmpWantsRegisterMessage": 1 << 31,
    # An SDK old enough to know no arm64 platform; Tandrel.r names it itself.
    "platform68k": 1,
    "platformPowerPC": 2,
    "platformInterpreted": 3,
    "platformWin32": 4,
    "platformPowerPCNativeEntryPoint": 5,
    "platformIA32NativeEntryPoint": 6,
    "platformPowerPCNativeEntryPoint64": 7,
    "platformX86_64NativeEntryPoint": 8,
}
ATTRIBUTES = {"sysheap": 0x40, "purgeable": 0x20, "locked": 0x10, "protected": 0x08, "preload": 0x04}
# Rez's preprocessor directives; anything else stops it.
DIRECTIVES = {"define", "undef", "include", "if", "ifdef", "ifndef", "elif", "else", "endif", "printf"}

# (field, bytes): 4 a long (or a four-character literal), 2 an integer.
THNG_FIELDS = [("type", 4), ("subtype", 4), ("manufacturer", 4), ("flags", 4), ("flags mask", 4),
               ("code type", 4), ("code id", 2), ("name type", 4), ("name id", 2),
               ("info type", 4), ("info id", 2), ("icon type", 4), ("icon id", 2)]
THNG_EXTENDED_FIELDS = [("version", 4), ("registration flags", 4), ("icon family", 2)]
PLATFORM_FIELDS = [("component flags", 4), ("code type", 4), ("code id", 2), ("platform", 2)]

TOKEN = re.compile(r"""\s+|//[^\n]*|/\*.*?\*/|(?P<string>"(?:[^"\\]|\\.)*")|(?P<literal>'[^']{4}')
                       |(?P<number>0x[0-9A-Fa-f]+|\$[0-9A-Fa-f]+|[0-9]+)|(?P<name>[A-Za-z_][A-Za-z_0-9]*)
                       |(?P<punct><<|[{}(),;|+])""", re.S | re.X)


def tokens(text):
    found, at = [], 0
    while at < len(text):
        match = TOKEN.match(text, at)
        if not match:
            raise AssertionError(f"Rez cannot read {text[at:at + 20]!r}")
        at = match.end()
        if match.lastgroup:
            found.append((match.lastgroup, match.group(match.lastgroup)))
    return found


class Preprocessor:
    def __init__(self):
        self.macros = {}
        self.template_version = None  # the 'thng' template chosen at the system include
        self.output = []

    def run(self, path):
        live = [True]
        with open(path) as f:
            for line in f:
                directive = re.match(r"\s*#\s*(\w+)\s*(.*?)\s*$", line)
                if not directive:
                    if all(live):
                        self.output += self.expand(tokens(line))
                    continue
                name, rest = directive.groups()
                if name not in DIRECTIVES:
                    raise AssertionError(f"{path}: Rez knows no #{name}")
                if name == "endif":
                    live.pop()
                elif name == "else":
                    live[-1] = not live[-1]
                elif name in ("ifdef", "ifndef"):
                    live.append((rest in self.macros) == (name == "ifdef"))
                elif name in ("if", "elif", "printf"):
                    raise AssertionError(f"{path}: #{name} is not modelled here")
                elif not all(live):
                    continue
                elif name == "define":
                    macro, _, value = rest.partition(" ")
                    self.macros[macro] = tokens(value)
                elif name == "undef":
                    self.macros.pop(rest, None)
                elif rest.startswith("<"):
                    self.include_system_templates()
                else:
                    self.run(os.path.join(os.path.dirname(path), rest.strip('"')))

    def include_system_templates(self):
        version = self.macros.get("thng_RezTemplateVersion", [("number", "0")])
        self.template_version = number(version[0][1])

    def expand(self, found):
        out = []
        for kind, text in found:
            if kind == "name" and text in self.macros:
                out += self.expand(self.macros[text])
            else:
                out.append((kind, text))
        return out


def number(text):
    return int(text[1:], 16) if text.startswith("$") else int(text, 0)


class Parser:
    def __init__(self, found):
        self.found, self.at = found, 0

    def peek(self):
        return self.found[self.at] if self.at < len(self.found) else (None, None)

    def take(self, expected=None):
        kind, text = self.peek()
        if expected is not None and text != expected:
            raise AssertionError(f"Rez expects {expected!r}, finds {text!r}")
        self.at += 1
        return kind, text

    def value(self):
        """A string, an array of values, or an expression of | and +."""
        kind, text = self.peek()
        if kind == "string":
            self.take()
            return bytes(text[1:-1], "ascii").decode("unicode_escape")
        if text == "{":
            self.take()
            items = []
            while self.peek()[1] != "}":
                items.append(self.value())
                if self.peek()[1] in (",", ";"):
                    self.take()
            self.take("}")
            return items
        result = self.term()
        while self.peek()[1] in ("|", "+"):
            operator = self.take()[1]
            right = self.term()
            result = result | right if operator == "|" else result + right
        return result

    def term(self):
        kind, text = self.take()
        if kind == "literal":
            value = int.from_bytes(text[1:-1].encode("mac_roman"), "big")
        elif kind == "number":
            value = number(text)
        elif kind == "name" and text in SYSTEM_CONSTANTS:
            value = SYSTEM_CONSTANTS[text]
        elif text == "(":
            value = self.value()
            self.take(")")
        else:
            raise AssertionError(f"Rez knows no value {text!r}")
        if self.peek()[1] == "<<":
            self.take()
            value <<= self.term()
        return value

    def statements(self):
        """{(type, id): (name, attributes, values)}; fails on a type statement for a system type."""
        resources = {}
        while self.peek()[0] is not None:
            kind, text = self.take()
            if text == "type":
                declared = self.take()[1][1:-1].encode("mac_roman")
                if declared in SYSTEM_TYPES:
                    raise AssertionError(f"type '{declared.decode()}' again: the system's templates declare it")
                raise AssertionError("a type of our own is not modelled here")
            if text != "resource":
                raise AssertionError(f"Rez expects a statement, finds {text!r}")
            res_type = self.take()[1][1:-1].encode("mac_roman")
            self.take("(")
            res_id = self.value()
            name, attributes = None, 0
            while self.peek()[1] == ",":
                self.take()
                kind, text = self.take()
                if kind == "string":
                    name = text[1:-1]
                else:
                    attributes |= ATTRIBUTES[text]
            self.take(")")
            resources[(res_type, res_id)] = (name, attributes, self.value())
            self.take(";")
        return resources


def thng_fields(values, template_version):
    """The fields the template has room for, by name, and the values left over."""
    names = [name for name, _ in THNG_FIELDS]
    if template_version >= 1:
        names += [name for name, _ in THNG_EXTENDED_FIELDS] + ["platforms"]
    fields = dict(zip(names, values))
    if "platforms" in fields:
        width, platforms = len(PLATFORM_FIELDS), fields["platforms"]
        fields["platforms"] = [dict(zip((name for name, _ in PLATFORM_FIELDS), platforms[at:at + width]))
                               for at in range(0, len(platforms), width)]
    return fields, values[len(names):]


def decode_thng(data):
    fields, at = {}, 0
    for name, width in THNG_FIELDS + THNG_EXTENDED_FIELDS:
        fields[name] = int.from_bytes(data[at:at + width], "big")
        at += width
    (count,) = struct.unpack_from(">i", data, at)
    at += 4
    fields["platforms"] = []
    for _ in range(count):
        platform = {}
        for name, width in PLATFORM_FIELDS:
            platform[name] = int.from_bytes(data[at:at + width], "big")
            at += width
        fields["platforms"].append(platform)
    if at != len(data):
        raise AssertionError(f"'thng' in the written file has {len(data) - at} bytes after the platform list")
    return fields


def read_resource_file(path):
    """{(type, id): (name, attributes, data)} of a resource file's data fork."""
    with open(path, "rb") as f:
        data = f.read()
    data_offset, map_offset, _, _ = struct.unpack_from(">IIII", data)
    type_list, name_list = (map_offset + offset for offset in struct.unpack_from(">HH", data, map_offset + 24))
    resources = {}
    (type_count,) = struct.unpack_from(">h", data, type_list)
    for index in range(type_count + 1):
        res_type, count, references = struct.unpack_from(">4shh", data, type_list + 2 + 8 * index)
        for entry in range(count + 1):
            at = type_list + references + 12 * entry
            res_id, name_offset, attributes = struct.unpack_from(">hhB", data, at)
            body = data_offset + int.from_bytes(data[at + 5:at + 8], "big")
            (length,) = struct.unpack_from(">I", data, body)
            name = None
            if name_offset != -1:
                start = name_list + name_offset
                name = data[start + 1:start + 1 + data[start]].decode("mac_roman")
            resources[(res_type, res_id)] = (name, attributes, data[body + 4:body + 4 + length])
    return resources


def compare(definitions, rez_source, written_path):
    preprocessor = Preprocessor()
    for definition in definitions:
        macro, _, value = definition.partition("=")
        preprocessor.macros[macro] = tokens(value)
    preprocessor.run(rez_source)
    compiled = Parser(preprocessor.output).statements()
    written = read_resource_file(written_path)
    failures = []
    if set(compiled) != set(written):
        failures.append(f"resources: Tandrel.r {sorted(compiled)}, the written file {sorted(written)}")
    for key in sorted(set(compiled) & set(written)):
        label = f"'{key[0].decode()}' ({key[1]})"
        name, attributes, values = compiled[key]
        written_name, written_attributes, data = written[key]
        if (name, attributes) != (written_name, written_attributes):
            failures.append(f"{label}: name and attributes {(name, attributes)} in Tandrel.r, "
                            f"{(written_name, written_attributes)} written")
        if key[0] == b"STR ":
            text = values[0].encode("mac_roman")
            expected, actual = {"pstring": bytes([len(text)]) + text}, {"pstring": data}
        elif key[0] == b"dlle":
            expected, actual = {"cstring": values[0].encode("ascii") + b"\0"}, {"cstring": data}
        else:
            expected, leftover = thng_fields(values, preprocessor.template_version)
            actual = decode_thng(data)
            if leftover:
                failures.append(f"{label}: {len(leftover)} values beyond the fields of template version "
                                f"{preprocessor.template_version}")
        for field in sorted(set(expected) | set(actual)):
            if expected.get(field) != actual.get(field):
                failures.append(f"{label} {field}: Tandrel.r {expected.get(field, 'nothing')!r}, "
                                f"written {actual.get(field, 'nothing')!r}")
    return failures


if __name__ == "__main__":
    arguments = sys.argv[1:]
    definitions = []
    while len(arguments) > 2 and arguments[0] == "-d":
        definitions.append(arguments[1])
        arguments = arguments[2:]
    if len(arguments) != 2:
        raise SystemExit(__doc__)
    try:
        failures = compare(definitions, *arguments)
    except AssertionError as error:
        failures = [str(error)]
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)
