#include "Velmora/ask/AskVelmoraMessagesModel.h"

#include <set>

#include "Velmora/ask/UserMessage.h"
#include "Velmora/ask/VelmoraResponseMessage.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {
namespace ask_velmora_messages_model {
namespace {

bool shown(const AskVelmoraMessagePtr& m) {
    return dynamic_cast<const UserMessage*>(m.get()) || dynamic_cast<const VelmoraResponseMessage*>(m.get());
}

} // namespace
} // namespace ask_velmora_messages_model

AskVelmoraMessagesModel::AskVelmoraMessagesModel(AskVelmoraThreadPtr thread, QObject* parent)
    : QAbstractListModel(parent), thread_(std::move(thread)) {
    update(thread_->messages.value());
    subscription_ = thread_->messages.sink(DispatchQueue::main(), [this](const std::vector<AskVelmoraMessagePtr>& m) { update(m); });
}

AskVelmoraMessagesModel::~AskVelmoraMessagesModel() {
    subscription_.cancel();
    rows_.clear();
}

int AskVelmoraMessagesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }

QVariant AskVelmoraMessagesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        const bool question = dynamic_cast<const UserMessage*>(row.message.get()) != nullptr;
        return (question ? QStringLiteral("Q. ") : QStringLiteral("A. ")) + QString::fromStdString(row.message->text.value());
    }
    case IdRole: return QString::fromStdString(row.message->id);
    case RevisionRole: return row.revision;
    default: return {};
    }
}

AskVelmoraMessagePtr AskVelmoraMessagesModel::message(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount()) return nullptr;
    return message(index.row());
}

QModelIndex AskVelmoraMessagesModel::indexOf(const std::string& messageId) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].message->id == messageId) return index(static_cast<int>(i));
    }
    return {};
}

AskVelmoraMessagesModel::Row AskVelmoraMessagesModel::makeRow(const AskVelmoraMessagePtr& message) {
    Row row{message, 0, {}};
    const std::string id = message->id;
    // The first value of each subject is what the row already shows.
    row.subs.push_back(message->text.sink(DispatchQueue::main(), [this, id, first = true](const std::string&) mutable {
        if (std::exchange(first, false)) return;
        changed(id);
    }));
    if (auto answer = std::dynamic_pointer_cast<VelmoraResponseMessage>(message)) {
        row.subs.push_back(answer->requestState.sink(DispatchQueue::main(), [this, id, first = true](auto) mutable {
            if (std::exchange(first, false)) return;
            changed(id);
        }));
        row.subs.push_back(answer->notice.sink(DispatchQueue::main(), [this, id, first = true](const std::string&) mutable {
            if (std::exchange(first, false)) return;
            changed(id);
        }));
        row.subs.push_back(answer->sources.sink(DispatchQueue::main(), [this, id, first = true](const auto&) mutable {
            if (std::exchange(first, false)) return;
            changed(id);
        }));
    }
    return row;
}

void AskVelmoraMessagesModel::changed(const std::string& id) {
    const QModelIndex at = indexOf(id);
    if (!at.isValid()) return;
    ++rows_[static_cast<std::size_t>(at.row())].revision;
    Q_EMIT dataChanged(at, at);
}

void AskVelmoraMessagesModel::update(const std::vector<AskVelmoraMessagePtr>& messages) {
    std::vector<AskVelmoraMessagePtr> next;
    std::set<std::string> seen;
    for (const auto& m : messages) {
        if (ask_velmora_messages_model::shown(m) && seen.insert(m->id).second) next.push_back(m);
    }
    // The rows kept in front: the same messages in the same places.
    std::size_t same = 0;
    while (same < rows_.size() && same < next.size() && rows_[same].message == next[same]) ++same;
    if (same == rows_.size() && same == next.size()) return;
    if (same == rows_.size()) {
        beginInsertRows({}, static_cast<int>(same), static_cast<int>(next.size()) - 1);
        for (std::size_t i = same; i < next.size(); ++i) rows_.push_back(makeRow(next[i]));
        endInsertRows();
        return;
    }
    if (same == next.size()) {
        beginRemoveRows({}, static_cast<int>(same), static_cast<int>(rows_.size()) - 1);
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(same), rows_.end());
        endRemoveRows();
        return;
    }
    beginResetModel();
    rows_.clear();
    for (const auto& m : next) rows_.push_back(makeRow(m));
    endResetModel();
}

} // namespace velmora::app
