#pragma once
// What the function tables of libraries loaded on first use (Sndfile, Sodium,
// Lottie, Sqlite) share: the library opened and each function found, once a
// process. A table is a struct holding VELMORA_ON_DEMAND_TABLE, defined in
// its source by VELMORA_ON_DEMAND_DEFINITIONS.
#include <expected>
#include <initializer_list>
#include <memory>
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

// The one load of a table in the process. Kept for the life of the process:
// files, connections and animations may still be closed through it during the
// statics' destruction.
template <typename Table>
Once<Table>& instance() {
    static auto* once = new Once<Table>;
    return *once;
}

} // namespace velmora::platform::on_demand

// The body of a table's struct: a member per function of the X-macro
// `functions`, pointing at the library's function of that name, and
//   get()                the library, loaded on the first call (any thread;
//                        callers that meet a load under way wait for it);
//                        null when it or one of the functions cannot be found;
//   unavailableReason()  why get() gives null; empty when it does not;
//   builtAgainst()       the soname of the version the code was built against;
//   load(library)        a table of its own from the given library, or why
//                        there is none (get() loads builtAgainst() once).
#define VELMORA_ON_DEMAND_MEMBER(name) decltype(&::name) name = nullptr;
#define VELMORA_ON_DEMAND_TABLE(Table, functions)                                                                      \
    functions(VELMORA_ON_DEMAND_MEMBER)                                                                                 \
    static const Table* get();                                                                                         \
    static std::string unavailableReason();                                                                            \
    static const char* builtAgainst();                                                                                 \
    static std::expected<std::unique_ptr<const Table>, std::string> load(const char* library);

// A table's functions, in its source, in namespace velmora::platform.
#define VELMORA_ON_DEMAND_SLOT(name) {#name, reinterpret_cast<void**>(&api->name)},
#define VELMORA_ON_DEMAND_DEFINITIONS(Table, functions, soname)                                                        \
    const char* Table::builtAgainst() { return soname; }                                                               \
    std::expected<std::unique_ptr<const Table>, std::string> Table::load(const char* library) {                        \
        auto api = std::make_unique<Table>();                                                                          \
        auto resolved = on_demand::resolve(library, {functions(VELMORA_ON_DEMAND_SLOT)});                              \
        if (!resolved) return std::unexpected(std::move(resolved.error()));                                            \
        return api;                                                                                                    \
    }                                                                                                                  \
    const Table* Table::get() { return on_demand::instance<Table>().get(); }                                          \
    std::string Table::unavailableReason() { return on_demand::instance<Table>().reason(); }
