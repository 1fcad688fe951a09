/*
 * Builds the --help text and the manual page from the option table in the header and the prose
 * tables here. Help lists the synopsis, padded option rows and wrapped notes; the manual walks its
 * sections in order, with the notes leading the description and the options following it. Prose is
 * escaped piece by piece before markup is put around it, since escaping a finished page would
 * spoil its requests. Each call builds a new string and changes no shared state.
 */
#include "cli/Usage.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "params/PluginIdentity.h"

namespace tandrel::cli {
namespace {

// Without the program name, which helpText() and manualPage() each put in front.
constexpr const char* kSynopsis[] = {
    "[options] INPUT OUTPUT",
    "[options] INPUT... -o DIR",
    "[options] --save-preset FILE | --plot FILE.svg",
    "[options] --list-params | --describe [-r RATE]",
    "--help | --version",
};

constexpr const char* kPurpose = "render audio files through Tandrel, as the VST plug-in does";

// Short notes, at the end of --help and at the head of the manual's description.
constexpr const char* kNotes[] = {
    "INPUT - reads standard input; OUTPUT - writes standard output in the container that -t "
    "names, and the summary then goes to standard error.",
    "OUTPUT's extension picks its container unless -t names it; its samples follow the input's "
    "unless -b says otherwise.",
    "OUTPUT appears only when complete, so it may be INPUT; -n keeps an existing one.",
    "Presets load first, then -p values in order.",
};

struct ManualSection {
    const char* title;
    std::vector<const char*> paragraphs;  // a leading "$ " marks a command, set as is
};

// The vectors are filled during static initialisation, so manualPage() must not be called from
// another source file's static initialiser, which may run first.
const ManualSection kManual[] = {
    {"DESCRIPTION",
     {"Runs each INPUT through the same chain as the VST plug-in (single or double precision) in "
      "blocks of the host block size, at the file's own sample rate. Mono input feeds both "
      "channels and comes out stereo; more than two channels are refused. Files go through "
      "libsndfile: WAV, AIFF, FLAC, CAF, W64, RF64, OGG and the rest it knows.",
      "Integer output is rounded and clipped, never wrapped, with TPDF dither below 24 bits "
      "unless --no-dither; 32-bit float output is the plug-in's output exactly. The output has "
      "as many frames as the input, and the input's text tags (title, artist, album, comment, "
      "date, copyright and the rest libsndfile reads), where its container holds them; the "
      "software tag names tandrel-render unless the input had one.",
      "The output is written beside its target and renamed into place only when complete, so "
      "OUTPUT may be INPUT and a failure leaves no partial file. Files are streamed: memory use "
      "does not grow with their length.",
      "The same command gives the same bits. Like a host, the renderer seeds the C library's "
      "generator (--seed) right before each file's kernel is made, so every file of a batch gets "
      "the same noise seeds whatever -j is."}},
    {"PIPES AND DEVICES",
     {"An INPUT of - is read from standard input, which is first copied to a temporary file "
      "when it is a pipe, so that every container libsndfile reads can come through it.",
      "An OUTPUT of - is written to standard output, and an existing device such as /dev/null "
      "is written in place; the container is the one -t names, else the input's. To a pipe, "
      "libsndfile streams au, avr, flac, mp3, ogg, opus, paf, pvf, raw and sf; wav, aiff, caf, "
      "w64 and rf64 need their length in the header, so they are refused on a pipe and written "
      "when standard output is a file.",
      "$ tandrel-render -q -t flac song.wav - | ffplay -",
      "$ sox in.aiff -t wav - | tandrel-render -p Fader=0.6 - out.wav"}},
    {"SUMMARY",
     {"On a terminal, a progress bar on standard error: percent, speed as a multiple of real "
      "time, time left. At the end one line per file on standard output (standard error when "
      "audio goes to standard output): duration, integrated loudness (LUFS) and true peak (dBTP) "
      "of input and output by ITU-R BS.1770, and speed. --stats adds each one's loudness range "
      "(LU) and sample peak (dBFS)."}},
    {"EXIT STATUS",
     {"0 on success; 1 when a file could not be read, written or rendered (in a batch the other "
      "files are still rendered); 2 for a bad option, parameter name or value. Every error is "
      "one line on standard error: what was tried, the file, and why."}},
    {"MANY MACHINES",
     {"GNU parallel spreads a batch over machines that have tandrel-render: each file is sent "
      "to one of them, rendered there, and its output brought back.",
      "$ parallel -S host1,host2 --transferfile {} --return {.}.out.wav --cleanup tandrel-render "
      "-q {} {.}.out.wav ::: *.wav"}},
    {"EXAMPLES",
     {"$ tandrel-render -p High=0.62 -p Thresh=0.4 mix.wav mix-bus.wav",
      "$ tandrel-render --preset glue.fxp -b 16 master.flac master-16.flac",
      "$ tandrel-render -qj8 -p Fader=0.6 stems/*.wav -o rendered/",
      "$ tandrel-render --precision double --block 64 take.aiff take.aiff",
      "$ tandrel-render --stats -t wav mix.flac /dev/null"}},
};

std::string optionTerm(const OptionDoc& o) {
    // Four spaces take the place of "-p, ", so long names line up whether or not a short form
    // exists.
    std::string term = o.shortName ? std::string("-") + o.shortName + ", " : "    ";
    term += std::string("--") + o.longName;
    if (o.argument) term += std::string(" ") + o.argument;
    return term;
}

// Words wrapped to `width` columns, each line after `indent` spaces.
std::string wrapped(std::string_view text, std::size_t indent, std::size_t width) {
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(at, end - at);
        // The 1 is the joining space: at indent 0 and width 79, a 70-character line takes an
        // 8-letter word but not a 9-letter one. An empty line takes any word, so an overlong one
        // overruns unsplit.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + std::string(word);
        at = end + 1;
    }
    if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
    return out;
}

// Text as troff reads it: backslashes and dashes escaped, no line starting
// with a control character.
std::string roff(std::string_view text) {
    std::string out;
    // Each input character is escaped once, so backslashes added here are not escaped again: "-t"
    // becomes "\-t".
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // \& prints nothing but hides the control character. Only the string's start is tested, so the
    // text must hold no newline followed by a dot or quote.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string optionsSection() {
    std::string page = ".SH OPTIONS\n";
    for (const OptionDoc& o : kOptionDocs) {
        // .TP takes the next line as the tag, so the whole term must stay on one line, with the
        // body starting after the newline.
        page += ".TP\n";
        if (o.shortName) page += std::string("\\fB\\-") + o.shortName + "\\fR, ";
        page += std::string("\\fB\\-\\-") + roff(o.longName) + "\\fR";
        if (o.argument) page += std::string(" \\fI") + roff(o.argument) + "\\fR";
        // The full stop after the summary comes from here, with a space only when details follow.
        page +=
            "\n" + roff(o.summary) + (std::strlen(o.details) ? ". " : ".") + roff(o.details) + "\n";
    }
    return page;
}

}  // namespace

