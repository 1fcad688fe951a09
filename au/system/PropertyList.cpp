/*
 * Parses XML property list text into a tree of PropertyListValue by recursive descent, in one
 * forward pass without building an XML tree first. A Reader holds the text and one position, which
 * its methods share and move forward; document() skips the prologue, then value() reads one
 * element and calls itself for the contents of arrays and dictionaries. Failure is a plain false
 * handed up through every caller to an empty optional, so a partly filled tree never gets out and
 * the position need not be restored.
 */
#include "PropertyList.h"

#include <cstdint>
#include <cstdlib>

namespace {

class Reader {
public:
    explicit Reader(const std::string& text) : mText(text) {}

    // Exactly one value must stand between the plist tags; text after the closing tag is not
    // looked at.
    std::optional<PropertyListValue> document() {
        // Past the declaration, the document type and the <plist> element.
        for (;;) {
            skipSpace();
            if (startsWith("<?") || startsWith("<!")) {
                const auto end = mText.find('>', mPos);
                if (end == std::string::npos) return std::nullopt;
                mPos = end + 1;
            } else if (startsWith("<plist")) {
                const auto end = mText.find('>', mPos);
                if (end == std::string::npos) return std::nullopt;
                mPos = end + 1;
                break;
            } else {
                return std::nullopt;
            }
        }
        PropertyListValue top;
        if (!value(top, 0)) return std::nullopt;
        skipSpace();
        if (!consume("</plist>")) return std::nullopt;
        return top;
    }

private:
    // `depth`: the arrays and dictionaries around the value. A document
    // nesting deeper is refused before its depth exhausts the stack.
    bool value(PropertyListValue& out, int depth) {
        skipSpace();
        std::string tag;
        bool empty = false;
        if (!openTag(tag, empty)) return false;
        using Kind = PropertyListValue::Kind;
        // The top value has depth 0, so 64 nested containers pass at depths 0 to 63 and a 65th is
        // refused. A scalar inside the 64th still passes, as only containers recurse.
        if ((tag == "dict" || tag == "array") && depth == kPropertyListMaximumDepth) return false;
        if (tag == "true" || tag == "false") {
            out.kind = Kind::Boolean;
            out.boolean = tag == "true";
            return empty || consume("</" + tag + ">");
        }
        if (tag == "dict") {
            out.kind = Kind::Dictionary;
            if (empty) return true;
            for (;;) {
                skipSpace();
                if (consume("</dict>")) return true;
                std::string key;
                if (!textElement("key", key)) return false;
                PropertyListValue v;
                if (!value(v, depth + 1)) return false;
                // Assigning through the subscript lets the later of two equal keys replace the
                // earlier one.
                out.dictionary[key] = std::move(v);
            }
        }
        if (tag == "array") {
            out.kind = Kind::Array;
            if (empty) return true;
            for (;;) {
                skipSpace();
                if (consume("</array>")) return true;
                PropertyListValue v;
                if (!value(v, depth + 1)) return false;
                out.array.push_back(std::move(v));
            }
        }
        std::string text;
        // Runs before the kind is known, so that data and date elements are consumed too; their
        // text is dropped and the kind stays Other.
        if (!empty && !textUntilClose(tag, text)) return false;
        if (tag == "string") {
            out.kind = Kind::String;
            out.string = text;
        } else if (tag == "integer") {
            out.kind = Kind::Integer;
            if (!integer(text, out.integer)) return false;
        } else if (tag == "real") {
            out.kind = Kind::Real;
            char* end = nullptr;
            out.real = std::strtod(text.c_str(), &end);
            // strtod leaves end at the first character it did not use, so "1.5x" is refused. Empty
            // text needs its own test, because there end already points at the terminator.
            if (text.empty() || *end != '\0') return false;
        } else if (tag != "data" && tag != "date") {
            return false;
        }
        return true;
    }

