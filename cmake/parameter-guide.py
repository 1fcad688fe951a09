#!/usr/bin/env python3
"""The generated tables of docs/parameters.md.

Every table between `<!-- begin generated: NAME -->` and `<!-- end generated -->`
comes from a fresh run: the settings' tables from `tandrel-render --describe`,
the measured ones from guide_measurements (tones through the kernel). The
prose around them is written by hand.

  parameter-guide.py --render BIN --measurements BIN PAGE          check the page
  parameter-guide.py --render BIN --measurements BIN PAGE --apply  rewrite it
"""

import argparse
import difflib
import re
import subprocess
import sys

RATES = (44100, 48000, 96000)
RATE_NAMES = {44100: "44.1 kHz", 48000: "48 kHz", 96000: "96 kHz"}

# Starting settings: what each one is for, and its values.
STARTING_SETTINGS = [
    ("Neutral", "the defaults: flat, no dynamics, unity gain", {}),
    ("Air", "a lift of the top band", {"High": 0.7}),
    ("Warmth", "a lift of the bottom band, with the low split moved up",
     {"Bass": 0.7, "BassF": 0.55}),
    ("Less harshness", "a small cut between the middle and high splits", {"HMid": 0.35}),
    ("Gentle levelling", "slow, light level control", {"Thresh": 0.5}),
    ("Firm levelling", "quicker, stronger level control, the fader down to match",
     {"Thresh": 0.4, "Fader": 0.45}),
]


def describe(render, settings, rate):
    args = [render, "--describe", "-r", str(rate)]
    for name, value in settings.items():
        args += ["-p", f"{name}={value}"]
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def parse(text):
    """The figures of one description, by what they are."""
    d = {"notes": []}
    for line in text.splitlines():
        if m := re.match(r"  (high|middle|low) split\s+([\d.]+) Hz  Q factor ([\d.]+)", line):
            d[m[1]] = (m[2], m[3])
        elif m := re.match(r"  (High|HMid|LMid|Bass)\s+\S+  .*, at ([\d.]+) Hz: (\S+) dB  "
                           r"\(x(\S+) in each", line):
            d[m[1]] = (m[2], m[3], m[4])
        elif m := re.match(r"  Thresh\s+\S+  depth ([^:]+)", line):
            d["depth"] = m[1]
        elif m := re.match(r"  makeup gain\s+(none|\S+ \((\S+) dB\))", line):
            d["makeup"] = "none" if m[1] == "none" else m[2] + " dB"
        elif m := re.match(r"  (long|short) window\s+(\d+) samples \(([\d.]+) ms\)", line):
            d[m[1]] = (m[2], m[3])
        elif m := re.match(r"  steady tones .* peak of (\S+) dBFS going in; .* from (\S+) dBFS",
                           line):
            d["loudest"], d["silenced"] = m[1], m[2]
        elif m := re.match(r"  Fader\s+\S+  gain (\S+) \((\S+) dB\)", line):
            d["fader"] = (m[1], m[2])
        elif m := re.match(r"  output ceiling\s+(\S+) \((\S+) dBFS\)", line):
            d["ceiling"] = (m[1], m[2])
        elif line.startswith("  note: "):
            d["notes"].append(line[len("  note: "):])
    return d


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def per_rate(render, settings, pick):
    return " / ".join(pick(parse(describe(render, settings, rate))) for rate in RATES)


RATES_HEADER = " / ".join(RATE_NAMES[r] for r in RATES)


def band_gains(render):
    rows = []
    for value in (0, 0.1, 0.2, 0.25, 0.3, 0.35, 0.4, 0.5, 0.6, 0.65, 0.7, 0.75, 0.8, 0.9, 1):
        row = [f"{value}"]
        for band in ("High", "HMid", "LMid", "Bass"):
            row.append(per_rate(render, {band: value}, lambda d: d[band][1]))
        row.insert(1, "x" + parse(describe(render, {"High": value}, 44100))["High"][2])
        rows.append(row)
    centres = parse(describe(render, {}, 44100))
    header = ["value", "gain per pass"] + [
        f"{band} at {float(centres[band][0]):.0f} Hz, dB" for band in ("High", "HMid", "LMid", "Bass")
    ]
    return (table(header, rows) + f"\n\nEach cell: {RATES_HEADER}.")


def splits(render):
    rows = []
    for control in ("HighF", "HMidF", "LMidF", "BassF"):
        for value in (0, 0.25, 0.5, 0.75, 1):
            if value == 0.5 and control != "HighF":
                continue
            d = parse(describe(render, {control: value}, 44100))
            label = "all at 0.5" if value == 0.5 else f"{control} {value}"
            rows.append([label] + [d[s][0] for s in ("high", "middle", "low")] +
                        [" / ".join(d[s][1] for s in ("high", "middle", "low"))])
    controls = ("HighF", "HMidF", "LMidF", "BassF")
    for label, settings in (("BassF 0 and LMidF 0", {"BassF": 0, "LMidF": 0}),
                            ("all four at 0", {c: 0 for c in controls}),
                            ("all four at 1", {c: 1 for c in controls})):
        d = parse(describe(render, settings, 44100))
        rows.append([label] + [d[s][0] for s in ("high", "middle", "low")] +
                    [" / ".join(d[s][1] for s in ("high", "middle", "low"))])
    return table(["setting (the others at 0.5)", "high split, Hz", "middle split, Hz",
                  "low split, Hz", "Q factors high / middle / low"], rows)


