// The thread record from the backend's thread JSON: links, invites, dates,
// messages by role and owner, references and owner; and the changes the
// sources and share screens make to it.
#include <gtest/gtest.h>

#include "AskTestSupport.h"
#include "Velmora/ask/AskVelmoraThread.h"
#include "Velmora/ask/UserMessage.h"
#include "Velmora/ask/VelmoraResponseMessage.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Invite = AskVelmoraThread::Invite;
using Reference = AskVelmoraThread::Reference;

namespace {

std::expected<AskVelmoraThreadPtr, DecodingError> decode(const ThreadJSON& t) { return AskVelmoraThread::decode(t.json()); }

std::string inviteJSON(const std::string& email, const std::string& state, const std::string& user = "null") {
    return R"({"email": ")" + email + R"(", "state": ")" + state + R"(", "user": )" + user + "}";
}

std::vector<std::string> emails(const AskVelmoraThread& t) {
    std::vector<std::string> out;
    for (const auto& i : t.invites.value()) out.push_back(i.email);
    return out;
}

Reference reference(const std::string& id, const std::string& name = "n") {
    return Reference{id, name, "com.apple.finder", MemoryItem::Kind::file, QUrl("file:///x")};
}

TEST(AskThread, LinksAreOptionalAndNeverFailTheThread) {
    struct Case {
        std::string links;
        VmThreadsLinks expected;
    };
    const Case cases[] = {
        {"", {}},
        {R"({"next": "n2"})", {std::nullopt, "n2"}},
        {R"({"prev": "p", "next": "n"})", {"p", "n"}},
        {R"({"prev": "p", "next": 5})", {}},   // one bad member: both absent
        {R"({"prev": null, "next": "n"})", {std::nullopt, "n"}},
        {R"("links")", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.links);
        ThreadJSON t;
        t.links = c.links;
        auto thread = decode(t);
        ASSERT_TRUE(thread);
        EXPECT_EQ((*thread)->links, c.expected);
    }
}

TEST(AskThread, InvitesKeepTheFirstOfEachAddressNewestFirstAndSkipBadOnes) {
    ThreadJSON t;
    t.invites = "[" + inviteJSON("a@x", "pending", R"({"id": "u-a"})") + "," + inviteJSON("b@x", "accepted") + "," +
                inviteJSON("a@x", "rejected") + "," + R"({"email": "c@x"})" + "," + inviteJSON("d@x", "maybe") + "," +
                inviteJSON("e@x", "errored", R"({"id": 7})") + "]";
    auto thread = decode(t);
    ASSERT_TRUE(thread);
    EXPECT_EQ(emails(**thread), (std::vector<std::string>{"e@x", "b@x", "a@x"}));
    const auto invites = (*thread)->invites.value();
    EXPECT_EQ(invites[2].state, Invite::State::pending); // the first of the two a@x
    EXPECT_EQ(invites[2].userId, std::optional<std::string>("u-a"));
    EXPECT_EQ(invites[2].id, "a@x");
    EXPECT_FALSE(invites[0].userId.has_value());

    ThreadJSON noArray;
    noArray.invites = "{}";
    EXPECT_FALSE(decode(noArray));
    auto missing = AskVelmoraThread::decode(JSON::parse(R"({"thread": {}})"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, DecodingError::Kind::keyNotFound);
}

TEST(AskThread, UpdateTimeMustBeAnInternetDateWithWholeSeconds) {
    struct Case {
        std::string uAt;
        bool decodes;
    };
    const Case cases[] = {{"2024-05-01T10:00:00Z", true},     {"2024-05-01T12:00:00+02:00", true}, {"2024-05-01T10:00:00.123Z", false},
                          {"2024-05-01", false},               {"", false},                          {"2024-05-01T10:00:00-00:30", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uAt);
        ThreadJSON t;
        t.uAt = c.uAt;
        auto thread = decode(t);
        ASSERT_EQ(thread.has_value(), c.decodes);
        if (c.decodes) continue;
        EXPECT_EQ(thread.error().codingPath, "thread");
        EXPECT_EQ(thread.error().debugDescription, "failed to get date of valid format: " + c.uAt);
    }
    ThreadJSON z, offset;
    offset.uAt = "2024-05-01T12:00:00+02:00";
    EXPECT_EQ((*decode(z))->updatedAt.value(), (*decode(offset))->updatedAt.value());
}

TEST(AskThread, LenientMembersOfTheThreadDefault) {
    auto thread = AskVelmoraThread::decode(JSON::parse(
        R"({"thread": {"u_at": "2024-05-01T10:00:00Z", "pinned": 1, "references": [], "owner": {"name": "Ada", "is_me": true}}, "invites": []})"));
    ASSERT_TRUE(thread);
    EXPECT_EQ((*thread)->id, "");
    EXPECT_EQ((*thread)->title, "");
    EXPECT_TRUE((*thread)->pinned);
    EXPECT_TRUE((*thread)->messages.value().empty());
}

TEST(AskThread, MessagesByRoleOnlyTheUsersOwnOldestFirstAndBadOnesLoggedWithoutTheirText) {
    const std::string other = R"({"name": "Bo", "is_me": false})";
    ThreadJSON t;
    t.messages = "[" + messageJSON("m4", "velmora", "four", "2024-05-01T10:04:00Z") + "," +
                 messageJSON("m2", "user", "two", "2024-05-01T10:02:00Z") + "," +
                 messageJSON("m3a", "assistant", "three a", "2024-05-01T10:03:00Z") + "," +
                 messageJSON("m3b", "onboarding", "three b", "2024-05-01T10:03:00Z") + "," +
                 messageJSON("m1", "user", "one", "2024-05-01T11:01:00+01:00") + "," +
                 messageJSON("theirs", "user", "not mine", "2024-05-01T10:05:00Z", other) + "," +
                 messageJSON("nullOwner", "user", "null owner", "2024-05-01T10:06:00Z", "null") + "," +
                 R"({"id": "noOwner", "role": "user", "text": "secret question", "date": "2024-05-01T10:07:00Z"})" + "," +
                 R"({"id": "noSources", "role": "velmora", "text": "secret answer", "date": "2024-05-01T10:07:00Z", "owner": null})" + "," +
                 R"("just text")" + "]";
    auto thread = decode(t);
    ASSERT_TRUE(thread);
    std::vector<std::string> ids;
    for (const auto& m : (*thread)->messages.value()) ids.push_back(m->id);
    EXPECT_EQ(ids, (std::vector<std::string>{"m1", "m2", "m3a", "m3b", "m4", "nullOwner"}));
    const auto list = (*thread)->messages.value();
    EXPECT_NE(dynamic_cast<UserMessage*>(list[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<VelmoraResponseMessage*>(list[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<VelmoraResponseMessage*>(list[3].get()), nullptr);

    EXPECT_TRUE(wasLogged("unexpectedMessageFormat",
                          "failed to decode message [7] id noOwner keyNotFound at owner: No value associated with key \"owner\""));
    EXPECT_TRUE(loggedContaining("failed to decode message [8] id noSources keyNotFound at sources"));
    EXPECT_TRUE(loggedContaining("failed to decode message [9] id unknown"));
    EXPECT_FALSE(loggedContaining("secret"));
}

TEST(AskThread, ReferencesAreStrictExceptForTheirLink) {
    ThreadJSON t;
    t.references = "[" + referenceJSON("r1", "transcription") + "," +
                   R"({"id": "r2", "name": "Two", "application": "a", "type": "web"})" + "," +
                   R"({"id": "r3", "name": "Three", "application": "a", "type": "web", "deepLink": ""})" + "]";
    auto thread = decode(t);
    ASSERT_TRUE(thread);
    const auto refs = (*thread)->references.value();
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[0].type, MemoryItem::Kind::transcription);
    EXPECT_EQ(refs[0].deepLink, QUrl("file:///Users/ada/r1"));
    EXPECT_TRUE(refs[1].deepLink.isLocalFile());
    EXPECT_EQ(refs[1].deepLink.path(), "");
    EXPECT_EQ(refs[2].deepLink, refs[1].deepLink);

    struct Case {
        std::string references;
        std::string logged;
    };
    const Case bad[] = {
        {"[" + referenceJSON("r1", "email") + "]", "failed to decode references: dataCorrupted at [0].type: Cannot initialize Kind from invalid String value email"},
        {R"([{"id": "r1", "application": "a", "type": "web"}])", "failed to decode references: keyNotFound at [0].name: No value associated with key \"name\""},
        {"{}", "failed to decode references: typeMismatch: Expected to decode an array but found another value"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.references);
        ThreadJSON b;
        b.references = c.references;
        auto failed = decode(b);
        ASSERT_FALSE(failed);
        EXPECT_TRUE(wasLogged("failDecodeReferences", c.logged));
    }
    auto noReferences = AskVelmoraThread::decode(JSON::parse(
        R"({"thread": {"u_at": "2024-05-01T10:00:00Z", "owner": {"name": "Ada", "is_me": true}}, "invites": []})"));
    ASSERT_FALSE(noReferences);
    EXPECT_EQ(noReferences.error().codingPath, "thread.references");
}

TEST(AskThread, TheOwnerIsRequiredWhole) {
    for (const std::string owner : {R"({"name": "Ada"})", R"({"is_me": true})", "null", R"({"name": "Ada", "is_me": "yes"})"}) {
        SCOPED_TRACE(owner);
        ThreadJSON t;
        t.owner = owner;
        auto failed = decode(t);
        ASSERT_FALSE(failed);
        EXPECT_TRUE(loggedContaining("<failDecodeOwner> failed to decode owner: "));
    }
    ThreadJSON shared;
    shared.owner = R"({"name": "Bo", "is_me": false})";
    auto thread = decode(shared);
    ASSERT_TRUE(thread);
    EXPECT_EQ((*thread)->owner, (AskVelmoraThread::Owner{"Bo", false}));
    EXPECT_TRUE((*thread)->isSharedWithoutReferences());
    (*thread)->addReferences({reference("r")});
    EXPECT_FALSE((*thread)->isSharedWithoutReferences());
    EXPECT_FALSE((*decode(ThreadJSON{}))->isSharedWithoutReferences());
}

TEST(AskThread, AddInvitesPutsNewAddressesInFrontOneChangeEach) {
    auto thread = *decode(ThreadJSON{});
    thread->addInvites({Invite{"a@x", "a@x", Invite::State::pending, {}}});
    int changes = 0;
    auto sub = thread->invites.sink([&](const auto&) { ++changes; });
    changes = 0;
    thread->addInvites({Invite{"c@x", "c@x", Invite::State::pending, {}}, Invite{"d@x", "d@x", Invite::State::pending, {}},
                        Invite{"c@x", "c@x", Invite::State::accepted, {}}});
    EXPECT_EQ(emails(*thread), (std::vector<std::string>{"d@x", "c@x", "a@x"}));
    EXPECT_EQ(changes, 2);
    thread->addInvites({Invite{"a@x", "a@x", Invite::State::accepted, {}}});
    EXPECT_EQ(changes, 2);
}

TEST(AskThread, AddReferencesAppendsNewIdsInOneChangeEvenWhenNothingIsNew) {
    ThreadJSON t;
    t.references = "[" + referenceJSON("r0") + "]";
    auto thread = *decode(t);
    int changes = 0;
    auto sub = thread->references.sink([&](const auto&) { ++changes; });
    changes = 0;
    thread->addReferences({reference("r1"), reference("r1"), reference("r0", "renamed")});
    std::vector<std::string> ids;
    for (const auto& r : thread->references.value()) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"r0", "r1", "r1"}));
    EXPECT_EQ(changes, 1);
    thread->addReferences({reference("r0")});
    EXPECT_EQ(thread->references.value().size(), 3u);
    EXPECT_EQ(changes, 2);
}

TEST(AskThread, EqualityIsIdMessagesAndInvites) {
    ThreadJSON a;
    a.messages = "[" + messageJSON("m1", "user", "x", "2024-05-01T10:00:00Z") + "]";
    ThreadJSON b = a;
    b.title = "Other";
    b.references = "[" + referenceJSON("r") + "]";
    EXPECT_TRUE(**decode(a) == **decode(b));
    ThreadJSON c = a;
    c.invites = "[" + inviteJSON("a@x", "pending") + "]";
    EXPECT_FALSE(**decode(a) == **decode(c));
    ThreadJSON d = a;
    d.messages = "[]";
    EXPECT_FALSE(**decode(a) == **decode(d));
}

} // namespace
