#pragma once
// Deep links as text. Mail's message link is "message://%3c<Message-ID>%3e",
// which QUrl refuses (its authority holds escapes and the id's "@"); it is
// held as "message:%3c<Message-ID>%3e", which names the same message, and
// written as Mail's own text wherever a link leaves as text (records,
// snapshots, opening it).
#include <optional>
#include <string>
#include <string_view>

#include <QUrl>

namespace zudevoz {

// The link of the message with this Message-ID (percent-decoded, without
// angle brackets); none when the id cannot stand in a link.
std::optional<QUrl> mailMessageLink(std::string_view messageId);
// The link's text: Mail's form for a message link, else the URL fully encoded.
std::string linkText(const QUrl& url);
// A link from its text, Mail's message form included; an invalid URL when it
// is none.
QUrl linkFromText(std::string_view text);

} // namespace zudevoz
