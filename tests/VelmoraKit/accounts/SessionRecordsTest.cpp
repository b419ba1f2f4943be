// The session records through JSON and through the keychain's property list.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "VelmoraKit/accounts/Session.h"
#include "VelmoraKit/accounts/UserSessionPropertyListCoder.h"

using namespace velmora;

namespace {

QDateTime at(qint64 msecs) { return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc()); }

Session fullSession() {
    return Session{"access", "id-token", "auth0|42", at(1'765'000'123'456), "Bearer", "refresh", true};
}

UserProfile profileOf(const char* json) {
    auto p = UserProfile::fromJSON(JSON::parse(json));
    EXPECT_TRUE(p.has_value());
    return p.value_or(UserProfile{});
}

} // namespace

TEST(SessionRecords, SessionWithoutOptionalFieldsLeavesTheirKeysOut) {
    Session s = fullSession();
    s.refreshToken.reset();
    s.verified.reset();
    const JSON json = s.toJSON();
    EXPECT_FALSE(json["refreshToken"].exists());
    EXPECT_FALSE(json["verified"].exists());
    auto back = Session::fromJSON(json);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, s);
}

TEST(SessionRecords, SessionReadingRules) {
    const PropertyListValue good = fullSession().toRecord();
    struct Case {
        const char* what;
        std::string key;
        std::optional<PropertyListValue> value; // nullopt removes the key
        std::optional<DecodingError::Kind> failure;
    };
    const std::vector<Case> cases = {
        {"verified null is absent", "verified", PropertyListValue(), std::nullopt},
        {"refreshToken null is absent", "refreshToken", PropertyListValue(), std::nullopt},
        {"verified as text fails", "verified", PropertyListValue("yes"), DecodingError::Kind::typeMismatch},
        {"refreshToken as number fails", "refreshToken", PropertyListValue(3), DecodingError::Kind::typeMismatch},
        {"missing accessToken", "accessToken", std::nullopt, DecodingError::Kind::keyNotFound},
        {"null sub", "sub", PropertyListValue(), DecodingError::Kind::valueNotFound},
        {"expiresIn as text", "expiresIn", PropertyListValue("tomorrow"), DecodingError::Kind::typeMismatch},
        {"tokenType as bool", "tokenType", PropertyListValue(true), DecodingError::Kind::typeMismatch},
    };
    for (const auto& c : cases) {
        auto dict = *good.get<PropertyListValue::Dictionary>();
        if (c.value) {
            dict[c.key] = *c.value;
        } else {
            dict.erase(c.key);
        }
        auto read = Session::fromRecord(PropertyListValue(dict));
        if (c.failure) {
            ASSERT_FALSE(read.has_value()) << c.what;
            EXPECT_EQ(read.error().kind, *c.failure) << c.what;
            EXPECT_EQ(read.error().key, c.key) << c.what;
        } else {
            ASSERT_TRUE(read.has_value()) << c.what;
        }
    }
    auto nullVerified = *good.get<PropertyListValue::Dictionary>();
    nullVerified["verified"] = PropertyListValue();
    EXPECT_FALSE(Session::fromRecord(PropertyListValue(nullVerified))->verified.has_value());
}

TEST(SessionRecords, UserRecordIsReadLeniently) {
    const UserProfile p = profileOf(R"({"id": "u1", "names": ["Ada Lovelace"],
        "identity_emails": ["ada@example.com", "ada@work.example"], "pictures": ["https://img.example/a.png"]})");
    EXPECT_EQ(p.id, "u1");
    EXPECT_EQ(p.name, "Ada Lovelace");
    EXPECT_EQ(p.identityEmails, (std::vector<std::string>{"ada@example.com", "ada@work.example"}));
    EXPECT_EQ(p.primaryEmail, "ada@example.com");
    EXPECT_EQ(p.picture, QUrl("https://img.example/a.png"));
    EXPECT_FALSE(p.firstName || p.lastName || p.communicationEmails || p.timezone || p.dogfoodOptIn);

    struct Case {
        const char* json;
        std::function<bool(const UserProfile&)> holds;
    };
    const std::vector<Case> cases = {
        {R"({"names": []})", [](const UserProfile& u) { return !u.name; }},
        {R"({"names": "Ada"})", [](const UserProfile& u) { return !u.name; }},
        {R"({"names": ["Ada", null]})", [](const UserProfile& u) { return !u.name; }},
        {R"({"identity_emails": []})",
         [](const UserProfile& u) { return u.identityEmails && u.identityEmails->empty() && !u.primaryEmail; }},
        {R"({})", [](const UserProfile& u) { return !u.identityEmails && !u.primaryEmail; }},
        {R"({"pictures": [""]})", [](const UserProfile& u) { return !u.picture; }},
        {R"({"pictures": ["http://exa mple.com/x"]})", [](const UserProfile& u) { return !u.picture; }},
        {R"({"id": 7, "first_name": "Ada"})", [](const UserProfile& u) { return !u.id && u.firstName == "Ada"; }},
        {R"({"dogfood_opt_in": 1})", [](const UserProfile& u) { return !u.dogfoodOptIn; }},
        {R"({"dogfood_opt_in": true})", [](const UserProfile& u) { return u.dogfoodOptIn == true; }},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.holds(profileOf(c.json))) << c.json;

    EXPECT_FALSE(UserProfile::fromJSON(JSON::parse("[1]")).has_value());
}

