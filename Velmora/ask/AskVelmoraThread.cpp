#include "Velmora/ask/AskVelmoraThread.h"

#include <algorithm>
#include <array>

#include "Velmora/ask/UserMessage.h"
#include "Velmora/ask/VelmoraResponseMessage.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {
namespace {

constexpr std::array<std::string_view, 4> kInviteStates{"accepted", "rejected", "pending", "errored"};

std::string at(std::size_t index) { return "[" + std::to_string(index) + "]"; }

} // namespace

std::expected<VmThreadsLinks, DecodingError> VmThreadsLinks::decode(const JSON& object) {
    if (object.type() != JSON::Type::dictionary) {
        return std::unexpected(DecodingError::typeMismatch("", "Expected to decode a dictionary but found another value"));
    }
    VmThreadsLinks links;
    for (auto [key, field] : {std::pair{"prev", &links.prev}, std::pair{"next", &links.next}}) {
        const JSON value = object[key];
        if (!value.exists() || value.isNull()) continue;
        if (value.type() != JSON::Type::string) {
            return std::unexpected(DecodingError::typeMismatch(key, "Expected to decode a string but found another value"));
        }
        *field = std::string(value.stringView());
    }
    return links;
}

VmThreadsLinks VmThreadsLinks::fromJSON(const JSON& object) {
    return {decoding::optionalString(object, "prev"), decoding::optionalString(object, "next")};
}

std::expected<AskVelmoraThread::Invite, DecodingError> AskVelmoraThread::Invite::decode(const JSON& object) {
    using namespace decoding;
    auto email = string(object, "email");
    if (!email) return std::unexpected(email.error());
    auto state = string(object, "state");
    if (!state) return std::unexpected(state.error());
    auto found = std::find(kInviteStates.begin(), kInviteStates.end(), *state);
    if (found == kInviteStates.end()) {
        return std::unexpected(DecodingError::dataCorrupted("state", "Cannot initialize State from invalid String value " + *state));
    }
    Invite invite;
    invite.id = *email;
    invite.email = std::move(*email);
    invite.state = static_cast<State>(found - kInviteStates.begin());
    invite.userId = optionalString(object["user"], "id");
    return invite;
}

std::expected<AskVelmoraThread::Owner, DecodingError> AskVelmoraThread::Owner::decode(const JSON& object) {
    auto name = decoding::string(object, "name");
    if (!name) return std::unexpected(name.error());
    auto isMe = decoding::boolean(object, "is_me");
    if (!isMe) return std::unexpected(isMe.error());
    return Owner{std::move(*name), *isMe};
}

AskVelmoraThread::AskVelmoraThread(std::string id, std::string title, bool pinned, Owner owner, VmThreadsLinks links,
                                   std::vector<AskVelmoraMessagePtr> messages, std::vector<Reference> references,
                                   std::vector<Invite> invites, QDateTime updatedAt)
    : id(std::move(id)), title(std::move(title)), pinned(pinned), owner(std::move(owner)), links(std::move(links)),
      messages(std::move(messages)), references(std::move(references)), invites(std::move(invites)),
      updatedAt(std::move(updatedAt)) {}

