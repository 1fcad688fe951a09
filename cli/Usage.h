/*
 * Keeps one row of text per command-line option and declares the two functions that lay the rows
 * out. Both follow table order, so moving a row moves it in --help and in the manual alike. --help
 * uses the names, the placeholder and the summary; the manual adds the details. The table is a
 * compile-time constant pointing at string literals, so it needs no set-up and owns nothing.
 */
#pragma once
// The renderer's options and their documentation in one table: the option
// parser, --help and the manual page (tandrel-render.1, made at build time)
// are all produced from it, so they cannot disagree.

#include <string>

namespace tandrel::cli {

// Defaults and ranges quoted in a row, such as 512 frames, are only text: no field holds them as
// numbers, so a change to the real value must be repeated here.
struct OptionDoc {
    // Printed as "-p, " in --help; '\0' leaves four spaces there instead and nothing in the
    // manual.
    char shortName;        // '\0': the long form only
    const char* longName;  // without the leading "--"
    // Tested against null, not for emptiness: an empty string would leave a stray space after the
    // name.
    const char* argument;  // the value's placeholder; nullptr for a flag
    // Not wrapped in --help, so it has to be short: at most 53 characters fit in 79 columns beside
    // the present widest term. The manual adds a full stop after it.
    const char* summary;   // the line of --help
    // Follows the summary on the same manual line. Its length is taken with strlen, so it must not
    // be null.
    const char* details;   // what the manual page adds; may be empty
};

// A new row reaches --help and the manual's OPTIONS section with no change to the code that prints
// them, and a term longer than 22 characters widens the name column of all rows. inline gives
// every source file the same array.
inline constexpr OptionDoc kOptionDocs[] = {
    {'p', "param", "NAME=VALUE", "set a parameter (0..1, names as --list-params)",
     "NAME is the plug-in's own (any case), VALUE normalised as a host sends it. Repeatable; "
     "applied after --preset, in order."},
    {'\0', "preset", "FILE", "load a preset (.fxp or a bare 40-byte chunk)",
     "A chunk program of plug-in id 'tdrl', or the bare state chunk; values are clamped to 0..1 "
     "as a host's restore does."},
    {'\0', "save-preset", "FILE", "write the settings (.fxp, any other name: bare chunk)",
     "FILE may not be an INPUT, an OUTPUT or the --plot file, by any path or link to it: that is "
     "a bad option, and nothing is written."},
    {'\0', "preset-name", "NAME", "the program name --save-preset writes",
     "At most 24 characters. Default: the name in --preset, else Default."},
    {'\0', "list-params", nullptr, "print the parameters: defaults, or the values set",
     "With --preset or -p, the values they set instead of the defaults, and the preset's program "
     "name."},
    {'\0', "describe", nullptr, "print what each value means at the rate -r",
     "For the values that --preset and -p set: the split frequencies, the band and makeup gains, "
     "the dynamics' windows, the fader and the ceiling, in Hz, dB, samples and ms."},
    {'r', "rate", "RATE", "sample rate in Hz for --describe (default 44100)", ""},
    {'\0', "block", "N", "host block size in frames (default 512)",
     "1 to 1048576. The fader ramps across each block and the parameters are read once per "
     "block."},
    {'\0', "precision", "P", "single or double (default single)",
     "The VST single- or double-precision path."},
    {'t', "type", "TYPE", "output container: wav, flac, aiff, caf, w64, raw, ...",
     "Overrides OUTPUT's extension, and names the container when OUTPUT is - or a device such "
     "as /dev/null (without it, the input's container). In a batch each output takes the "
     "type as its extension. The names are the extensions libsndfile knows."},
    {'b', "bits", "B", "output samples: 8, 16, 24, 32, float or double",
     "8 to 32 are integers: rounded and clipped, never wrapped, with TPDF dither below 24 bits. "
     "float is the plug-in's output exactly. Default: as the input, else the closest the "
     "container holds. A width the container cannot hold is refused, naming those it can."},
    {'\0', "no-dither", nullptr, "round to 8 or 16 bits without the TPDF dither",
     "Only the dither of the conversion to integers; the chain's own dither stays, as it is part "
     "of the processing."},
    {'\0', "seed", "N", "seed of the noise generators (default 1)",
     "1 is what an unseeded C library gives, as in a host that never seeds it."},
    {'n', "no-clobber", nullptr, "never replace an existing OUTPUT",
     "An OUTPUT that exists is an error (exit 1) and is left as it is; in a batch the other "
     "files are still rendered."},
    {'j', "jobs", "N", "files rendered in parallel (default: cores)", ""},
    {'o', "output-dir", "DIR", "batch mode: write each INPUT under DIR",
     "Each INPUT goes to DIR under its own name."},
    {'\0', "plot", "FILE.svg", "draw the equaliser's magnitude response",
     "SVG, at the setting and the rate of the first INPUT that can be rendered (44100 Hz "
     "without one), 20 Hz to 20 kHz, the split frequencies marked. FILE.svg may not be an INPUT, "
     "an OUTPUT or the --save-preset file."},
    {'\0', "stats", nullptr, "add loudness range and sample peak to the summary", ""},
    {'q', "quiet", nullptr, "no progress bar and no summary", ""},
    {'h', "help", nullptr, "print this help", ""},
    {'\0', "version", nullptr, "print the version", ""},
};

// What --help prints.
std::string helpText();

// The manual page in man(7) markup.
std::string manualPage();

}  // namespace tandrel::cli
