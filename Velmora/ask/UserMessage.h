#pragma once
// The user's question in an Ask thread, with the whole query it was typed as
// (its references and the pieces that draw it again). A question loaded from
// the backend holds its text alone: no references, one text piece.
#include <expected>
#include <memory>

#include "Velmora/ask/AskVelmoraMessage.h"
#include "Velmora/ask/VmTextFieldQuery.h"

namespace velmora::app {

class UserMessage : public AskVelmoraMessage {
public:
    const VmTextFieldQuery vmTextFieldReference;

    // A question being sent: author `user`, the query's text trimmed, a new id.
    explicit UserMessage(VmTextFieldQuery query);

    // A thread's message object: its "text" as a plain query, then the
    // members every message has.
    static std::expected<std::shared_ptr<UserMessage>, DecodingError> decode(const JSON& object);

private:
    UserMessage(Fields fields, VmTextFieldQuery query);
};

} // namespace velmora::app
