#!/usr/bin/env python3
"""Ad hoc code signature of a bundle's executable, as the system's signing
tool writes it for a bundle: every signed slice (arm64 always is, by the
linker) gets a code directory whose identifier is the bundle's
CFBundleIdentifier, with the Info.plist bound in its special slot, an empty
requirement set and an empty signature; SHA-256 over 4 KiB pages.

  code-signature.py sign EXECUTABLE INFO_PLIST
      re-signs in place each slice that carries a signature.
  code-signature.py check EXECUTABLE ARCH IDENTIFIER INFO_PLIST
      fails unless ARCH's slice is ad hoc signed so, every hash valid.
"""
import hashlib
import plistlib
import struct
import sys

FAT_MAGIC = 0xCAFEBABE
MACHO_64_MAGIC = 0xFEEDFACF
LC_SEGMENT_64 = 0x19
LC_CODE_SIGNATURE = 0x1D
CPU_TYPES = {0x01000007: "x86_64", 0x0100000C: "arm64"}

SUPER_BLOB_MAGIC = 0xFADE0CC0
CODE_DIRECTORY_MAGIC = 0xFADE0C02
REQUIREMENTS_MAGIC = 0xFADE0C01
SIGNATURE_MAGIC = 0xFADE0B01
CODE_DIRECTORY_SLOT, REQUIREMENTS_SLOT, SIGNATURE_SLOT = 0, 2, 0x10000
INFO_SPECIAL_SLOT, REQUIREMENTS_SPECIAL_SLOT = 1, 2
CODE_DIRECTORY_VERSION = 0x20400  # the version that carries the executable segment
CODE_DIRECTORY_HEADER = 88
AD_HOC = 0x2
SHA256, HASH_SIZE, PAGE_SHIFT = 2, 32, 12
LINKEDIT_ALIGNMENT = 0x4000


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def slices(data):
    """[(architecture, offset, size, alignment shift)] of a universal or thin file."""
    (magic,) = struct.unpack_from(">I", data)
    if magic == FAT_MAGIC:
        (count,) = struct.unpack_from(">I", data, 4)
        found = []
        for index in range(count):
            cpu, _, offset, size, shift = struct.unpack_from(">iiIII", data, 8 + 20 * index)
            found.append((CPU_TYPES.get(cpu, hex(cpu)), offset, size, shift))
        return found
    cpu = struct.unpack_from("<Ii", data)[1]
    return [(CPU_TYPES.get(cpu, hex(cpu)), 0, len(data), 0)]


def load_commands(image):
    """The code signature command's offset and the __LINKEDIT segment's, in image."""
    magic, _, _, _, count = struct.unpack_from("<IiiII", image)
    if magic != MACHO_64_MAGIC:
        raise SystemExit("not a 64-bit Mach-O slice")
    at, signature, linkedit = 32, None, None
    for _ in range(count):
        command, size = struct.unpack_from("<II", image, at)
        if command == LC_CODE_SIGNATURE:
            signature = at
        elif command == LC_SEGMENT_64 and image[at + 8:at + 24].rstrip(b"\0") == b"__LINKEDIT":
            linkedit = at
        at += size
    return signature, linkedit


def blob(magic, body):
    return struct.pack(">II", magic, 8 + len(body)) + body


def super_blob(entries):
    """entries: [(slot type, blob)]."""
    header = 12 + 8 * len(entries)
    index, bodies = b"", b""
    for slot, body in entries:
        index += struct.pack(">II", slot, header + len(bodies))
        bodies += body
    return struct.pack(">III", SUPER_BLOB_MAGIC, header + len(bodies), len(entries)) + index + bodies


def blobs(signature):
    """{slot type: blob} of a super blob."""
    magic, _, count = struct.unpack_from(">III", signature)
    if magic != SUPER_BLOB_MAGIC:
        raise SystemExit("the code signature is no super blob")
    found = {}
    for index in range(count):
        slot, offset = struct.unpack_from(">II", signature, 12 + 8 * index)
        length = struct.unpack_from(">I", signature, offset + 4)[0]
        found[slot] = signature[offset:offset + length]
    return found


def page_hashes(image, limit):
    page = 1 << PAGE_SHIFT
    return [hashlib.sha256(image[at:min(at + page, limit)]).digest() for at in range(0, limit, page)]


