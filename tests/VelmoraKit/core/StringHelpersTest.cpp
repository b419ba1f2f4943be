#include "VelmoraKit/core/StringHelpers.h"

#include <fstream>
#include <random>
#include <set>

#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "support/TempDir.h"

using namespace velmora;

namespace {

// The address pattern the matcher must agree with, anchored at both ends.
const QRegularExpression& addressPattern() {
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(^(?!\.)([A-Z0-9a-z_%+-]?[\.]?[A-Z0-9a-z_%+-])+@[A-Za-z0-9-]{1,20}(\.[A-Za-z0-9]{1,15}){0,10}\.[A-Za-z]{2,20}$)")));
    return re;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(StringHelpers, EmailAddressesAcceptedAndRefused) {
    struct Row { std::string text; bool valid; };
    const Row rows[] = {
        {"a@b.co", true},
        {"first.last+tag@mail.example.com", true},
        {"x_%-+@a-b.c1.d2.org", true},
        {"UPPER@EXAMPLE.COM", true},
        {"a@" + std::string(20, 'b') + ".com", true},
        {"a@b." + std::string(15, 'c') + ".com", true},
        {"a@b.c.c.c.c.c.c.c.c.c.c.com", true},      // ten middle labels
        {"a@b.c.c.c.c.c.c.c.c.c.c.c.com", false},   // eleven
        {"a@" + std::string(21, 'b') + ".com", false},
        {"a@b." + std::string(16, 'c') + ".com", false},
        {"a@b." + std::string(21, 'c'), false},
        {".a@b.com", false},
        {"a.@b.com", false},
        {"a..b@b.com", false},
        {"a@bcom", false},
        {"a@b.c", false},
        {"a@b.c-d.com", false},
        {"a@b.com1", false},
        {"a@b.com.", false},
        {"a@.b.com", false},
        {"@b.com", false},
        {"a@@b.com", false},
        {"a@b@c.com", false},
        {"a b@c.com", false},
        {"a@b.com\n", false},
        {"\na@b.com", false},
        {"é@b.com", false},
        {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(isValidEmail(row.text), row.valid) << row.text;
        EXPECT_EQ(addressPattern().match(QString::fromStdString(row.text)).hasMatch(), row.valid) << row.text;
    }
}

TEST(StringHelpers, EmailMatcherAgreesWithThePatternOnRandomShortTexts) {
    // Short texts built mostly from the characters that matter to the pattern.
    const std::string alphabet = "aZ0.@-_%+!.@a9";
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    std::uniform_int_distribution<int> len(0, 14);
    int accepted = 0;
    for (int i = 0; i < 60000; ++i) {
        std::string text;
        int n = len(rng);
        for (int j = 0; j < n; ++j) text.push_back(alphabet[pick(rng)]);
        // Give the domain a plausible ending now and then.
        if (i % 3 == 0) text += (i % 2 ? ".com" : ".c");
        bool expected = addressPattern().match(QString::fromStdString(text)).hasMatch();
        accepted += expected;
        ASSERT_EQ(isValidEmail(text), expected) << text;
    }
    EXPECT_GT(accepted, 100);  // the sample reaches both outcomes
}

TEST(StringHelpers, EmailMatcherHandlesLongAdversarialTexts) {
    const std::string run(10000, 'a');
    EXPECT_FALSE(isValidEmail(run + "!"));
    EXPECT_FALSE(isValidEmail(run + "@"));
    EXPECT_FALSE(isValidEmail(run + "@b"));
    EXPECT_TRUE(isValidEmail(run + "@b.com"));
    std::string dotted;
    for (int i = 0; i < 5000; ++i) dotted += "a.";
    EXPECT_FALSE(isValidEmail(dotted + "@b.com"));
    EXPECT_TRUE(isValidEmail(dotted + "a@b.com"));
    std::string labels = "a@b";
    for (int i = 0; i < 5000; ++i) labels += ".c";
    EXPECT_FALSE(isValidEmail(labels + ".com"));
}

TEST(StringHelpers, BoolValueReadsWordsThenIntegers) {
    struct Row { std::string text; std::optional<bool> expected; };
    const Row rows[] = {
        {"YES", true}, {"Y", true}, {"True", true}, {"t", true}, {"yes", true},
        {"no", false}, {"N", false}, {"FALSE", false}, {"f", false},
        {"0", false}, {"-0", false}, {"00", false}, {"+0", false},
        {"-5", true}, {"42", true}, {"+7", true}, {"9223372036854775807", true}, {"-9223372036854775808", true},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1.0", std::nullopt},
        {"maybe", std::nullopt}, {"+", std::nullopt}, {"ye", std::nullopt}, {" yes", std::nullopt},
        {"١", std::nullopt},  // digits of other scripts are not read
    };
    for (const auto& row : rows) EXPECT_EQ(boolValue(row.text), row.expected) << "'" << row.text << "'";
}

TEST(StringHelpers, IsValidURLNeedsOneLinkCoveringTheWholeText) {
    struct Row { const char* text; bool valid; };
    const Row rows[] = {
        {"https://example.com", true},
        {"http://example.com/path?q=1#frag", true},
        {"https://localhost:8080/x", true},
        {"ftp://files.example.org/a.txt", true},
        {"www.example.com", true},
        {"example.com/path", true},
        {"example.co.uk", true},
        {"192.168.0.1:80", true},
        {"mailto:someone@example.com", true},
        {"someone@example.com", true},
        {"see https://example.com", false},
        {"https://example.com and more", false},
        {"https://example.com.", false},
        {"example", false},
        {"readme.txtx", false},
        {"https://", false},
        {"", false},
        {"just words", false},
    };
    for (const auto& row : rows) EXPECT_EQ(isValidURL(row.text), row.valid) << row.text;
}

TEST(StringHelpers, TruncateCountsCharacters) {
    struct Row { const char* text; std::size_t n; const char* expected; };
    const Row rows[] = {
        {"ab", 3, "ab"},
        {"abc", 3, "abc..."},
        {"abcdef", 3, "abc..."},
        {"anything", 0, "..."},
        {"", 0, "..."},
        {"", 1, ""},
        // "é" as e + combining accent and a flag are one character each.
        {"e\xCC\x81\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7xyz", 2, "e\xCC\x81\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7..."},
        {"e\xCC\x81\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 3, "e\xCC\x81\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},
    };
    for (const auto& row : rows) EXPECT_EQ(velmora::truncate(row.text, row.n), row.expected) << row.text << " " << row.n;
}

TEST(StringHelpers, SplitIntoCharacterChunks) {
    using V = std::vector<std::string>;
    EXPECT_EQ(split("abcde", 2), (V{"ab", "cd", "e"}));
    EXPECT_EQ(split("abcd", 2), (V{"ab", "cd"}));
    EXPECT_EQ(split("abcde", 10), (V{"abcde"}));
    EXPECT_EQ(split("", 3), V{});
    EXPECT_EQ(split("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7" "ab", 1), (V{"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", "a", "b"}));
    // A line break of CR LF and a letter with its accent are one character each.
    EXPECT_EQ(split("a\r\nbc", 2), (V{"a\r\n", "bc"}));
    EXPECT_EQ(split("ae\xCC\x81x", 2), (V{"ae\xCC\x81", "x"}));
    EXPECT_EQ(split("caf\xC3\xA9 \xC2\xAD!", 3), (V{"caf", "\xC3\xA9 \xC2\xAD", "!"}));
    // The text form: pieces of the same text, without converting it.
    const std::vector<QString> pieces = split(QString(5000, QChar(u'x')), 1000);
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces.back().size(), 1000);
}

TEST(StringHelpers, OccurrencesDoNotOverlap) {
    EXPECT_EQ(countInstances("aaaa", "aa"), 2);
    EXPECT_EQ(countInstances("aaa", "aa"), 1);
    EXPECT_EQ(countInstances("anything", ""), 0);
    EXPECT_EQ(countInstances("Aa", "a"), 1);  // no case folding
    EXPECT_EQ(countInstances("", "a"), 0);

    using V = std::vector<std::int64_t>;
    EXPECT_EQ(indicesOf("abcabc", "bc"), (V{1, 4}));
    EXPECT_EQ(indicesOf("aaaa", "aa"), (V{0, 2}));
    EXPECT_EQ(indicesOf("abc", "c"), (V{2}));
    EXPECT_EQ(indicesOf("abc", ""), V{});
    EXPECT_EQ(indicesOf("", "a"), V{});
    EXPECT_EQ(indicesOf("abc", "x"), V{});
    // Offsets count characters, not bytes: the flag is one character.
    EXPECT_EQ(indicesOf("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7" "ab" "\xC3\xA9" "ab", "ab"), (V{1, 4}));
}

TEST(StringHelpers, WordCountAndInvisibleCharacters) {
    EXPECT_EQ(wordCount("  a  b\n c "), 3);
    EXPECT_EQ(wordCount(""), 0);
    EXPECT_EQ(wordCount(" \t\n"), 0);
    EXPECT_EQ(wordCount("one\xC2\xA0two"), 2);  // no-break space separates

    const std::string kept = "a\tb\nc\xE2\x80\x8B" "d";  // tab, newline, zero-width space
    EXPECT_EQ(removeInvisibleCharacters(kept), kept);
    EXPECT_EQ(removeInvisibleCharacters("a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xE2\x80\xA8"), "abc");
    EXPECT_EQ(removeInvisibleCharacters("\xE2\x80\xA7\xE2\x80\xAA"), "\xE2\x80\xA7\xE2\x80\xAA");
}

TEST(StringHelpers, RandomNumberStaysInItsHalfOpenRange) {
    std::set<std::string> seen;
    for (int i = 0; i < 400; ++i) {
        auto text = randomNumber(-2, 2);
        seen.insert(text);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"-2", "-1", "0", "1"}));
    EXPECT_EQ(randomNumber(7, 8), "7");
    auto wide = std::stoll(randomNumber(INT64_MIN, INT64_MAX));
    EXPECT_LT(wide, INT64_MAX);
}

