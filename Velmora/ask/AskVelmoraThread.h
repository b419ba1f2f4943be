#pragma once
// One Ask thread as the backend returns it for a created thread and for a
// thread's details: title, pin flag and owner, the paging links of its
// messages, the chat (questions and answers, oldest first), the references
// (sources) it runs over and the people it is shared with.
//
// The record is made only by decoding (on any queue). Afterwards it lives on
// the main thread as the open thread of the chat view model: questions append
// messages, the sources screen adds references and the share screen invites;
// `messages`, `references`, `invites` and `updatedAt` publish every change.
//
//   auto thread = AskVelmoraThread::decode(answer);     // expected<shared_ptr, DecodingError>
//   (*thread)->messages.sink(DispatchQueue::main(), [](const auto& list) { ... });
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>
#include <QUrl>

#include "Velmora/app/AskDecoding.h"
#include "Velmora/app/AskVelmoraThreadReference.h"
#include "Velmora/app/MemoryItem.h"
#include "Velmora/ask/AskVelmoraMessage.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

// The optional paging links {"prev", "next"} of a thread's messages and of a
// page of the thread list (VmThreads::Links).
struct VmThreadsLinks {
    std::optional<std::string> prev;
    std::optional<std::string> next;
    bool operator==(const VmThreadsLinks&) const = default;

    // Strict: a present member that is not a string (null counts as absent) fails.
    static std::expected<VmThreadsLinks, DecodingError> decode(const JSON& object);
    // Never fails: the members that are strings, the rest absent.
    static VmThreadsLinks fromJSON(const JSON& object);
};

class AskVelmoraThread {
public:
    // A memory item used as a source of a thread.
    using Reference = AskVelmoraThreadReference;

    struct Invite {
        enum class State { accepted, rejected, pending, errored };
        std::string id; // the e-mail
        std::string email;
        State state = State::pending;
        std::optional<std::string> userId; // "user"."id" when it is a string
        bool operator==(const Invite& other) const { return email == other.email; }

        static std::expected<Invite, DecodingError> decode(const JSON& object);
    };

    // Who owns a thread (also a list entry's owner); both keys required.
    struct Owner {
        std::string name;
        bool isMe = true;
        bool operator==(const Owner&) const = default;

        static std::expected<Owner, DecodingError> decode(const JSON& object);
    };

    const std::string id;
    std::string title; // main thread
    const bool pinned;
    const Owner owner;
    const VmThreadsLinks links;
    // Only the user's own messages, oldest first: UserMessage and VelmoraResponseMessage objects.
    CurrentValueSubject<std::vector<AskVelmoraMessagePtr>> messages;
    CurrentValueSubject<std::vector<Reference>> references;
    CurrentValueSubject<std::vector<Invite>> invites;
    CurrentValueSubject<QDateTime> updatedAt;

    // {"thread": {...}, "invites": [...], "links"?: {...}}; see the .cpp for the rules.
    static std::expected<std::shared_ptr<AskVelmoraThread>, DecodingError> decode(const JSON& answer);

    // Shared with the user (not the owner) and without any source.
    bool isSharedWithoutReferences() const { return !owner.isMe && references.value().empty(); }
    // Each invite whose e-mail is new goes to the front (one change each).
    void addInvites(const std::vector<Invite>& newInvites);
    // Appends, in one change, the given references whose id was not there
    // when the call began (published even when none was new).
    void addReferences(const std::vector<Reference>& newReferences);

    // Same id, and the same messages (by id) and invites (by e-mail) in order.
    bool operator==(const AskVelmoraThread& other) const;

    AskVelmoraThread(std::string id, std::string title, bool pinned, Owner owner, VmThreadsLinks links,
                     std::vector<AskVelmoraMessagePtr> messages, std::vector<Reference> references,
                     std::vector<Invite> invites, QDateTime updatedAt);
    AskVelmoraThread(const AskVelmoraThread&) = delete;
    AskVelmoraThread& operator=(const AskVelmoraThread&) = delete;
};

using AskVelmoraThreadPtr = std::shared_ptr<AskVelmoraThread>;

} // namespace velmora::app
