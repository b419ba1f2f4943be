#include "Velmora/ask/UserMessage.h"

namespace velmora::app {

UserMessage::UserMessage(VmTextFieldQuery query) : AskVelmoraMessage(query.text, From::user), vmTextFieldReference(std::move(query)) {}

UserMessage::UserMessage(Fields fields, VmTextFieldQuery query)
    : AskVelmoraMessage(std::move(fields)), vmTextFieldReference(std::move(query)) {}

std::expected<std::shared_ptr<UserMessage>, DecodingError> UserMessage::decode(const JSON& object) {
    auto text = decoding::string(object, "text");
    if (!text) return std::unexpected(text.error());
    auto fields = decodeFields(object);
    if (!fields) return std::unexpected(fields.error());
    return std::shared_ptr<UserMessage>(new UserMessage(std::move(*fields), VmTextFieldQuery::plain(std::move(*text))));
}

} // namespace velmora::app
