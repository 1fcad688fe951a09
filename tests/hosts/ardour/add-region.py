#!/usr/bin/env python3
"""add-region.py SESSION_FILE TRACK FRAMES LEFT.wav RIGHT.wav

Adds to a saved Ardour 7 session what an import would have made: two mono
sources (files in the session's audio folder), a whole-file region over them,
a region of FRAMES frames at position 0 on TRACK's playlist, and the session
range over it. Region, transport and monitor fades are switched off so the
region plays its samples unchanged."""
import sys
import xml.etree.ElementTree as ET

session_file, track, frames, left, right = sys.argv[1:6]
frames = int(frames)
tree = ET.parse(session_file)
root = tree.getroot()

# Positions are "a" + superclock ticks; a length is a distance "@" its origin.
rate = int(root.get("sample-rate"))
ticks_per_second = int(root.find("TempoMap").get("superclocks-per-second"))
end = f"a{frames * ticks_per_second // rate}"
length = f"{end}@a0"

next_id = int(root.get("id-counter"))
def new_id():
    global next_id
    next_id += 1
    return str(next_id)

sources = [new_id(), new_id()]
for source_id, file_name in zip(sources, [left, right]):
    ET.SubElement(root.find("Sources"), "Source", {
        "name": file_name, "type": "audio", "flags": "", "id": source_id,
        "captured-for": "", "take-id": "", "channel": "0", "origin": "", "gain": "1"})

def region(whole_file):
    attributes = {
        "name": "input", "id": new_id(), "type": "audio", "channels": "2",
        "start": "a0", "length": length, "position": "a0", "sync-position": "a0",
        "whole-file": "1" if whole_file else "0", "muted": "0", "opaque": "1",
        "fade-in-active": "0", "fade-out-active": "0", "envelope-active": "0",
        "scale-amplitude": "1"}
    for channel, source_id in enumerate(sources):
        attributes[f"source-{channel}"] = source_id
        attributes[f"master-source-{channel}"] = source_id
    return attributes

ET.SubElement(root.find("Regions"), "Region", region(True))
playlist = root.find(f"Playlists/Playlist[@name='{track}']")
if playlist is None:
    sys.exit(f"no playlist for track {track}")
ET.SubElement(playlist, "Region", region(False))
ET.SubElement(root.find("Locations"), "Location", {
    "id": new_id(), "name": "session", "start": "a0", "end": end,
    "flags": "IsSessionRange", "locked": "0", "timestamp": "0", "cue": "0"})

for option in root.findall("Config/Option"):
    if option.get("name") in ("use-region-fades", "use-transport-fades", "use-monitor-fades"):
        option.set("value", "0")
root.set("id-counter", str(next_id + 1))
tree.write(session_file, encoding="UTF-8", xml_declaration=True)
