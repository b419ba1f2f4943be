#pragma once
// Typed questions to the kernel about processes. Every answer is a result:
// the value, or the kernel call's own return value when it failed.
//
//   auto info = Proc::pidInfo(Proc::proc_bsdshortinfo{}, pid, 0);
//   if (info) use(info->pbsi_ppid);
#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Platform/ProcessTable.h"

namespace velmora {

// A record the kernel fills: made with every byte zero.
template <class T>
concept ProcProtocolInit = std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>;

enum class ProcFamily { info, listInfo, fdInfo, filePortInfo };

// A question: the record that answers it and the flavor to ask with.
template <class T>
concept ProcProtocolBase = requires {
    typename T::Item;
    { T::flavor() } -> std::same_as<std::int32_t>;
    { T::family } -> std::convertible_to<ProcFamily>;
} && ProcProtocolInit<typename T::Item>;

template <class T>
concept ProcProtocolInfo = ProcProtocolBase<T> && (T::family == ProcFamily::info);
template <class T>
concept ProcProtocolListInfo = ProcProtocolBase<T> && (T::family == ProcFamily::listInfo);
template <class T>
concept ProcProtocolFdInfo = ProcProtocolBase<T> && (T::family == ProcFamily::fdInfo);
template <class T>
concept ProcProtocolFilePortInfo = ProcProtocolBase<T> && (T::family == ProcFamily::filePortInfo);

class Proc {
public:
    // The failing kernel call's return value (not an error number).
    struct Error {
        enum class Kind { rv };
        Kind kind = Kind::rv;
        std::int32_t rv = 0;
        static Error make(std::int32_t value) { return Error{Kind::rv, value}; }
        bool operator==(const Error&) const = default;
        std::string description() const { return "rv(" + std::to_string(rv) + ")"; }
    };
    template <class T> using Result = std::expected<T, Error>;

    static constexpr std::int32_t PIDPATHINFO_MAXSIZE = 4096;

    enum class PidsType : std::uint32_t {
        allPids = 1,
        pgrpOnly = 2,
        ttyOnly = 3,
        uidOnly = 4,
        ruidOnly = 5,
        ppidOnly = 6,
        kdbgOnly = 7,
    };
    static std::optional<PidsType> pidsTypeFromRaw(std::uint32_t raw) {
        if (raw < 1 || raw > 7) return std::nullopt;
        return static_cast<PidsType>(raw);
    }
    static std::uint32_t rawValue(PidsType t) { return static_cast<std::uint32_t>(t); }

    // The questions, each tying a record to the flavor to ask with. Each
    // holds no data; this kernel answers only some of them.
    struct proc_taskallinfo {
        using Item = platform::proc_taskallinfo;
        static constexpr ProcFamily family = ProcFamily::info;
        static constexpr std::int32_t flavor() { return 2; }
    };
    struct proc_bsdinfo {
        using Item = platform::proc_bsdinfo;
        static constexpr ProcFamily family = ProcFamily::info;
        static constexpr std::int32_t flavor() { return 3; }
    };
    struct proc_taskinfo {
        using Item = platform::proc_taskinfo;
        static constexpr ProcFamily family = ProcFamily::info;
        static constexpr std::int32_t flavor() { return 4; }
    };
    struct proc_threadinfo {
        using Item = platform::proc_threadinfo;
        static constexpr ProcFamily family = ProcFamily::info;
        static constexpr std::int32_t flavor() { return 5; }
    };
    struct proc_regioninfo {
        using Item = platform::proc_regioninfo;
        static constexpr ProcFamily family = ProcFamily::info;
        static constexpr std::int32_t flavor() { return 7; }
    };
    struct proc_regionwithpathinfo {
        using Item = platform::proc_regionwithpathinfo;
        static constexpr ProcFamily family = ProcFamily::info;
        static constexpr std::int32_t flavor() { return 8; }
    };
    struct proc_vnodepathinfo {
        using Item = platform::proc_vnodepathinfo;
        static constexpr ProcFamily family = ProcFamily::info;
        static constexpr std::int32_t flavor() { return 9; }
    };
    struct proc_threadwithpathinfo {
        using Item = platform::proc_threadwithpathinfo;
        static constexpr ProcFamily family = ProcFamily::info;
        static constexpr std::int32_t flavor() { return 10; }
    };
    struct proc_workqueueinfo {
        using Item = platform::proc_workqueueinfo;
        static constexpr ProcFamily family = ProcFamily::info;
        static constexpr std::int32_t flavor() { return 12; }
    };
    struct proc_bsdshortinfo {
        using Item = platform::proc_bsdshortinfo;
        static constexpr ProcFamily family = ProcFamily::info;
        static constexpr std::int32_t flavor() { return 13; }
    };
    struct proc_thread64info {
        using Item = platform::proc_threadinfo;
        static constexpr ProcFamily family = ProcFamily::info;
        static constexpr std::int32_t flavor() { return 15; }
    };
    struct list_proc_fdinfo {
        using Item = platform::proc_fdinfo;
        static constexpr ProcFamily family = ProcFamily::listInfo;
        static constexpr std::int32_t flavor() { return 1; }
    };
    struct list_proc_fileportinfo {
        using Item = platform::proc_fileportinfo;
        static constexpr ProcFamily family = ProcFamily::listInfo;
        static constexpr std::int32_t flavor() { return 14; }
    };
    struct fd_vnode_fdinfo {
        using Item = platform::vnode_fdinfo;
        static constexpr ProcFamily family = ProcFamily::fdInfo;
        static constexpr std::int32_t flavor() { return 1; }
    };
    struct fd_vnode_fdinfowithpath {
        using Item = platform::vnode_fdinfowithpath;
        static constexpr ProcFamily family = ProcFamily::fdInfo;
        static constexpr std::int32_t flavor() { return 2; }
    };
    struct fd_socket_fdinfo {
        using Item = platform::socket_fdinfo;
        static constexpr ProcFamily family = ProcFamily::fdInfo;
        static constexpr std::int32_t flavor() { return 3; }
    };
    struct fd_psem_fdinfo {
        using Item = platform::psem_fdinfo;
        static constexpr ProcFamily family = ProcFamily::fdInfo;
        static constexpr std::int32_t flavor() { return 4; }
    };
    struct fd_pshm_fdinfo {
        using Item = platform::pshm_fdinfo;
        static constexpr ProcFamily family = ProcFamily::fdInfo;
        static constexpr std::int32_t flavor() { return 5; }
    };
    struct fd_pipe_fdinfo {
        using Item = platform::pipe_fdinfo;
        static constexpr ProcFamily family = ProcFamily::fdInfo;
        static constexpr std::int32_t flavor() { return 6; }
    };
    struct fd_kqueue_fdinfo {
        using Item = platform::kqueue_fdinfo;
        static constexpr ProcFamily family = ProcFamily::fdInfo;
        static constexpr std::int32_t flavor() { return 7; }
    };
    struct fd_appletalk_fdinfo {
        using Item = platform::appletalk_fdinfo;
        static constexpr ProcFamily family = ProcFamily::fdInfo;
        static constexpr std::int32_t flavor() { return 8; }
    };
    struct fileport_vnode_fdinfowithpath {
        using Item = platform::vnode_fdinfowithpath;
        static constexpr ProcFamily family = ProcFamily::filePortInfo;
        static constexpr std::int32_t flavor() { return 2; }
    };
    struct fileport_socket_fdinfo {
        using Item = platform::socket_fdinfo;
        static constexpr ProcFamily family = ProcFamily::filePortInfo;
        static constexpr std::int32_t flavor() { return 3; }
    };
    struct fileport_pshm_fdinfo {
        using Item = platform::pshm_fdinfo;
        static constexpr ProcFamily family = ProcFamily::filePortInfo;
        static constexpr std::int32_t flavor() { return 5; }
    };
    struct fileport_pipe_fdinfo {
        using Item = platform::pipe_fdinfo;
        static constexpr ProcFamily family = ProcFamily::filePortInfo;
        static constexpr std::int32_t flavor() { return 6; }
    };

