#pragma once
// What the function tables of libraries loaded on first use (Sndfile, Sodium,
// Lottie) share: the library opened and each function found, once a process.
#include <expected>
#include <initializer_list>
#include <mutex>
#include <string>

namespace velmora::platform::on_demand {

struct Symbol {
    const char* name;
    void** slot; // where the function's address goes
};

// Opens `library` (a library that did load stays loaded: the loader counts its
// users) and fills every slot, or says what could not be found.
std::expected<void, std::string> resolve(const char* library, std::initializer_list<Symbol> symbols);

// A table's one load in the process, by the first caller on any thread;
// callers that meet a load under way wait for it.
template <typename Table>
class Once {
public:
    // Null when the library or one of its functions cannot be found.
    const Table* get() {
        std::call_once(once_, [this] {
            auto table = Table::load(Table::builtAgainst());
            if (table) table_ = table->release();
            else reason_ = table.error();
        });
        return table_;
    }
    // Why get() gives null; empty when it does not. Written once inside the
    // call_once that get() waits on.
    std::string reason() { return get() ? std::string() : reason_; }

private:
    std::once_flag once_;
    const Table* table_ = nullptr;
    std::string reason_;
};

} // namespace velmora::platform::on_demand