TEST(StringHelpers, ToDictionaryReadsKeyValueLines) {
    auto dict = toDictionary("a: 1\nb:2\n\nc:d:e\n  a :5  ", "\n", ":");
    EXPECT_EQ(dict, (std::map<std::string, std::string>{{"a", "5"}, {"b", "2"}}));
    EXPECT_TRUE(toDictionary("", "\n", ":").empty());
    EXPECT_TRUE(toDictionary("no separator here", "\n", ":").empty());
    EXPECT_EQ(toDictionary("k=v;;x = y", ";", "="), (std::map<std::string, std::string>{{"k", "v"}, {"x", "y"}}));
    // Empty parts still count as parts.
    EXPECT_EQ(toDictionary("k:", "\n", ":"), (std::map<std::string, std::string>{{"k", ""}}));
}

TEST(StringHelpers, ToDateReadsThePatternInTheGivenZone) {
    const QTimeZone utcMinus8(-8 * 3600);
    auto local = toDate("2024-03-01 14:05", "yyyy-MM-dd HH:mm", utcMinus8);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->toUTC(), QDateTime(QDate(2024, 3, 1), QTime(22, 5), QTimeZone::utc()));

    auto named = toDate("Mar 1, 2024 2:05 PM", "MMM d, yyyy h:mm a", QTimeZone::utc());
    ASSERT_TRUE(named);
    EXPECT_EQ(*named, QDateTime(QDate(2024, 3, 1), QTime(14, 5), QTimeZone::utc()));

    auto abutting = toDate("20240301", "yyyyMMdd", QTimeZone::utc());
    ASSERT_TRUE(abutting);
    EXPECT_EQ(abutting->date(), QDate(2024, 3, 1));

    for (auto [text, pattern] : std::initializer_list<std::pair<const char*, const char*>>{
             {"2024-03-01", "yyyy-MM-dd HH:mm"},     // too short
             {"2024-03-01 14:05x", "yyyy-MM-dd HH:mm"}, // trailing text
             {"2024-02-30", "yyyy-MM-dd"},           // no such day
             {"2024-13-01", "yyyy-MM-dd"},
             {"2024/03/01", "yyyy-MM-dd"},
             {"2024-03-01", "yyyy-MM-dd'"},          // broken pattern
         }) {
        EXPECT_FALSE(toDate(text, pattern, QTimeZone::utc())) << text << " / " << pattern;
    }
}