    // An integer as the format writes it: decimal with an optional sign,
    // leading zeros meaning nothing (010 is ten), between optional white
    // space. 0x introduces hexadecimal, as the system's own reader takes it.
    // Refused when it does not fit 64 bits.
    static bool integer(const std::string& text, std::int64_t& out) {
        const auto first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return false;
        const auto last = text.find_last_not_of(" \t\r\n");
        std::size_t i = first;
        const bool negative = text[i] == '-';
        if (text[i] == '-' || text[i] == '+') ++i;
        unsigned base = 10;
        if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
            base = 16;
            i += 2;
        }
        // Nothing is left after the sign or prefix, as in "-" or "0x".
        if (i > last) return false;
        // The negative range reaches one further than the positive, to a magnitude of 2^63.
        const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : INT64_MAX;
        std::uint64_t magnitude = 0;
        for (; i <= last; ++i) {
            const char c = text[i];
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<unsigned>(c - '0');
            else if (base == 16 && c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (base == 16 && c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
            // Tests before multiplying, so the magnitude cannot wrap. With the positive limit
            // 9223372036854775807 and 922337203685477580 read so far, a 7 gives a quotient of
            // 922337203685477580 and passes; an 8 gives 922337203685477579 and is refused.
            if (magnitude > (limit - digit) / base) return false;
            magnitude = magnitude * base + digit;
        }
        // Negated while unsigned, since 2^63 has no positive signed counterpart to negate.
        out = negative ? static_cast<std::int64_t>(0 - magnitude)
                       : static_cast<std::int64_t>(magnitude);
        return true;
    }

    // An empty element such as <key/> succeeds and leaves the text empty.
    bool textElement(const std::string& name, std::string& text) {
        std::string tag;
        bool empty = false;
        if (!openTag(tag, empty) || tag != name) return false;
        return empty || textUntilClose(name, text);
    }

    // The character data up to the closing tag, its entities resolved.
    bool textUntilClose(const std::string& name, std::string& text) {
        const std::string close = "</" + name + ">";
        // The first matching closing tag ends the text; other markup before it is kept as plain
        // characters.
        const auto end = mText.find(close, mPos);
        if (end == std::string::npos) return false;
        const std::string raw = mText.substr(mPos, end - mPos);
        mPos = end + close.size();
        static const std::pair<const char*, char> kEntities[] = {
            {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
        // Each entity is replaced once and its result is not scanned again, so "&amp;lt;" yields
        // "&lt;". An ampersand that starts none of the five entities fails the element.
        for (std::size_t i = 0; i < raw.size();) {
            bool replaced = false;
            if (raw[i] == '&') {
                for (const auto& [entity, c] : kEntities) {
                    if (raw.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                        text += c;
                        i += std::char_traits<char>::length(entity);
                        replaced = true;
                        break;
                    }
                }
                if (!replaced) return false;
            } else {
                text += raw[i++];
            }
        }
        return true;
    }

    // Takes bare names only: "<true/>" gives "true" with empty set, while attributes, inner spaces
    // and closing tags are refused by the final character check.
    bool openTag(std::string& name, bool& empty) {
        if (!consume("<")) return false;
        const auto end = mText.find('>', mPos);
        if (end == std::string::npos) return false;
        name = mText.substr(mPos, end - mPos);
        mPos = end + 1;
        empty = !name.empty() && name.back() == '/';
        if (empty) name.pop_back();
        return !name.empty() && name.find_first_of(" \t\r\n/") == std::string::npos;
    }

    void skipSpace() {
        while (mPos < mText.size() && (mText[mPos] == ' ' || mText[mPos] == '\t' ||
                                       mText[mPos] == '\n' || mText[mPos] == '\r'))
            ++mPos;
    }
    // compare throws when the position lies past the end of the text. mPos stays within it,
    // because it advances only over characters already found there.
    bool startsWith(const std::string& s) const { return mText.compare(mPos, s.size(), s) == 0; }
    bool consume(const std::string& s) {
        if (!startsWith(s)) return false;
        mPos += s.size();
        return true;
    }

    // A reference, so the text must outlive the Reader.
    const std::string& mText;
    std::size_t mPos = 0;
};

}  // namespace

// The pointer refers into this value's own map and lasts only as long as that entry. Other kinds
// have an empty map after parsing and so give null.
const PropertyListValue* PropertyListValue::find(const std::string& key) const {
    const auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

std::optional<PropertyListValue> parsePropertyList(const std::string& xml) {
    return Reader(xml).document();
}