TEST(SessionRecords, ProfileWritesNullsAndReadsBackEqual) {
    UserProfile p;
    p.id = "u1";
    p.firstName = "Ada";
    p.lastName = "Lovelace";
    p.timezone = "Europe/London";
    p.dogfoodOptIn = false;
    const JSON json = p.toJSON();
    EXPECT_EQ(json["names"].description(), JSON::parse("[null]").description());
    EXPECT_EQ(json["pictures"].description(), JSON::parse("[null]").description());
    EXPECT_TRUE(json["identity_emails"].isNull() && json["identity_emails"].exists());
    auto back = UserProfile::fromJSON(json);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, p);

    p.identityEmails = std::vector<std::string>{"a@b.example"};
    p.primaryEmail = "a@b.example";
    p.picture = QUrl("https://img.example/a.png");
    p.name = "Ada L";
    EXPECT_EQ(UserProfile::fromJSON(p.toJSON()), p);
}

TEST(SessionRecords, ProfileResponseNeedsAUserRecord) {
    auto empty = UserProfileResponse::fromJSON(JSON::parse(R"({"user": {}})"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->user, UserProfile{});
    EXPECT_FALSE(UserProfileResponse::fromJSON(JSON::parse("{}")).has_value());
    EXPECT_FALSE(UserProfileResponse::fromJSON(JSON::parse(R"({"user": null})")).has_value());
    EXPECT_FALSE(UserProfileResponse::fromJSON(JSON::parse(R"({"user": "u1"})")).has_value());
}

TEST(SessionRecords, UserSessionRoundTripsThroughThePropertyList) {
    const UserSessionPropertyListCoder coder;
    UserSession withoutProfile{fullSession(), std::nullopt};
    withoutProfile.session.refreshToken.reset();
    const QByteArray bytes = coder.encode(withoutProfile);
    EXPECT_TRUE(bytes.startsWith("bplist00"));
    auto record = decodeBinaryPropertyList(bytes);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->member("profile"), nullptr);
    EXPECT_NE(record->member("session")->member("expiresIn")->get<PropertyListValue::Date>(), nullptr);
    EXPECT_EQ(coder.decode(bytes), withoutProfile);

    UserProfile profile = profileOf(R"({"id": "u1", "names": ["Zoë Ωmega"], "identity_emails": ["z@example.com"],
        "timezone": "Europe/Athens", "dogfood_opt_in": true})");
    const UserSession full{fullSession(), profile};
    auto back = coder.decode(coder.encode(full));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, full);
    EXPECT_EQ(back->session.expiresIn, at(1'765'000'123'456));
    EXPECT_EQ(back->profile->name, "Zoë Ωmega");
}

TEST(SessionRecords, UserSessionFailsAsAWholeForABadSessionOrProfile) {
    auto badSession = UserSession::fromJSON(JSON::parse(R"({"session": {"accessToken": "a"}})"));
    EXPECT_FALSE(badSession.has_value());
    JSON good = UserSession{fullSession(), std::nullopt}.toJSON();
    good.set({"profile"}, JSON("not a record"));
    EXPECT_FALSE(UserSession::fromJSON(good).has_value());
    good.set({"profile"}, JSON());
    auto nullProfile = UserSession::fromJSON(good);
    ASSERT_TRUE(nullProfile.has_value());
    EXPECT_FALSE(nullProfile->profile.has_value());
}
