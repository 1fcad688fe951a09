#!/usr/bin/env python3
"""make-dist.py's archives, checked as a user receives them:

  check-dist.py SOURCE_DIR BUILD_ROOT

Writes the archives twice, which must give the same bytes; checks
SHA256SUMS, that each archive holds exactly its files in one folder, with
fixed times and owners, sorted, and with the modes the files need; then
unpacks each and runs the build's binary-interface check
(cmake/CheckBinaryInterface.cmake) on every binary in it, and the renderer
once.
"""
import hashlib
import re
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from pathlib import Path

source, builds = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
DARWIN_STUBS = str(source / "cmake/darwin/stub-symbols.txt")
SIGNATURE_CHECKER = str(source / "cmake/darwin/code-signature.py")
VST2_EXPORTS = "VSTPluginMain;main"
WINDOWS_IMPORTS = "KERNEL32.dll;msvcrt.dll"
COMMON = {"INSTALL.txt", "LICENSE", "CHANGELOG.md"}

# Per archive: every file it holds, and the interface check of each binary
# (FORMAT, EXPORTS, the tool options).
elf = lambda objdump, exports: {"FORMAT": "elf", "OBJDUMP": objdump, "EXPORTS": exports}
pe = lambda objdump, exports: {"FORMAT": "pe", "OBJDUMP": objdump, "EXPORTS": exports, "IMPORTS": WINDOWS_IMPORTS}
# A bundle's arm64 slice is checked as signed with the identifier of the
# bundle's Info.plist, a path within the unpacked archive.
macho = lambda exports, info_plist: {"FORMAT": "macho", "OBJDUMP": "/usr/bin/llvm-objdump-14",
                                     "NM": "/usr/bin/llvm-nm-14", "EXPORTS": exports, "STUBS": DARWIN_STUBS,
                                     "ARCHITECTURES": "x86_64;arm64", "INFO_PLIST": info_plist,
                                     "PYTHON": sys.executable, "SIGNATURE_CHECKER": SIGNATURE_CHECKER}
EXPECTED = {
    "linux-x86_64.tar.gz": {
        "tandrel-render": None,
        "tandrel-render.1": None,
        "Tandrel.so": elf("objdump", VST2_EXPORTS),
        "Tandrel.vst3/Contents/Resources/moduleinfo.json": None,
        "Tandrel.vst3/Contents/x86_64-linux/Tandrel.so": elf("objdump", "GetPluginFactory;ModuleEntry;ModuleExit"),
        "Tandrel.lv2/manifest.ttl": None,
        "Tandrel.lv2/Tandrel.ttl": None,
        "Tandrel.lv2/Tandrel.so": elf("objdump", "lv2_descriptor"),
        "Tandrel.clap": elf("objdump", "clap_entry"),
    },
    "linux-aarch64.tar.gz": {
        "Tandrel.so": elf("aarch64-linux-gnu-objdump", VST2_EXPORTS),
        "Tandrel.vst3/Contents/Resources/moduleinfo.json": None,
        "Tandrel.vst3/Contents/aarch64-linux/Tandrel.so":
            elf("aarch64-linux-gnu-objdump", "GetPluginFactory;ModuleEntry;ModuleExit"),
        "Tandrel.lv2/manifest.ttl": None,
        "Tandrel.lv2/Tandrel.ttl": None,
        "Tandrel.lv2/Tandrel.so": elf("aarch64-linux-gnu-objdump", "lv2_descriptor"),
        "Tandrel.clap": elf("aarch64-linux-gnu-objdump", "clap_entry"),
    },
    "windows.zip": {
        "Tandrel64.dll": pe("x86_64-w64-mingw32-objdump", VST2_EXPORTS),
        "Tandrel32.dll": pe("i686-w64-mingw32-objdump", VST2_EXPORTS),
        "Tandrel.vst3/Contents/Resources/moduleinfo.json": None,
        "Tandrel.vst3/Contents/x86_64-win/Tandrel.vst3":
            pe("x86_64-w64-mingw32-objdump", "GetPluginFactory;InitDll;ExitDll"),
        "Tandrel.vst3/Contents/x86-win/Tandrel.vst3": pe("i686-w64-mingw32-objdump", "GetPluginFactory;InitDll;ExitDll"),
        "CLAP-64-bit/Tandrel.clap": pe("x86_64-w64-mingw32-objdump", "clap_entry"),
        "CLAP-32-bit/Tandrel.clap": pe("i686-w64-mingw32-objdump", "clap_entry"),
    },
    "macos.zip": {
        "Tandrel.component/Contents/Info.plist": None,
        "Tandrel.component/Contents/PkgInfo": None,
        "Tandrel.component/Contents/Resources/Tandrel.rsrc": None,
        "Tandrel.component/Contents/MacOS/Tandrel": macho("_TandrelEntry;_TandrelFactory", "Tandrel.component/Contents/Info.plist"),
        "Tandrel.vst3/Contents/Info.plist": None,
        "Tandrel.vst3/Contents/PkgInfo": None,
        "Tandrel.vst3/Contents/Resources/moduleinfo.json": None,
        "Tandrel.vst3/Contents/MacOS/Tandrel": macho("_GetPluginFactory;_bundleEntry;_bundleExit", "Tandrel.vst3/Contents/Info.plist"),
        "Tandrel.clap/Contents/Info.plist": None,
        "Tandrel.clap/Contents/PkgInfo": None,
        "Tandrel.clap/Contents/MacOS/Tandrel": macho("_clap_entry", "Tandrel.clap/Contents/Info.plist"),
    },
}
# Files that must be executable once unpacked.
EXECUTABLE_SUFFIXES = ("tandrel-render", ".so", ".dll", "-win/Tandrel.vst3", "MacOS/Tandrel", ".clap")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL", message)