    static Result<std::string> pidPath(std::int32_t pid);
    static Result<std::string> name(std::int32_t pid);
    static Result<std::string> regionFileName(std::int32_t pid, std::uint64_t address);

    static Result<std::vector<std::int32_t>> listPids(PidsType type, std::uint32_t typeinfo);
    static Result<std::vector<std::int32_t>> listAllPids() { return listPids(PidsType::allPids, 0); }
    // A negative id matches nothing: an empty list.
    static Result<std::vector<std::int32_t>> listPgrpPids(std::int32_t pgrp);
    static Result<std::vector<std::int32_t>> listChildPids(std::int32_t ppid);

    template <ProcProtocolInfo Tag> static Result<typename Tag::Item> pidInfo(Tag, std::int32_t pid, std::uint64_t arg) {
        typename Tag::Item record{};
        const int rv = platform::processTablePidInfo(pid, Tag::flavor(), arg, &record, static_cast<int>(sizeof record));
        if (rv < 1) return std::unexpected(Error::make(rv));
        return record;
    }

    template <ProcProtocolListInfo Tag>
    static Result<std::vector<typename Tag::Item>> listPidInfo(Tag, std::int32_t pid, std::uint64_t arg) {
        using Item = typename Tag::Item;
        const int n = platform::processTablePidInfo(pid, Tag::flavor(), arg, nullptr, 0);
        if (n < 0) return std::unexpected(Error::make(n));
        std::vector<Item> items(static_cast<std::size_t>(n) / sizeof(Item));
        if (n == 0) return items;
        const int m = platform::processTablePidInfo(pid, Tag::flavor(), arg, items.data(), n);
        if (m < 0) return std::unexpected(Error::make(m));
        items.resize(std::min(items.size(), static_cast<std::size_t>(m) / sizeof(Item)));
        return items;
    }

    static Result<std::vector<std::uint64_t>> listThreads(std::int32_t pid, std::uint64_t arg);

    template <ProcProtocolFdInfo Tag> static Result<typename Tag::Item> pidFdInfo(Tag, std::int32_t pid, std::int32_t fd) {
        typename Tag::Item record{};
        const int rv = platform::processTablePidFdInfo(pid, fd, Tag::flavor(), &record, static_cast<int>(sizeof record));
        if (rv < 1) return std::unexpected(Error::make(rv));
        return record;
    }

    // No file ports on this kernel: the family is declared so that callers
    // keep their shape, and every question fails.
    template <ProcProtocolFilePortInfo Tag>
    static Result<typename Tag::Item> pidFilePortInfo(Tag, std::int32_t, std::uint32_t) {
        return std::unexpected(Error::make(0));
    }

    // Text of a fixed kernel buffer: up to the first NUL, invalid UTF-8 replaced.
    static std::string textFromBuffer(const char* buffer, std::size_t size);
};

class ProcUtils {
public:
    static Proc::Result<std::int32_t> ppid(std::int32_t pid);
    static Proc::Result<std::string> cwd(std::int32_t pid);
};

} // namespace velmora