TEST(StringHelpers, Base64ToImageTakesDataURLsAndBareText) {
    // A 1x1 PNG.
    const std::string png =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    auto bare = base64ToImage(png);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->mimeType, "image/png");
    EXPECT_EQ(bare->bytes.left(4), QByteArray("\x89PNG"));

    auto dataURL = base64ToImage("data:image/png;base64," + png);
    ASSERT_TRUE(dataURL);
    EXPECT_EQ(dataURL->bytes, bare->bytes);

    // Characters outside the alphabet are skipped.
    std::string spaced = png;
    spaced.insert(10, "\n ");
    EXPECT_TRUE(base64ToImage(spaced));

    // A marker that ends after the 25th character is not seen: the prefix is
    // decoded along with the payload and the bytes are no image.
    EXPECT_FALSE(base64ToImage("data:image/vnd.long-type;base64," + png));
    EXPECT_FALSE(base64ToImage("data:text/plain;base64,aGVsbG8gd29ybGQ="));  // not an image
    EXPECT_FALSE(base64ToImage("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUl"));  // broken length
    EXPECT_FALSE(base64ToImage(""));
}

TEST(StringHelpers, AppendWritesAtTheEndOfAnExistingFileOnly) {
    velmora::test::TempDir dir;
    const auto file = dir.path() / "log.txt";
    { std::ofstream(file) << "head\n"; }

    ASSERT_TRUE(append("tail \xC3\xA9\n", file));
    EXPECT_EQ(readFile(file), "head\ntail \xC3\xA9\n");

    ASSERT_TRUE(append("\xC3\xA9", file, QStringConverter::Latin1));
    EXPECT_EQ(readFile(file), "head\ntail \xC3\xA9\n\xE9");

    // Text the encoding cannot hold is refused and nothing is written.
    auto lossy = append("\xE2\x82\xAC", file, QStringConverter::Latin1);
    ASSERT_FALSE(lossy);
    EXPECT_EQ(lossy.error(), std::errc::illegal_byte_sequence);
    EXPECT_EQ(readFile(file), "head\ntail \xC3\xA9\n\xE9");

    auto missing = append("x", dir.path() / "missing.txt");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.txt"));
}

TEST(StringHelpers, CleanFloatText) {
    struct Row { float value; const char* text; };
    const Row rows[] = {
        {3.0f, "3"}, {-3.0f, "-3"}, {0.0f, "0"}, {2.5f, "2.5"}, {0.1f, "0.1"}, {1.25f, "1.25"},
        {1e10f, "10000000000"}, {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {std::numeric_limits<float>::infinity(), "inf"},
    };
    for (const auto& row : rows) EXPECT_EQ(clean(row.value), row.text) << row.value;
}
