#!/usr/bin/env python3
"""Every place that reports Tandrel's version agrees with params/PluginIdentity.h.

  check-versions.py SOURCE_DIR BUILD_ROOT

Reads the built files of every build under BUILD_ROOT (release, macos, win64,
win32, aarch64) and asks the Linux VST 2.4 plug-in itself. Each row of PLACES
names a place and reads its version as text "MAJOR.MINOR.PATCH"; a place that
reports a number converts it the way its format defines.
"""
import ctypes
import json
import plistlib
import re
import subprocess
import struct
import sys
from pathlib import Path

source, builds = Path(sys.argv[1]), Path(sys.argv[2])


def identity_version():
    text = (source / "params/PluginIdentity.h").read_text()
    parts = [re.search(rf"kVersion{p} = (\d+);", text).group(1) for p in ("Major", "Minor", "Patch")]
    return ".".join(parts)


def from_vendor_version(number):  # VST 2.4: major * 1000 + minor * 100 + patch
    return f"{number // 1000}.{number // 100 % 10}.{number % 100}"


def from_audio_unit_version(number):  # 0xMMMMmmpp
    return f"{number >> 16}.{number >> 8 & 0xFF}.{number & 0xFF}"


def plist(path, key):
    return plistlib.loads(Path(path).read_bytes())[key]


def module_info(bundle):
    info = json.loads((bundle / "Contents/Resources/moduleinfo.json").read_text())
    versions = {info["Version"]} | {c["Version"] for c in info["Classes"]}
    if len(versions) != 1:
        raise ValueError(f"moduleinfo.json holds several versions: {sorted(versions)}")
    return versions.pop()


def audio_components_version(info_plist):
    return from_audio_unit_version(plist(info_plist, "AudioComponents")[0]["version"])


def registration_resource_version(rsrc):
    # The 'thng' data starts with the component's type, subtype and maker; its
    # version is the 32-bit word 44 bytes in.
    data = Path(rsrc).read_bytes()
    start = data.index(b"aufxTdrlQlwk")
    return from_audio_unit_version(struct.unpack_from(">I", data, start + 44)[0])


def vst2_vendor_version(library):
    HostCallback = ctypes.CFUNCTYPE(ctypes.c_ssize_t, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32,
                                    ctypes.c_ssize_t, ctypes.c_void_p, ctypes.c_float)
    audio_master_version = 1
    host = HostCallback(lambda effect, opcode, *rest: 2400 if opcode == audio_master_version else 0)
    plugin = ctypes.CDLL(str(library))
    plugin.VSTPluginMain.restype = ctypes.c_void_p
    plugin.VSTPluginMain.argtypes = [HostCallback]
    effect = plugin.VSTPluginMain(host)
    Dispatcher = ctypes.CFUNCTYPE(ctypes.c_ssize_t, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32,
                                  ctypes.c_ssize_t, ctypes.c_void_p, ctypes.c_float)
    dispatcher = Dispatcher(ctypes.c_void_p.from_address(effect + 8).value)  # after the 32-bit magic
    eff_close, eff_get_vendor_version = 1, 49
    version = dispatcher(effect, eff_get_vendor_version, 0, 0, None, 0.0)
    dispatcher(effect, eff_close, 0, 0, None, 0.0)
    return from_vendor_version(version)


def clap_descriptor_version(library):
    # clap_entry is a record, not a function: init at 16 bytes, deinit at 24,
    # get_factory at 32; the factory's descriptor of plug-in 0 holds the
    # version text 64 bytes in (Linux x86_64 layouts).
    plugin = ctypes.CDLL(str(library))
    entry = ctypes.addressof(ctypes.c_char.in_dll(plugin, "clap_entry"))
    slot = lambda address: ctypes.c_void_p.from_address(address).value
    init = ctypes.CFUNCTYPE(ctypes.c_bool, ctypes.c_char_p)(slot(entry + 16))
    deinit = ctypes.CFUNCTYPE(None)(slot(entry + 24))
    get_factory = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_char_p)(slot(entry + 32))
    if not init(str(library).encode()):
        raise ValueError("clap_entry's init refused")
    factory = get_factory(b"clap.plugin-factory")
    descriptor = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32)(slot(factory + 8))(factory, 0)
    version = ctypes.c_char_p.from_address(descriptor + 64).value.decode()
    deinit()
    return version