def sign_slice(image, identifier, info_plist):
    signature_command, linkedit = load_commands(image)
    if signature_command is None:
        return image
    if linkedit is None:
        raise SystemExit("a signed slice without a __LINKEDIT segment")
    image = bytearray(image)
    data_offset, _ = struct.unpack_from("<II", image, signature_command + 8)
    old = blobs(bytes(image[data_offset:]))[CODE_DIRECTORY_SLOT]
    # The executable segment's bounds and flags, as the linker found them.
    exec_segment = old[64:88] if struct.unpack_from(">I", old, 8)[0] >= CODE_DIRECTORY_VERSION else bytes(24)

    requirements = blob(REQUIREMENTS_MAGIC, struct.pack(">I", 0))
    name = identifier.encode("utf-8") + b"\0"
    special = [hashlib.sha256(requirements).digest(), hashlib.sha256(info_plist).digest()]
    code_slots = align(data_offset, 1 << PAGE_SHIFT) >> PAGE_SHIFT
    hash_offset = CODE_DIRECTORY_HEADER + len(name) + HASH_SIZE * len(special)
    directory_length = hash_offset + HASH_SIZE * code_slots
    signature_length = align(directory_length + 12 + 8 * 3 + len(requirements) + 8, 16)

    # The signature's size is in the load commands, which the first page's hash covers.
    struct.pack_into("<I", image, signature_command + 12, signature_length)
    segment_offset = struct.unpack_from("<Q", image, linkedit + 40)[0]
    segment_size = data_offset + signature_length - segment_offset
    struct.pack_into("<Q", image, linkedit + 32, align(segment_size, LINKEDIT_ALIGNMENT))
    struct.pack_into("<Q", image, linkedit + 48, segment_size)
    del image[data_offset:]

    header = struct.pack(">IIIIIIIBBBBIIIIQ", CODE_DIRECTORY_VERSION, AD_HOC, hash_offset,
                         CODE_DIRECTORY_HEADER, len(special), code_slots, data_offset,
                         HASH_SIZE, SHA256, 0, PAGE_SHIFT, 0, 0, 0, 0, 0) + exec_segment
    directory = blob(CODE_DIRECTORY_MAGIC,
                     header + name + b"".join(special) + b"".join(page_hashes(image, data_offset)))
    signature = super_blob([(CODE_DIRECTORY_SLOT, directory), (REQUIREMENTS_SLOT, requirements),
                            (SIGNATURE_SLOT, blob(SIGNATURE_MAGIC, b""))])
    return bytes(image) + signature.ljust(signature_length, b"\0")


def bundle_identifier(info_plist):
    identifier = plistlib.loads(info_plist).get("CFBundleIdentifier")
    if not isinstance(identifier, str) or not identifier:
        raise SystemExit("the Info.plist names no CFBundleIdentifier")
    return identifier


def sign(path, info_plist_path):
    with open(path, "rb") as f:
        data = f.read()
    with open(info_plist_path, "rb") as f:
        info_plist = f.read()
    identifier = bundle_identifier(info_plist)
    found = slices(data)
    signed = [sign_slice(data[offset:offset + size], identifier, info_plist) for _, offset, size, _ in found]
    if struct.unpack_from(">I", data)[0] != FAT_MAGIC:
        data = signed[0]
    else:
        # Each slice where its alignment allows, in the order they were.
        out = bytearray(data[:8 + 20 * len(found)])
        at = found[0][1]
        for index, ((_, _, _, shift), image) in enumerate(zip(found, signed)):
            at = align(at, 1 << shift)
            struct.pack_into(">II", out, 8 + 20 * index + 8, at, len(image))
            out += bytes(at - len(out)) + image
            at += len(image)
        data = bytes(out)
    with open(path, "wb") as f:
        f.write(data)


def check(path, architecture, identifier, info_plist_path):
    with open(path, "rb") as f:
        data = f.read()
    with open(info_plist_path, "rb") as f:
        info_plist = f.read()
    matching = [(offset, size) for arch, offset, size, _ in slices(data) if arch == architecture]
    if not matching:
        raise SystemExit(f"{path} holds no {architecture} slice")
    offset, size = matching[0]
    image = data[offset:offset + size]
    fail = lambda why: sys.exit(f"{path} ({architecture}): {why}")
    signature_command, _ = load_commands(image)
    if signature_command is None:
        fail("no code signature")
    data_offset, data_size = struct.unpack_from("<II", image, signature_command + 8)
    if data_offset + data_size != len(image):
        fail("the code signature does not end the slice")
    directory = blobs(image[data_offset:]).get(CODE_DIRECTORY_SLOT)
    if directory is None or struct.unpack_from(">I", directory)[0] != CODE_DIRECTORY_MAGIC:
        fail("the code signature has no code directory")
    (_, _, _, flags, hash_offset, ident_offset, special_slots, code_slots, limit,
     hash_size, hash_type, _, page_shift) = struct.unpack_from(">IIIIIIIIIBBBB", directory)
    if not flags & AD_HOC:
        fail("the signature is not ad hoc")
    signed_as = directory[ident_offset:directory.index(b"\0", ident_offset)].decode("utf-8")
    if signed_as != identifier:
        fail(f"signed as '{signed_as}', not as the bundle '{identifier}'")
    if (hash_type, hash_size, page_shift) != (SHA256, HASH_SIZE, PAGE_SHIFT) or limit != data_offset:
        fail("the code directory does not hash every page before the signature in SHA-256")
    hashes = [directory[hash_offset + HASH_SIZE * slot:hash_offset + HASH_SIZE * (slot + 1)]
              for slot in range(code_slots)]
    if hashes != page_hashes(image, limit):
        fail("a page hash does not match the page")
    special = lambda slot: directory[hash_offset - HASH_SIZE * slot:hash_offset - HASH_SIZE * (slot - 1)]
    if special_slots < INFO_SPECIAL_SLOT or special(INFO_SPECIAL_SLOT) != hashlib.sha256(info_plist).digest():
        fail("the signature does not bind the bundle's Info.plist")
    requirements = blobs(image[data_offset:]).get(REQUIREMENTS_SLOT)
    if (special_slots >= REQUIREMENTS_SPECIAL_SLOT and requirements is not None
            and special(REQUIREMENTS_SPECIAL_SLOT) != hashlib.sha256(requirements).digest()):
        fail("the requirement set's hash does not match")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "sign":
        sign(*sys.argv[2:])
    elif len(sys.argv) == 6 and sys.argv[1] == "check":
        check(*sys.argv[2:])
    else:
        raise SystemExit(__doc__)
