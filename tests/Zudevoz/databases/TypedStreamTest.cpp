#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "Zudevoz/databases/TypedStream.h"
#include "support/TypedStreamArchive.h"

using zudevoz::typedstream::decodeString;
using velmora::test::TypedStreamArchive;
using Root = TypedStreamArchive::Root;
using Bytes = TypedStreamArchive::Bytes;

namespace {

std::optional<std::string> decode(const Bytes& b) { return decodeString(b); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

} // namespace

TEST(TypedStream, TheStringOfEachKindOfArchivedString) {
    const std::string long300(300, 'a');
    const std::string long70k(70000, 'b');
    struct Case {
        Root root;
        std::string text;
        bool attributes;
    };
    const std::vector<Case> cases = {
        {Root::attributedString, "Hello", true},
        {Root::attributedString, "Hello", false},
        {Root::mutableAttributedString, "Grüße 👋 — 你好", true},
        {Root::string, "plain", false},
        {Root::mutableString, "mutable plain", false},
        {Root::attributedString, "", true},
        {Root::attributedString, long300, true},
        {Root::attributedString, long70k, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(TypedStreamArchive::archive(c.root, c.text, c.attributes)), c.text) << c.text.substr(0, 20);
    }
    // The archive's first bytes as Messages writes them for "Hello".
    const Bytes hello = TypedStreamArchive::attributedString("Hello");
    const Bytes expectedStart = concat({{0x04, 0x0B}, text("streamtyped"), {0x81, 0xE8, 0x03, 0x84, 0x01, 0x40, 0x84, 0x84, 0x84, 0x12},
                                        text("NSAttributedString"), {0x00, 0x84, 0x84, 0x08}, text("NSObject"),
                                        {0x00, 0x85, 0x92, 0x84, 0x84, 0x84, 0x08}, text("NSString"), {0x01, 0x94, 0x84, 0x01, 0x2B, 0x05},
                                        text("Hello")});
    ASSERT_GE(hello.size(), expectedStart.size());
    EXPECT_EQ(Bytes(hello.begin(), hello.begin() + std::ptrdiff_t(expectedStart.size())), expectedStart);
}

TEST(TypedStream, AnythingUnexpectedGivesNoText) {
    const Bytes good = TypedStreamArchive::attributedString("Hello");
    auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    const std::size_t lengthAt = 73; // the 0x05 before "Hello"
    ASSERT_EQ(good[lengthAt], 0x05);
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty", {}},
        {"another streamer version", with(0, 3)},
        {"big-endian signature", concat({{0x04, 0x0B}, text("typedstream"), Bytes(good.begin() + 13, good.end())})},
        {"root that is not an object", with(18, 0x2B)},
        {"root object that is nil", with(19, 0x85)},
        {"root that is neither string", TypedStreamArchive::archive(Root::number, "12345")},
        {"length past the end", with(lengthAt, 0x7F)},
        {"negative length", with(lengthAt, 0xF0)},
        {"length as a tag that is no integer", with(lengthAt, 0x84)},
        {"32-bit length past the end", concat({Bytes(good.begin(), good.begin() + lengthAt), {0x82, 0xFF, 0xFF, 0xFF, 0x7F}, text("Hello")})},
        {"string reference out of range", with(55, 0xA0)},
        {"superclass reference to an object", with(69, 0x92)},
        {"superclass reference out of range", with(69, 0xC0)},
        {"invalid UTF-8", concat({Bytes(good.begin(), good.begin() + lengthAt), {0x02, 0xC3, 0x28}})},
        {"overlong UTF-8", concat({Bytes(good.begin(), good.begin() + lengthAt), {0x02, 0xC0, 0xAF}})},
        {"surrogate in UTF-8", concat({Bytes(good.begin(), good.begin() + lengthAt), {0x03, 0xED, 0xA0, 0x80}})},
    };
    for (const auto& [name, bytes] : cases) EXPECT_EQ(decode(bytes), std::nullopt) << name;
    // Every cut before the last character.
    for (std::size_t size = 0; size < lengthAt + 5; ++size) {
        EXPECT_EQ(decode(Bytes(good.begin(), good.begin() + std::ptrdiff_t(size))), std::nullopt) << size;
    }
    EXPECT_EQ(decode(Bytes(good.begin(), good.begin() + lengthAt + 6)), "Hello");
}

TEST(TypedStream, ClassChainsAreCappedAndOversizedInputRefused) {
    // A class whose superclasses go on and on.
    Bytes deep = concat({{0x04, 0x0B}, text("streamtyped"), {0x81, 0xE8, 0x03, 0x84, 0x01, 0x40, 0x84}});
    for (int i = 0; i < 200; ++i) {
        const auto name = "C" + std::to_string(i);
        deep.push_back(0x84);
        deep.push_back(0x84);
        deep.push_back(std::uint8_t(name.size()));
        deep.insert(deep.end(), name.begin(), name.end());
        deep.push_back(0x00);
    }
    EXPECT_EQ(decode(deep), std::nullopt);

    // A class that names itself as its superclass: the chain is followed a bounded number of times.
    Bytes self = concat({{0x04, 0x0B}, text("streamtyped"), {0x81, 0xE8, 0x03, 0x84, 0x01, 0x40, 0x84, 0x84, 0x84, 0x03}, text("Odd"),
                         {0x00, 0x93, 0x92}});
    EXPECT_EQ(decode(self), std::nullopt);
}

TEST(TypedStream, BodiesLargerThanAnyMessageAreRefusedWithTheirReason) {
    using zudevoz::typedstream::maximumInputSize;
    const struct {
        const char* name;
        Bytes body;
        std::string reason; // empty: read
    } cases[] = {
        {"the largest body", TypedStreamArchive::attributedString(std::string(maximumInputSize - 400, 'a')), ""},
        {"16 MiB",
         [] {
             Bytes b(16 * 1024 * 1024, 0);
             const Bytes good = TypedStreamArchive::attributedString("Hello");
             std::copy(good.begin(), good.end(), b.begin());
             return b;
         }(),
         "an archive of 16777216 bytes is larger than any message body (2097152 bytes at most)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = zudevoz::typedstream::decode(c.body);
        if (c.reason.empty()) {
            ASSERT_TRUE(out) << out.error();
            EXPECT_EQ(out->size(), maximumInputSize - 400);
        } else {
            ASSERT_FALSE(out);
            EXPECT_EQ(out.error(), c.reason);
        }
    }
}

// A few seconds of random damage to well-formed archives: nothing may crash,
// read out of bounds or answer more text than the input held. The benchmark
// program runs the same loop far longer.
TEST(TypedStream, SurvivesRandomlyDamagedArchives) {
    const auto seeds = TypedStreamArchive::seeds();
    std::mt19937_64 random(20240521);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::size_t runs = 0, decoded = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        for (int batch = 0; batch < 256; ++batch, ++runs) {
            const Bytes b = TypedStreamArchive::damaged(seeds[random() % seeds.size()], random);
            auto out = decodeString(b);
            if (out) {
                ++decoded;
                EXPECT_LE(out->size(), b.size());
            }
        }
    }
    EXPECT_GT(runs, 10000u);
    EXPECT_GT(decoded, 0u);
}