std::expected<AskVelmoraThreadPtr, DecodingError> AskVelmoraThread::decode(const JSON& answer) {
    // Paging links are optional and never fail the thread.
    auto decodedLinks = VmThreadsLinks::decode(answer["links"]);
    VmThreadsLinks links = decodedLinks ? *decodedLinks : VmThreadsLinks::fromJSON(JSON(JSON::Dictionary{}));

    auto inviteList = decoding::member(answer, "invites");
    if (!inviteList) return std::unexpected(inviteList.error());
    if (inviteList->type() != JSON::Type::array) {
        return std::unexpected(DecodingError::typeMismatch("invites", "Expected to decode an array but found another value"));
    }
    // The first invite of each address, in reverse order of the answer.
    std::vector<Invite> invites;
    for (const JSON& element : decoding::elements(*inviteList)) {
        auto invite = Invite::decode(element);
        if (!invite) continue;
        const bool seen = std::any_of(invites.begin(), invites.end(), [&](const Invite& i) { return i.email == invite->email; });
        if (!seen) invites.insert(invites.begin(), std::move(*invite));
    }

    auto threadValue = decoding::member(answer, "thread");
    if (!threadValue) return std::unexpected(threadValue.error());
    const JSON& thread = *threadValue;

    const std::string updatedText = thread["u_at"].string().value_or("");
    auto updatedAt = readISO8601(updatedText);
    if (!updatedAt) return std::unexpected(DecodingError::dataCorrupted("thread", "failed to get date of valid format: " + updatedText));

    const bool pinned = thread["pinned"].boolValue();
    std::string id = thread["id"].stringValue();
    std::string title = thread["title"].stringValue();

    std::vector<AskVelmoraMessagePtr> messages;
    const JSON messageList = thread["messages"];
    if (messageList.type() == JSON::Type::array) {
        messages.reserve(messageList.count());
        std::size_t index = 0;
        for (const JSON& element : decoding::elements(messageList)) {
            std::expected<AskVelmoraMessagePtr, DecodingError> message;
            if (element["role"].string() == std::optional<std::string>("user")) {
                message = UserMessage::decode(element);
            } else {
                message = VelmoraResponseMessage::decode(element);
            }
            if (!message) {
                // Messages hold what the user asked and was told: the log names
                // the message, never its text.
                Log::error("unexpectedMessageFormat", [&] {
                    const auto messageId = element["id"].string();
                    return "failed to decode message " + at(index) + " id " + messageId.value_or("unknown") + " " +
                           message.error().description();
                });
            } else if ((*message)->owner.isMe) {
                messages.push_back(std::move(*message));
            }
            ++index;
        }
        std::stable_sort(messages.begin(), messages.end(), [](const auto& a, const auto& b) { return a->date < b->date; });
    }

    std::vector<Reference> references;
    const JSON referenceList = thread["references"];
    auto failReferences = [&](const DecodingError& error) {
        Log::error("failDecodeReferences", [&] { return "failed to decode references: " + error.description(); });
        return std::unexpected(error.within("references").within("thread"));
    };
    if (!referenceList.exists()) {
        const DecodingError missing = DecodingError::keyNotFound("references");
        Log::error("failDecodeReferences", [&] { return "failed to decode references: " + missing.description(); });
        return std::unexpected(missing.within("thread"));
    }
    if (referenceList.type() != JSON::Type::array) {
        return failReferences(DecodingError::typeMismatch("", "Expected to decode an array but found another value"));
    }
    references.reserve(referenceList.count());
    std::size_t index = 0;
    for (const JSON& element : decoding::elements(referenceList)) {
        auto reference = Reference::decode(element);
        if (!reference) return failReferences(reference.error().within(at(index)));
        references.push_back(std::move(*reference));
        ++index;
    }

    auto owner = Owner::decode(thread["owner"]);
    if (!owner) {
        const DecodingError error = thread["owner"].exists() ? owner.error() : DecodingError::keyNotFound("owner");
        Log::error("failDecodeOwner", [&] { return "failed to decode owner: " + error.description(); });
        return std::unexpected(error.within("owner").within("thread"));
    }

    return std::make_shared<AskVelmoraThread>(std::move(id), std::move(title), pinned, std::move(*owner), std::move(links),
                                              std::move(messages), std::move(references), std::move(invites), *updatedAt);
}

void AskVelmoraThread::addInvites(const std::vector<Invite>& newInvites) {
    for (const auto& invite : newInvites) {
        auto list = invites.value();
        if (std::any_of(list.begin(), list.end(), [&](const Invite& i) { return i.email == invite.email; })) continue;
        list.insert(list.begin(), invite);
        invites.send(list);
    }
}

void AskVelmoraThread::addReferences(const std::vector<Reference>& newReferences) {
    auto list = references.value();
    const std::size_t before = list.size();
    for (const auto& reference : newReferences) {
        const bool known = std::any_of(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(before),
                                       [&](const Reference& r) { return r.id == reference.id; });
        if (!known) list.push_back(reference);
    }
    references.send(list);
}

bool AskVelmoraThread::operator==(const AskVelmoraThread& other) const {
    if (id != other.id) return false;
    const auto a = messages.value(), b = other.messages.value();
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i]->id != b[i]->id) return false;
    }
    return invites.value() == other.invites.value();
}

} // namespace velmora::app