std::string helpText() {
    std::string text;
    // text is empty only for the first form; the others get seven spaces, the width of "Usage: ".
    for (const char* line : kSynopsis)
        text += std::string(text.empty() ? "Usage: " : "       ") + "tandrel-render " + line + "\n";
    text += "Renders audio files through the Tandrel chain as the VST plug-in runs it.\n\n";
    std::size_t column = 0;
    // Every row's padding needs the widest term, so it is measured first. That is 22 characters
    // now, as in "-p, --param NAME=VALUE"; summaries start after 26 and are not wrapped, so one
    // over 53 would pass column 79.
    for (const OptionDoc& o : kOptionDocs) column = std::max(column, optionTerm(o).size());
    for (const OptionDoc& o : kOptionDocs) {
        std::string term = optionTerm(o);
        term.resize(column, ' ');
        text += "  " + term + "  " + o.summary + "\n";
    }
    text += "\n";
    for (const char* note : kNotes) text += wrapped(note, 0, 79);
    text += "More in the manual page tandrel-render(1).\n";
    return text;
}

std::string manualPage() {
    // roff() leaves double quotes alone, so one in kVersionText would end this quoted argument
    // early.
    std::string page = std::string(".TH TANDREL\\-RENDER 1 \"\" \"tandrel-render ") +
                       roff(kVersionText) + "\" \"User Commands\"\n";
    page += ".SH NAME\ntandrel\\-render \\- " + roff(kPurpose) + "\n";
    page += ".SH SYNOPSIS\n";
    // Without .br, troff would fill all the forms into one paragraph.
    for (const char* line : kSynopsis) page += ".B tandrel\\-render\n" + roff(line) + "\n.br\n";
    for (const ManualSection& section : kManual) {
        page += std::string(".SH ") + roff(section.title) + "\n";
        bool first = true;
        // .SH already opens a paragraph, so .PP only separates later ones; the notes and the
        // section's own text share this flag.
        auto paragraph = [&](std::string_view text) {
            if (!first) page += ".PP\n";
            first = false;
            // Matches only at position 0. .nf keeps a command on its own line as written; .fi and
            // .RE restore filling and indent for the next paragraph.
            if (text.rfind("$ ", 0) == 0)
                page += ".RS\n.nf\n" + roff(text) + "\n.fi\n.RE\n";
            else
                page += roff(text) + "\n";
        };
        // This title is the key for both insertions: if it were renamed in kManual alone, the
        // notes and the OPTIONS section would vanish without an error.
        if (std::string_view(section.title) == "DESCRIPTION")
            for (const char* note : kNotes) paragraph(note);
        for (const char* text : section.paragraphs) paragraph(text);
        // Comes last because it opens its own heading; paragraphs added after it would fall under
        // OPTIONS.
        if (std::string_view(section.title) == "DESCRIPTION") page += optionsSection();
    }
    return page;
}

}  // namespace tandrel::cli
