/*
 * Turns the text of an XML property list into a tree of PropertyListValue by recursive descent.
 * The reader keeps one position in the text, and each parsing step moves it past what it has
 * accepted. The prolog is skipped first, then a single top value is read, with containers calling
 * back into the same routine for their members. A failure at any depth is passed straight up, so
 * the caller gets a whole tree or nothing.
 */
#include "PropertyList.h"

#include <cstdlib>

namespace {

class Reader {
public:
    explicit Reader(const std::string& text) : mText(text) {}

    std::optional<PropertyListValue> document() {
        // Past the declaration, the document type and the <plist> element.
        for (;;) {
            skipSpace();
            // Each declaration is taken to end at the next '>'. The loop leaves only through the
            // plist element, whose attributes are skipped, or through a failure.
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
        if (!value(top)) return std::nullopt;
        skipSpace();
        // Exactly one value may stand inside the element. Text after the closing tag is not looked
        // at.
        if (!consume("</plist>")) return std::nullopt;
        return top;
    }

private:
    // Reads one element and leaves the position just behind it. The result is written into out,
    // which must be a fresh value; after a false return it may be partly filled.
    bool value(PropertyListValue& out) {
        skipSpace();
        std::string tag;
        bool empty = false;
        if (!openTag(tag, empty)) return false;
        using Kind = PropertyListValue::Kind;
        if (tag == "true" || tag == "false") {
            out.kind = Kind::Boolean;
            out.boolean = tag == "true";
            // Accepts both <true/> and <true></true>.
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
                // A key without a value fails here: the next tag is </dict>, which openTag refuses
                // because of its slash.
                if (!value(v)) return false;
                // When a key occurs twice, the later value replaces the earlier one.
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
                if (!value(v)) return false;
                out.array.push_back(std::move(v));
            }
        }
        std::string text;
        if (!empty && !textUntilClose(tag, text)) return false;
        if (tag == "string") {
            out.kind = Kind::String;
            out.string = text;
        } else if (tag == "integer") {
            out.kind = Kind::Integer;
            char* end = nullptr;
            // Base 0 lets the prefix choose the base, so 0x1F reads as 31.
            out.integer = std::strtoll(text.c_str(), &end, 0);
            // The whole text must be used: 12a stops at the a and fails. Empty text needs its own
            // test, because end then points at the terminator and looks like success.
            if (text.empty() || *end != '\0') return false;
        } else if (tag == "real") {
            out.kind = Kind::Real;
            char* end = nullptr;
            out.real = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0') return false;
        } else if (tag != "data" && tag != "date") {
            return false;
        }
        return true;
    }

    bool textElement(const std::string& name, std::string& text) {
        std::string tag;
        bool empty = false;
        if (!openTag(tag, empty) || tag != name) return false;
        return empty || textUntilClose(name, text);
    }

    // The character data up to the closing tag, its entities resolved.
    bool textUntilClose(const std::string& name, std::string& text) {
        const std::string close = "</" + name + ">";
        // The first matching closing tag ends the text, so other markup in between is kept as
        // plain characters.
        const auto end = mText.find(close, mPos);
        if (end == std::string::npos) return false;
        const std::string raw = mText.substr(mPos, end - mPos);
        mPos = end + close.size();
        static const std::pair<const char*, char> kEntities[] = {
            {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (std::size_t i = 0; i < raw.size();) {
            bool replaced = false;
            if (raw[i] == '&') {
                for (const auto& [entity, c] : kEntities) {
                    if (raw.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                        text += c;
                        // Moves past the whole entity, so its result is not decoded again:
                        // &amp;lt; gives & and then the plain characters lt;.
                        i += std::char_traits<char>::length(entity);
                        replaced = true;
                        break;
                    }
                }
                // An ampersand that starts none of the five entities fails the document, numeric
                // references included.
                if (!replaced) return false;
            } else {
                text += raw[i++];
            }
        }
        return true;
    }

    bool openTag(std::string& name, bool& empty) {
        if (!consume("<")) return false;
        const auto end = mText.find('>', mPos);
        if (end == std::string::npos) return false;
        name = mText.substr(mPos, end - mPos);
        mPos = end + 1;
        // For <array/> the name is first cut out as array/, so the slash is noted and removed.
        empty = !name.empty() && name.back() == '/';
        if (empty) name.pop_back();
        // A name with a space or a remaining slash is refused, which rules out attributes and
        // closing tags.
        return !name.empty() && name.find_first_of(" \t\r\n/") == std::string::npos;
    }

    void skipSpace() {
        while (mPos < mText.size() && (mText[mPos] == ' ' || mText[mPos] == '\t' ||
                                       mText[mPos] == '\n' || mText[mPos] == '\r'))
            ++mPos;
    }
    // compare throws if mPos lies beyond the end of the text. The position therefore advances only
    // over characters known to be there; at the very end the comparison simply fails.
    bool startsWith(const std::string& s) const { return mText.compare(mPos, s.size(), s) == 0; }
    bool consume(const std::string& s) {
        if (!startsWith(s)) return false;
        mPos += s.size();
        return true;
    }

    // A reference, not a copy, so the text must outlive the reader.
    const std::string& mText;
    std::size_t mPos = 0;
};

}  // namespace

// A value of another kind has an empty map and gives null. The pointer leads into this value and
// is valid only while it lives unchanged.
const PropertyListValue* PropertyListValue::find(const std::string& key) const {
    const auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

std::optional<PropertyListValue> parsePropertyList(const std::string& xml) {
    return Reader(xml).document();
}