def bassf_zero(render):
    rows = []
    for value in (0, 0.25, 0.5, 0.75, 1):
        rows.append([f"{value}",
                     per_rate(render, {"Bass": value, "BassF": 0}, lambda d: d["Bass"][1]),
                     per_rate(render, {"Bass": value, "BassF": 0, "LMidF": 0},
                              lambda d: d["Bass"][1])])
    notes = parse(describe(render, {"BassF": 0}, 44100))["notes"]
    return (table(["Bass", "BassF 0: dB at 20 Hz", "BassF 0 and LMidF 0: dB at 20 Hz"], rows) +
            f"\n\nEach cell: {RATES_HEADER}. At 44.1 kHz `--describe -p BassF=0` notes:\n\n" +
            "\n".join(f"- {n}" for n in notes))


THRESH_GRID = (0, 0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.7, 0.75, 0.8, 0.9, 1)


def dynamics_gain(render):
    rows = []
    for value in THRESH_GRID:
        d = parse(describe(render, {"Thresh": value}, 44100))
        rows.append([f"{value}", d["depth"], d["makeup"],
                     d.get("loudest", "-") + (" dBFS" if "loudest" in d else ""),
                     d.get("silenced", "-") + (" dBFS" if "silenced" in d else "")])
    return table(["Thresh", "depth", "makeup gain", "a steady sine comes out loudest at a peak of",
                  "a steady sine is silenced from a peak of"], rows)


def dynamics_windows(render):
    rows = []
    for value in THRESH_GRID:
        row = [f"{value}"]
        for window in ("long", "short"):
            for rate in RATES:
                samples, ms = parse(describe(render, {"Thresh": value}, rate))[window]
                row.append(f"{samples} ({ms} ms)")
        rows.append(row)
    header = ["Thresh"] + [f"{w} window at {RATE_NAMES[r]}" for w in ("long", "short")
                           for r in RATES]
    return table(header, rows)


def fader(render):
    rows = []
    for value in (0, 0.125, 0.25, 0.354, 0.5, 0.707, 0.75, 1):
        gain, db = parse(describe(render, {"Fader": value}, 44100))["fader"]
        rows.append([f"{value}", gain, db + " dB"])
    ceiling, ceiling_db = parse(describe(render, {}, 44100))["ceiling"]
    return (table(["Fader", "gain", "gain, dB"], rows) +
            f"\n\nOutput ceiling: {ceiling} ({ceiling_db} dBFS) at every setting and rate.")


def starting_settings(render):
    rows = []
    for name, purpose, settings in STARTING_SETTINGS:
        d = parse(describe(render, settings, 44100))
        values = ", ".join(f"{k} {v}" for k, v in settings.items()) or "all defaults"
        bands = " / ".join(d[b][1] for b in ("High", "HMid", "LMid", "Bass"))
        splits_hz = " / ".join(d[s][0] for s in ("high", "middle", "low"))
        dyn = "off" if d["makeup"] == "none" else (
            f"makeup {d['makeup']}, windows {d['long'][1]} / {d['short'][1]} ms")
        rows.append([name, values, purpose, bands, splits_hz, dyn, d["fader"][1] + " dB"])
    return table(["name", "values", "what it does", "High / HMid / LMid / Bass, dB",
                  "splits, Hz", "dynamics", "Fader"], rows)


def measured(measurements):
    out = subprocess.run([measurements], check=True, capture_output=True, text=True).stdout
    tables = {}
    for block in out.split("== ")[1:]:
        name, _, body = block.partition("\n")
        tables["measured-" + name] = body.rstrip("\n")
    return tables


def example(render):
    settings = {"Bass": 0.7, "BassF": 0.55, "Thresh": 0.5}
    command = "tandrel-render --describe " + " ".join(f"-p {k}={v}" for k, v in settings.items())
    return f"```\n$ {command} -r 48000\n{describe(render, settings, 48000)}```"


def generate(render, measurements):
    tables = {
        "example": example(render),
        "band-gains": band_gains(render),
        "splits": splits(render),
        "bassf-zero": bassf_zero(render),
        "dynamics-gain": dynamics_gain(render),
        "dynamics-windows": dynamics_windows(render),
        "fader": fader(render),
        "starting-settings": starting_settings(render),
    }
    tables.update(measured(measurements))
    return tables


BLOCK = re.compile(r"(<!-- begin generated: ([\w-]+) -->\n)(.*?)(<!-- end generated -->)",
                   re.DOTALL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", required=True)
    parser.add_argument("--measurements", required=True)
    parser.add_argument("--apply", action="store_true")
    parser.add_argument("page")
    args = parser.parse_args()

    tables = generate(args.render, args.measurements)
    with open(args.page, encoding="utf-8") as f:
        page = f.read()
    found = set()

    def fill(m):
        name = m[2]
        if name not in tables:
            sys.exit(f"{args.page}: no table named '{name}'")
        found.add(name)
        return m[1] + "\n" + tables[name] + "\n\n" + m[4]

    fresh = BLOCK.sub(fill, page)
    missing = sorted(set(tables) - found)
    if missing:
        sys.exit(f"{args.page}: no place for the tables {', '.join(missing)}")
    if args.apply:
        with open(args.page, "w", encoding="utf-8") as f:
            f.write(fresh)
        return
    if fresh != page:
        sys.stdout.writelines(difflib.unified_diff(page.splitlines(True), fresh.splitlines(True),
                                                   args.page, "fresh run"))
        sys.exit(f"{args.page}: the generated tables are out of date "
                 "(make parameter-guide rewrites them)")


if __name__ == "__main__":
    main()
