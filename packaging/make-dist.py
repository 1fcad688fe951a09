#!/usr/bin/env python3
"""Writes the release archives and their SHA256SUMS:

  make-dist.py SOURCE_DIR BUILD_ROOT OUTPUT_DIR

tandrel-VERSION-linux-x86_64.tar.gz, -linux-aarch64.tar.gz, -windows.zip and
-macos.zip, each one folder tandrel-VERSION-SYSTEM/ holding the deliverables,
the system's install note (packaging/install-notes/), LICENSE and
CHANGELOG.md. The bytes depend only on the files: every entry has the time of
SOURCE_DATE_EPOCH (else of the last commit), owner 0, mode 755 or 644, and
the entries are sorted.
"""
import gzip
import hashlib
import io
import os
import re
import subprocess
import sys
import tarfile
import time
import zipfile
from pathlib import Path

source, builds, output = (Path(argument) for argument in sys.argv[1:4])

# Each archive: its system's install note and what it holds, as (build file
# or bundle, its place in the archive). Bundles of several builds that share
# a name merge into one (the Windows VST3 bundle's x86_64-win and x86-win).
# A further deliverable is one more line in its archive's list, and one in
# tests/release/check-dist.py.
ARCHIVES = {
    "linux-x86_64": ("tar.gz", "linux.txt", [
        ("release/cli/tandrel-render", "tandrel-render"),
        ("release/cli/tandrel-render.1", "tandrel-render.1"),
        ("release/vst/Tandrel.so", "Tandrel.so"),
        ("release/vst3/Tandrel.vst3", "Tandrel.vst3"),
        ("release/lv2/Tandrel.lv2", "Tandrel.lv2"),
        ("release/clap/Tandrel.clap", "Tandrel.clap"),
    ]),
    # The renderer is not cross-built for 64-bit ARM.
    "linux-aarch64": ("tar.gz", "linux-aarch64.txt", [
        ("aarch64/vst/Tandrel.so", "Tandrel.so"),
        ("aarch64/vst3/Tandrel.vst3", "Tandrel.vst3"),
        ("aarch64/lv2/Tandrel.lv2", "Tandrel.lv2"),
        ("aarch64/clap/Tandrel.clap", "Tandrel.clap"),
    ]),
    "windows": ("zip", "windows.txt", [
        ("win64/vst/Tandrel64.dll", "Tandrel64.dll"),
        ("win32/vst/Tandrel32.dll", "Tandrel32.dll"),
        ("win64/vst3/Tandrel.vst3", "Tandrel.vst3"),
        ("win32/vst3/Tandrel.vst3", "Tandrel.vst3"),
        ("win64/clap/Tandrel.clap", "CLAP-64-bit/Tandrel.clap"),
        ("win32/clap/Tandrel.clap", "CLAP-32-bit/Tandrel.clap"),
    ]),
    "macos": ("zip", "macos.txt", [
        ("macos/au/Tandrel.component", "Tandrel.component"),
        ("macos/vst3/Tandrel.vst3", "Tandrel.vst3"),
        ("macos/clap/Tandrel.clap", "Tandrel.clap"),
    ]),
}


def version():
    text = (source / "params/PluginIdentity.h").read_text()
    return ".".join(re.search(rf"kVersion{p} = (\d+);", text).group(1) for p in ("Major", "Minor", "Patch"))


def timestamp():
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    commit_time = subprocess.run(["git", "-C", str(source), "log", "-1", "--format=%ct"],
                                 capture_output=True, text=True, check=True).stdout
    return int(commit_time)


def gather(top, note, pieces):
    """The archive's files as {path: (bytes, executable)}; the folders follow from them."""
    files = {}

    def add(path, data, executable):
        if path in files and files[path] != (data, executable):
            raise SystemExit(f"make-dist: two different files would be {path}")
        files[path] = (data, executable)

    for built, place in pieces:
        origin = builds / built
        if not origin.exists():
            raise SystemExit(f"make-dist: {origin} is not built")
        members = [origin] if origin.is_file() else sorted(p for p in origin.rglob("*") if p.is_file())
        for member in members:
            inside = place if member == origin else f"{place}/{member.relative_to(origin).as_posix()}"
            add(f"{top}/{inside}", member.read_bytes(), os.access(member, os.X_OK))
    note_text = (source / "packaging/install-notes" / note).read_bytes()
    if note.startswith("windows"):
        note_text = note_text.replace(b"\n", b"\r\n")  # for Notepad
    add(f"{top}/INSTALL.txt", note_text, False)
    add(f"{top}/LICENSE", (source / "LICENSE").read_bytes(), False)
    add(f"{top}/CHANGELOG.md", (source / "CHANGELOG.md").read_bytes(), False)
    return files


def folders_of(files):
    folders = set()
    for path in files:
        parts = path.split("/")[:-1]
        folders.update("/".join(parts[:n]) for n in range(1, len(parts) + 1))
    return folders


def write_tar_gz(files, mtime):
    entries = sorted([(f, None) for f in folders_of(files)] + [(p, files[p]) for p in files])
    buffer = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=buffer, mtime=0, compresslevel=9) as gz:
        with tarfile.open(fileobj=gz, mode="w", format=tarfile.PAX_FORMAT) as tar:
            for path, content in entries:
                info = tarfile.TarInfo(path)
                info.mtime = mtime
                info.uid = info.gid = 0
                info.uname = info.gname = ""
                if content is None:
                    info.type, info.mode = tarfile.DIRTYPE, 0o755
                    tar.addfile(info)
                else:
                    data, executable = content
                    info.mode = 0o755 if executable else 0o644
                    info.size = len(data)
                    tar.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def write_zip(files, mtime):
    # A zip's times have two-second steps and start in 1980.
    date_time = time.gmtime(max(mtime, 315532800))[:6]
    entries = sorted([(f + "/", None) for f in folders_of(files)] + [(p, files[p]) for p in files])
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for path, content in entries:
            info = zipfile.ZipInfo(path, date_time)
            info.create_system = 3  # Unix, so the modes below are read
            if content is None:
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
            else:
                data, executable = content
                info.external_attr = (0o100755 if executable else 0o100644) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, data, compresslevel=9)
    return buffer.getvalue()


def main():
    tag, mtime = f"tandrel-{version()}", timestamp()
    output.mkdir(parents=True, exist_ok=True)
    for old in output.glob("tandrel-*"):
        old.unlink()
    sums = []
    for system, (kind, note, pieces) in ARCHIVES.items():
        files = gather(f"{tag}-{system}", note, pieces)
        data = write_tar_gz(files, mtime) if kind == "tar.gz" else write_zip(files, mtime)
        name = f"{tag}-{system}.{kind}"
        (output / name).write_bytes(data)
        sums.append(f"{hashlib.sha256(data).hexdigest()}  {name}\n")
        print(f"wrote {output / name} ({len(files)} files)")
    (output / "SHA256SUMS").write_text("".join(sorted(sums, key=lambda line: line.split()[1])))


main()
