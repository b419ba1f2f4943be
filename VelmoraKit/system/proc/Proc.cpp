#include "VelmoraKit/system/proc/Proc.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include <QString>

namespace velmora {
namespace {

Proc::Result<std::string> textCall(std::size_t size, const std::function<int(char*, std::uint32_t)>& call) {
    std::vector<char> buffer(size, '\0');
    const int rv = call(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    if (rv < 1) return std::unexpected(Proc::Error::make(rv));
    return Proc::textFromBuffer(buffer.data(), buffer.size());
}

} // namespace

std::string Proc::textFromBuffer(const char* buffer, std::size_t size) {
    const auto length = ::strnlen(buffer, size);
    return QString::fromUtf8(buffer, static_cast<qsizetype>(length)).toStdString();
}

Proc::Result<std::string> Proc::pidPath(std::int32_t pid) {
    return textCall(PIDPATHINFO_MAXSIZE, [&](char* b, std::uint32_t n) { return platform::processTablePidPath(pid, b, n); });
}

Proc::Result<std::string> Proc::name(std::int32_t pid) {
    return textCall(32, [&](char* b, std::uint32_t n) { return platform::processTableName(pid, b, n); });
}

Proc::Result<std::string> Proc::regionFileName(std::int32_t pid, std::uint64_t address) {
    return textCall(1024, [&](char* b, std::uint32_t n) {
        return platform::processTableRegionFileName(pid, address, b, n);
    });
}

Proc::Result<std::vector<std::int32_t>> Proc::listPids(PidsType type, std::uint32_t typeinfo) {
    const int n = platform::processTableListPids(rawValue(type), typeinfo, nullptr, 0);
    if (n < 0) return std::unexpected(Error::make(n));
    std::vector<std::int32_t> pids(static_cast<std::size_t>(n) / sizeof(std::int32_t));
    if (n == 0) return pids;
    const int m = platform::processTableListPids(rawValue(type), typeinfo, pids.data(), n);
    if (m < 0) return std::unexpected(Error::make(m));
    pids.resize(std::min(pids.size(), static_cast<std::size_t>(m) / sizeof(std::int32_t)));
    return pids;
}

Proc::Result<std::vector<std::int32_t>> Proc::listPgrpPids(std::int32_t pgrp) {
    if (pgrp < 0) return std::vector<std::int32_t>{};
    return listPids(PidsType::pgrpOnly, static_cast<std::uint32_t>(pgrp));
}

Proc::Result<std::vector<std::int32_t>> Proc::listChildPids(std::int32_t ppid) {
    if (ppid < 0) return std::vector<std::int32_t>{};
    return listPids(PidsType::ppidOnly, static_cast<std::uint32_t>(ppid));
}

Proc::Result<std::vector<std::uint64_t>> Proc::listThreads(std::int32_t pid, std::uint64_t arg) {
    platform::proc_taskinfo task{};
    const int rv = platform::processTablePidInfo(pid, platform::kProcPidTaskInfo, arg, &task, 96);
    if (rv < 1) return std::unexpected(Error::make(rv));
    if (task.pti_threadnum < 1) return std::vector<std::uint64_t>{};
    std::vector<std::uint64_t> ids(static_cast<std::size_t>(task.pti_threadnum), 0);
    const int m = platform::processTablePidInfo(pid, platform::kProcPidListThreads, arg, ids.data(),
                                                static_cast<int>(ids.size() * sizeof(std::uint64_t)));
    if (m < 0) return std::unexpected(Error::make(m));
    ids.resize(std::min(ids.size(), static_cast<std::size_t>(m) / sizeof(std::uint64_t)));
    std::erase(ids, 0);
    return ids;
}

Proc::Result<std::int32_t> ProcUtils::ppid(std::int32_t pid) {
    auto info = Proc::pidInfo(Proc::proc_bsdshortinfo{}, pid, 0);
    if (!info) return std::unexpected(info.error());
    return static_cast<std::int32_t>(info->pbsi_ppid);
}

Proc::Result<std::string> ProcUtils::cwd(std::int32_t pid) {
    auto info = Proc::pidInfo(Proc::proc_vnodepathinfo{}, pid, 0);
    if (!info) return std::unexpected(info.error());
    return Proc::textFromBuffer(info->pvi_cdir.vip_path, sizeof info->pvi_cdir.vip_path);
}

} // namespace velmora
