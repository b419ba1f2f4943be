#include "VelmoraKit/domain/MemoryRepository.h"

#include <QByteArray>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/Failable.h"
#include "VelmoraKit/domain/RecordCoding.h"

namespace velmora {

std::string description(const RepositoryError& error) {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, RequestCancelled>) {
                return "request cancelled";
            } else {
                return e.description();
            }
        },
        error);
}

MemoryRepository::~MemoryRepository() { supersede(); }

void MemoryRepository::supersede() {
    recallRequest_.cancel();
    if (pending_) pending_->fail(RequestCancelled{});
    pending_.reset();
}

Future<RecallResult, RepositoryError> MemoryRepository::recall(const std::string& term) {
    Promise<RecallResult, RepositoryError> promise;
    const QByteArray query = QByteArray::fromStdString(term).toBase64();
    Cancellable token = Cloud::recall(query.toStdString()).callAsync([promise](Cloud::Request::Result result) {
        if (!result) {
            promise.fail(result.error());
            return;
        }
        promise.complete(decodeResponse(*result));
    });
    supersede();
    recallRequest_ = std::move(token);
    pending_ = promise;
    return promise.future();
}

std::expected<RecallResult, RepositoryError> MemoryRepository::decodeResponse(const JSON& response) {
    // Only an object or an array has a JSON text to decode from.
    if (response.type() != JSON::Type::dictionary && response.type() != JSON::Type::array) {
        return std::unexpected(cloud::CloudError::dataNil());
    }
    const JSON converted = records::convertFromSnakeCase(response);
    const JSON hits = converted["hits"];
    JSONReader r(hits);
    RecallResult result;
    result.term = r.field<std::string>("term");
    auto items = r.field<std::vector<Failable<RecallItem>>>("items");
    if (!r.ok()) return std::unexpected(VelmoraError::invalidData());
    result.items.reserve(items.size());
    for (auto& item : items) {
        if (item.wrappedValue) result.items.push_back(std::move(*item.wrappedValue));
    }
    return result;
}

double DispatchTime::getTimeSince(std::chrono::steady_clock::time_point since) {
    const auto elapsed = std::chrono::steady_clock::now() - since;
    if (elapsed.count() <= 0) return 0.0;
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e9;
}

} // namespace velmora