def cmake_project_version(build):
    cache = (build / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", cache, re.M).group(1)


def lv2_version(bundle):
    # LV2 versions carry minor and micro only; the major is the URI's, which never changes.
    text = (bundle / "Tandrel.ttl").read_text()
    minor, micro = (re.search(rf"lv2:{field}Version (\d+)", text).group(1) for field in ("minor", "micro"))
    return f"{identity_version().split('.')[0]}.{minor}.{micro}"


def renderer_version(renderer):
    printed = subprocess.run([str(renderer), "--version"], capture_output=True, text=True, check=True).stdout
    return re.match(r"tandrel-render (\S+)", printed).group(1)


# A further place is one more row: its name and a reader returning the text.
release = builds / "release"
macos = builds / "macos"
PLACES = [
    ("CMake project version", lambda: cmake_project_version(release)),
    ("tandrel-render --version", lambda: renderer_version(release / "cli/tandrel-render")),
    ("VST 2.4 vendor version (Tandrel.so)", lambda: vst2_vendor_version(release / "vst/Tandrel.so")),
    *[(f"VST3 moduleinfo.json ({build})", lambda build=build: module_info(builds / build / "vst3/Tandrel.vst3"))
      for build in ("release", "win64", "win32", "macos", "aarch64")],
    ("VST3 Info.plist CFBundleVersion (macOS)",
     lambda: plist(macos / "vst3/Tandrel.vst3/Contents/Info.plist", "CFBundleVersion")),
    ("VST3 Info.plist CFBundleShortVersionString (macOS)",
     lambda: plist(macos / "vst3/Tandrel.vst3/Contents/Info.plist", "CFBundleShortVersionString")),
    ("Audio Unit Info.plist CFBundleVersion (macOS)",
     lambda: plist(macos / "au/Tandrel.component/Contents/Info.plist", "CFBundleVersion")),
    ("Audio Unit Info.plist CFBundleShortVersionString (macOS)",
     lambda: plist(macos / "au/Tandrel.component/Contents/Info.plist", "CFBundleShortVersionString")),
    ("Audio Unit AudioComponents version (macOS)",
     lambda: audio_components_version(macos / "au/Tandrel.component/Contents/Info.plist")),
    ("Audio Unit registration resource (macOS)",
     lambda: registration_resource_version(macos / "au/Tandrel.component/Contents/Resources/Tandrel.rsrc")),
    ("CLAP descriptor version (Tandrel.clap)", lambda: clap_descriptor_version(release / "clap/Tandrel.clap")),
    ("CLAP Info.plist CFBundleVersion (macOS)",
     lambda: plist(macos / "clap/Tandrel.clap/Contents/Info.plist", "CFBundleVersion")),
    ("CLAP Info.plist CFBundleShortVersionString (macOS)",
     lambda: plist(macos / "clap/Tandrel.clap/Contents/Info.plist", "CFBundleShortVersionString")),
    *[(f"LV2 Tandrel.ttl ({build})", lambda build=build: lv2_version(builds / build / "lv2/Tandrel.lv2"))
      for build in ("release", "aarch64")],
    ("Audio Unit AudioComponents version (stand-in bundle)",
     lambda: audio_components_version(release / "au/Tandrel.component/Contents/Info.plist")),
]

expected = identity_version()
failures = 0
for place, read in PLACES:
    try:
        found = read()
    except Exception as error:  # a missing file or field is a failure of its row
        found = f"unreadable: {error}"
    ok = found == expected
    failures += not ok
    print(f"{'ok ' if ok else 'BAD'} {place}: {found}")
print(f"expected {expected} everywhere: {'all agree' if not failures else f'{failures} disagree'}")
sys.exit(1 if failures else 0)