def entries(archive):
    """(name, mode, mtime, owner ids, is a folder) of each entry, in the archive's order."""
    if archive.name.endswith(".tar.gz"):
        with tarfile.open(archive) as tar:
            return [(m.name + ("/" if m.isdir() else ""), m.mode, m.mtime, (m.uid, m.gid), m.isdir())
                    for m in tar.getmembers()]
    with zipfile.ZipFile(archive) as z:
        return [(i.filename, i.external_attr >> 16 & 0o7777,
                 (i.date_time, i.extra), (0, 0), i.is_dir()) for i in z.infolist()]


def unpack(archive, into):
    if archive.name.endswith(".tar.gz"):
        with tarfile.open(archive) as tar:
            # Python before 3.11.4 has no extraction filters; the archive is our own.
            tar.extractall(into, **({"filter": "tar"} if hasattr(tarfile, "tar_filter") else {}))
    else:
        with zipfile.ZipFile(archive) as z:
            z.extractall(into)


def main():
    version_text = (source / "params/PluginIdentity.h").read_text()
    version = ".".join(re.search(rf"kVersion{p} = (\d+);", version_text).group(1)
                       for p in ("Major", "Minor", "Patch"))
    with tempfile.TemporaryDirectory() as temporary:
        temporary = Path(temporary)
        first, second = temporary / "first", temporary / "second"
        for output in (first, second):
            subprocess.run([sys.executable, str(source / "packaging/make-dist.py"), str(source), str(builds),
                            str(output)], check=True, stdout=subprocess.DEVNULL)
        names = sorted(p.name for p in first.iterdir())
        expected_names = sorted(["SHA256SUMS"] + [f"tandrel-{version}-{a}" for a in EXPECTED])
        check(names == expected_names, f"dist holds {names}, expected {expected_names}")
        for name in names:
            check((first / name).read_bytes() == (second / name).read_bytes(), f"{name} differs between two runs")
        for line in (first / "SHA256SUMS").read_text().splitlines():
            digest, name = line.split("  ")
            check(hashlib.sha256((first / name).read_bytes()).hexdigest() == digest, f"SHA256SUMS is wrong for {name}")

        for suffix, binaries in EXPECTED.items():
            archive = first / f"tandrel-{version}-{suffix}"
            top = f"tandrel-{version}-{suffix.split('.')[0]}"
            listed = entries(archive)
            paths = [e[0] for e in listed]
            check(paths == sorted(paths), f"{archive.name}: entries are not sorted")
            check(len({(e[2], e[3]) for e in listed}) == 1, f"{archive.name}: entries differ in time or owner")
            files = {e[0][len(top) + 1:]: e for e in listed if not e[4]}
            check(all(p.startswith(top + "/") for p in paths), f"{archive.name}: not all in {top}/")
            check(set(files) == set(binaries) | COMMON,
                  f"{archive.name} holds {sorted(files)}, expected {sorted(set(binaries) | COMMON)}")
            for path, entry in files.items():
                wanted = 0o755 if path.endswith(EXECUTABLE_SUFFIXES) else 0o644
                check(entry[1] == wanted, f"{archive.name}: {path} has mode {entry[1]:o}, expected {wanted:o}")
            unpacked = temporary / "unpacked" / suffix
            unpack(archive, unpacked)
            for common in COMMON - {"INSTALL.txt"}:
                check((unpacked / top / common).read_bytes() == (source / common).read_bytes(),
                      f"{archive.name}: {common} is not the source's")
            for path, interface in binaries.items():
                if interface is None:
                    continue
                stamp = temporary / "stamp"
                result = subprocess.run(
                    ["cmake", f"-DLIBRARY={unpacked / top / path}", f"-DSTAMP={stamp}"] +
                    [f"-D{key}={unpacked / top / value if key == 'INFO_PLIST' else value}"
                     for key, value in interface.items()] +
                    ["-P", str(source / "cmake/CheckBinaryInterface.cmake")],
                    capture_output=True, text=True)
                check(result.returncode == 0, f"{archive.name}: {path}: {result.stderr.strip()}")
                if result.returncode == 0:
                    print(f"ok   {archive.name}: {path}")
            if suffix.startswith("linux-x86_64"):
                renderer = subprocess.run([str(unpacked / top / "tandrel-render"), "--help"], capture_output=True)
                check(renderer.returncode == 0, f"{archive.name}: tandrel-render --help fails")
    print("dist: all archives as they must be" if not failures else f"dist: {len(failures)} faults")
    return 1 if failures else 0


sys.exit(main())
