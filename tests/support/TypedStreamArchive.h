#pragma once
// Archived strings in the little-endian typed-stream format, as Messages keeps
// a message's formatted body: built byte by byte from the format, for tests
// and benchmarks of the reader.
//
//   auto blob = TypedStreamArchive::attributedString("Hello");
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::test {

class TypedStreamArchive {
public:
    using Bytes = std::vector<std::uint8_t>;

    // The root class and, for attributed strings, whether an attribute run
    // (a dictionary with one entry) follows the string as it does in Messages.
    enum class Root { attributedString, mutableAttributedString, string, mutableString, number };

    static Bytes attributedString(std::string_view text) { return archive(Root::attributedString, text); }

    static Bytes archive(Root root, std::string_view text, bool attributes = true) {
        TypedStreamArchive a;
        a.header();
        a.sharedString("@");
        a.newObject();
        switch (root) {
        case Root::attributedString:
            a.newClass("NSAttributedString", 0, {});
            a.stringMember(text);
            if (attributes) a.attributeRun(text.size());
            break;
        case Root::mutableAttributedString:
            a.newClass("NSMutableAttributedString", 0, {"NSAttributedString"});
            a.stringMember(text);
            if (attributes) a.attributeRun(text.size());
            break;
        case Root::string:
            a.newClass("NSString", 1, {});
            a.characters(text);
            break;
        case Root::mutableString:
            a.newClass("NSMutableString", 1, {"NSString"});
            a.characters(text);
            break;
        case Root::number:
            a.newClass("NSNumber", 0, {"NSValue"});
            a.sharedString("i");
            a.integer(std::int64_t(text.size()));
            break;
        }
        a.byte(endOfObject);
        return a.out_;
    }

    // One to eight random edits: bytes replaced, bits flipped, runs cut out,
    // bytes put in, the end cut off.
    static Bytes damaged(Bytes b, std::mt19937_64& random) {
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits && !b.empty(); ++e) {
            const std::size_t at = random() % b.size();
            switch (random() % 5) {
            case 0: b[at] = std::uint8_t(random()); break;
            case 1: b[at] ^= std::uint8_t(1u << (random() % 8)); break;
            case 2: b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(std::min(b.size(), at + 1 + random() % 16))); break;
            case 3: b.insert(b.begin() + std::ptrdiff_t(at), std::uint8_t(random())); break;
            default: b.resize(at); break;
            }
        }
        return b;
    }

    // Well-formed archives to start damaging from.
    static std::vector<Bytes> seeds() {
        return {attributedString("Hello there"), archive(Root::mutableAttributedString, "Grüße 👋", true),
                archive(Root::string, "plain", false), archive(Root::attributedString, std::string(300, 'x'), true)};
    }

    // An attributed string whose class name of `nameSize` bytes is named again
    // by `superclasses` superclasses: a reader that copies the names it
    // shares holds the name that many times.
    static Bytes sharedNameChain(std::size_t nameSize, int superclasses) {
        TypedStreamArchive a;
        a.header();
        a.sharedString("@");
        a.newObject();
        const std::string name(nameSize, 'N');
        a.byte(tagNew);
        a.sharedString(name);
        a.integer(0);
        for (int i = 0; i < superclasses; ++i) {
            a.byte(tagNew);
            a.sharedString(name); // a reference to the first
            a.integer(0);
        }
        a.byte(tagNil);
        a.byte(endOfObject);
        return a.out_;
    }

    // Format pieces, for malformed inputs.
    static constexpr std::uint8_t tagInteger2 = 0x81;
    static constexpr std::uint8_t tagInteger4 = 0x82;
    static constexpr std::uint8_t tagNew = 0x84;
    static constexpr std::uint8_t tagNil = 0x85;
    static constexpr std::uint8_t endOfObject = 0x86;
    static constexpr std::uint8_t firstReference = 0x92;

    // An integer as the format writes it: in place from -110 to 127, else
    // tagged 16 or 32 bits, little-endian.
    static Bytes encodedInteger(std::int64_t v) {
        TypedStreamArchive a;
        a.integer(v);
        return a.out_;
    }

private:
    void byte(std::uint8_t b) { out_.push_back(b); }
    void bytes(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }

    void integer(std::int64_t v) {
        if (v >= -110 && v <= 127) {
            byte(static_cast<std::uint8_t>(static_cast<std::int8_t>(v)));
        } else if (v >= INT16_MIN && v <= INT16_MAX) {
            byte(tagInteger2);
            const auto u = static_cast<std::uint16_t>(v);
            byte(std::uint8_t(u & 0xFF));
            byte(std::uint8_t(u >> 8));
        } else {
            byte(tagInteger4);
            const auto u = static_cast<std::uint32_t>(v);
            for (int i = 0; i < 4; ++i) byte(std::uint8_t((u >> (8 * i)) & 0xFF));
        }
    }
    void reference(std::size_t n) { integer(std::int64_t(n) - 110); }

    void header() {
        byte(4);
        integer(11);
        bytes("streamtyped");
        integer(1000);
    }

    // New the first time, a reference after.
    void sharedString(const std::string& s) {
        for (std::size_t i = 0; i < strings_.size(); ++i) {
            if (strings_[i] == s) return reference(i);
        }
        strings_.push_back(s);
        byte(tagNew);
        integer(std::int64_t(s.size()));
        bytes(s);
    }

    void newObject() {
        byte(tagNew);
        objects_.push_back("");
    }

    // A class with its superclasses (NSObject last, shared after its first use).
    void newClass(const std::string& name, std::int64_t version, std::vector<std::string> supers) {
        supers.push_back("NSObject");
        std::vector<std::string> chain{name};
        chain.insert(chain.end(), supers.begin(), supers.end());
        for (const auto& cls : chain) {
            for (std::size_t i = 0; i < objects_.size(); ++i) {
                if (objects_[i] == "class " + cls) return reference(i);
            }
            byte(tagNew);
            sharedString(cls);
            integer(cls == name ? version : 0);
            objects_.push_back("class " + cls);
        }
        byte(tagNil);
    }

    void characters(std::string_view text) {
        sharedString("+");
        integer(std::int64_t(text.size()));
        bytes(text);
    }

    void stringMember(std::string_view text) {
        sharedString("@");
        newObject();
        newClass("NSString", 1, {});
        characters(text);
        byte(endOfObject);
    }

    // One run over the whole text with a one-entry dictionary of attributes
    // (text keys and values).
    void attributeRun(std::size_t length) {
        sharedString("iI");
        integer(1);
        integer(std::int64_t(length));
        sharedString("@");
        newObject();
        newClass("NSDictionary", 0, {});
        sharedString("i");
        integer(1);
        sharedString("@");
        newObject();
        newClass("NSString", 1, {});
        characters("__kIMMessagePartAttributeName");
        byte(endOfObject);
        sharedString("@");
        newObject();
        newClass("NSString", 1, {});
        characters("0");
        byte(endOfObject);
        byte(endOfObject);
    }

    Bytes out_;
    std::vector<std::string> strings_;
    std::vector<std::string> objects_;
};

} // namespace velmora::test
