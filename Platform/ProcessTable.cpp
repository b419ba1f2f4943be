// The process table read from Linux's /proc.
#include "Platform/ProcessTable.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

std::string procDir(std::int32_t pid) { return "/proc/" + std::to_string(pid); }

std::optional<std::string> readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno == 0) errno = ESRCH;
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::optional<std::string> readLink(const std::string& path) {
    std::error_code ec;
    auto target = fs::read_symlink(path, ec);
    if (ec) {
        errno = ec.value();
        return std::nullopt;
    }
    return target.string();
}

// Copies text into a caller's buffer, always NUL-terminated; the length copied.
int copyText(const std::string& text, char* buffer, std::uint32_t size) {
    if (!buffer || size == 0) {
        errno = EINVAL;
        return 0;
    }
    const auto n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

void copyFixed(const std::string& text, char* field, std::size_t size) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

struct Stat {
    std::string comm;
    char state = '?';
    std::int64_t ppid = 0, pgrp = 0, tty = 0, tpgid = 0;
    std::uint64_t minflt = 0, majflt = 0, utime = 0, stime = 0;
    std::int64_t priority = 0, nice = 0, threads = 0;
    std::uint64_t starttime = 0, vsize = 0;
    std::int64_t rss = 0;
};

std::optional<Stat> readStat(std::int32_t pid) {
    if (pid < 0) {
        errno = ESRCH;
        return std::nullopt;
    }
    auto text = readText(procDir(pid) + "/stat");
    if (!text) return std::nullopt;
    // The name sits in parentheses and may itself hold spaces and parentheses.
    const auto open = text->find('(');
    const auto close = text->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        errno = EIO;
        return std::nullopt;
    }
    Stat s;
    s.comm = text->substr(open + 1, close - open - 1);
    std::istringstream rest(text->substr(close + 1));
    std::uint64_t skip = 0;
    rest >> s.state >> s.ppid >> s.pgrp >> skip /*session*/ >> s.tty >> s.tpgid >> skip /*flags*/ >> s.minflt >> skip >>
        s.majflt >> skip >> s.utime >> s.stime >> skip >> skip >> s.priority >> s.nice >> s.threads >> skip >>
        s.starttime >> s.vsize >> s.rss;
    if (!rest) {
        errno = EIO;
        return std::nullopt;
    }
    return s;
}

struct Ids {
    std::uint32_t uid[3] = {0, 0, 0}; // real, effective, saved
    std::uint32_t gid[3] = {0, 0, 0};
    std::int64_t contextSwitches = 0;
};

std::optional<Ids> readIds(std::int32_t pid) {
    auto text = readText(procDir(pid) + "/status");
    if (!text) return std::nullopt;
    Ids ids;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string label;
        fields >> label;
        if (label == "Uid:") {
            fields >> ids.uid[0] >> ids.uid[1] >> ids.uid[2];
        } else if (label == "Gid:") {
            fields >> ids.gid[0] >> ids.gid[1] >> ids.gid[2];
        } else if (label == "voluntary_ctxt_switches:" || label == "nonvoluntary_ctxt_switches:") {
            std::int64_t n = 0;
            fields >> n;
            ids.contextSwitches += n;
        }
    }
    return ids;
}

std::uint32_t stateOf(char c) {
    switch (c) {
    case 'R': return kProcStateRun;
    case 'S': case 'D': case 'I': case 'W': return kProcStateSleep;
    case 'T': case 't': return kProcStateStop;
    case 'Z': case 'X': case 'x': return kProcStateZombie;
    default: return kProcStateIdle;
    }
}

std::uint64_t ticksToNanoseconds(std::uint64_t ticks) {
    const long hz = ::sysconf(_SC_CLK_TCK);
    return hz > 0 ? ticks * (1'000'000'000ULL / static_cast<std::uint64_t>(hz)) : 0;
}

std::uint64_t bootTimeSeconds() {
    auto text = readText("/proc/stat");
    if (!text) return 0;
    const auto at = text->find("btime ");
    return at == std::string::npos ? 0 : std::strtoull(text->c_str() + at + 6, nullptr, 10);
}

std::optional<std::int32_t> numericName(const fs::directory_entry& entry) {
    const auto name = entry.path().filename().string();
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
    return value;
}

// Numeric entries of a /proc folder (processes, threads, descriptors), sorted.
std::optional<std::vector<std::int32_t>> numericEntries(const std::string& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        errno = ec.value();
        return std::nullopt;
    }
    std::vector<std::int32_t> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (auto n = numericName(*it)) out.push_back(*n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

int fail(int value, int error) {
    errno = error;
    return value;
}

bool fillShort(std::int32_t pid, proc_bsdshortinfo& r) {
    auto st = readStat(pid);
    if (!st) return false;
    auto ids = readIds(pid);
    if (!ids) return false;
    r = {};
    r.pbsi_pid = static_cast<std::uint32_t>(pid);
    r.pbsi_ppid = static_cast<std::uint32_t>(st->ppid);
    r.pbsi_pgid = static_cast<std::uint32_t>(st->pgrp);
    r.pbsi_status = stateOf(st->state);
    copyFixed(st->comm, r.pbsi_comm, sizeof r.pbsi_comm);
    r.pbsi_uid = ids->uid[1];
    r.pbsi_ruid = ids->uid[0];
    r.pbsi_svuid = ids->uid[2];
    r.pbsi_gid = ids->gid[1];
    r.pbsi_rgid = ids->gid[0];
    r.pbsi_svgid = ids->gid[2];
    return true;
}

bool fillBsd(std::int32_t pid, proc_bsdinfo& r) {
    auto st = readStat(pid);
    if (!st) return false;
    auto ids = readIds(pid);
    if (!ids) return false;
    r = {};
    r.pbi_status = stateOf(st->state);
    r.pbi_pid = static_cast<std::uint32_t>(pid);
    r.pbi_ppid = static_cast<std::uint32_t>(st->ppid);
    r.pbi_uid = ids->uid[1];
    r.pbi_ruid = ids->uid[0];
    r.pbi_svuid = ids->uid[2];
    r.pbi_gid = ids->gid[1];
    r.pbi_rgid = ids->gid[0];
    r.pbi_svgid = ids->gid[2];
    copyFixed(st->comm, r.pbi_comm, sizeof r.pbi_comm);
    copyFixed(st->comm, r.pbi_name, sizeof r.pbi_name);
    if (auto fds = numericEntries(procDir(pid) + "/fd")) r.pbi_nfiles = static_cast<std::uint32_t>(fds->size());
    r.pbi_pgid = static_cast<std::uint32_t>(st->pgrp);
    r.e_tdev = static_cast<std::uint32_t>(st->tty);
    r.e_tpgid = static_cast<std::uint32_t>(st->tpgid);
    r.pbi_nice = static_cast<std::int32_t>(st->nice);
    const long hz = ::sysconf(_SC_CLK_TCK);
    if (hz > 0) {
        const auto hzu = static_cast<std::uint64_t>(hz);
        r.pbi_start_tvsec = bootTimeSeconds() + st->starttime / hzu;
        r.pbi_start_tvusec = (st->starttime % hzu) * (1'000'000 / hzu);
    }
    return true;
}

bool fillTask(std::int32_t pid, proc_taskinfo& r) {
    auto st = readStat(pid);
    if (!st) return false;
    r = {};
    r.pti_virtual_size = st->vsize;
    r.pti_resident_size = static_cast<std::uint64_t>(std::max<std::int64_t>(st->rss, 0)) *
                          static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    r.pti_total_user = ticksToNanoseconds(st->utime);
    r.pti_total_system = ticksToNanoseconds(st->stime);
    r.pti_faults = static_cast<std::int32_t>(st->minflt + st->majflt);
    r.pti_pageins = static_cast<std::int32_t>(st->majflt);
    if (auto ids = readIds(pid)) r.pti_csw = static_cast<std::int32_t>(ids->contextSwitches);
    r.pti_threadnum = static_cast<std::int32_t>(st->threads);
    r.pti_numrunning = st->state == 'R' ? 1 : 0;
    r.pti_priority = static_cast<std::int32_t>(st->priority);
    return true;
}

bool fillVnodePath(std::int32_t pid, proc_vnodepathinfo& r) {
    if (pid < 0) return fail(0, ESRCH);
    auto cwd = readLink(procDir(pid) + "/cwd");
    if (!cwd) return false;
    r = {};
    copyFixed(*cwd, r.pvi_cdir.vip_path, sizeof r.pvi_cdir.vip_path);
    if (auto root = readLink(procDir(pid) + "/root")) copyFixed(*root, r.pvi_rdir.vip_path, sizeof r.pvi_rdir.vip_path);
    return true;
}

template <class R> int oneRecord(void* buffer, int size, const std::function<bool(R&)>& fill) {
    if (!buffer) return fail(0, EINVAL);
    if (size < static_cast<int>(sizeof(R))) return fail(0, ENOMEM);
    R record{};
    if (!fill(record)) return 0;
    std::memcpy(buffer, &record, sizeof(R));
    return static_cast<int>(sizeof(R));
}

// The list flavors: a size query with no buffer, else as many entries as fit.
template <class E> int listOf(const std::vector<E>& entries, void* buffer, int size) {
    const int bytes = static_cast<int>(entries.size() * sizeof(E));
    if (!buffer) return bytes;
    const auto fit = std::min<std::size_t>(entries.size(), static_cast<std::size_t>(std::max(size, 0)) / sizeof(E));
    std::memcpy(buffer, entries.data(), fit * sizeof(E));
    return static_cast<int>(fit * sizeof(E));
}

std::uint32_t fdTypeOf(const std::string& target) {
    if (target.rfind("socket:", 0) == 0) return kProcFdTypeSocket;
    if (target.rfind("pipe:", 0) == 0) return kProcFdTypePipe;
    if (!target.empty() && target.front() == '/') return kProcFdTypeVnode;
    return kProcFdTypeOther;
}

} // namespace

int processTablePidPath(std::int32_t pid, char* buffer, std::uint32_t size) {
    if (pid < 0) return fail(0, ESRCH);
    auto path = readLink(procDir(pid) + "/exe");
    if (!path) return 0;
    return copyText(*path, buffer, size);
}

int processTableName(std::int32_t pid, char* buffer, std::uint32_t size) {
    if (pid < 0) return fail(0, ESRCH);
    auto comm = readText(procDir(pid) + "/comm");
    if (!comm) return 0;
    if (!comm->empty() && comm->back() == '\n') comm->pop_back();
    return copyText(*comm, buffer, size);
}

int processTableRegionFileName(std::int32_t pid, std::uint64_t address, char* buffer, std::uint32_t size) {
    if (pid < 0) return fail(0, ESRCH);
    auto maps = readText(procDir(pid) + "/maps");
    if (!maps) return 0;
    std::istringstream lines(*maps);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, dev, inode;
        fields >> range >> perms >> offset >> dev >> inode;
        const auto dash = range.find('-');
        if (dash == std::string::npos) continue;
        const auto start = std::strtoull(range.c_str(), nullptr, 16);
        const auto end = std::strtoull(range.c_str() + dash + 1, nullptr, 16);
        if (address < start || address >= end) continue;
        std::string path;
        std::getline(fields >> std::ws, path);
        if (path.empty() || path.front() != '/') return fail(0, EINVAL);
        return copyText(path, buffer, size);
    }
    return fail(0, EINVAL);
}

int processTableListPids(std::uint32_t type, std::uint32_t typeinfo, void* buffer, int size) {
    if (type < kProcAllPids || type > kProcKdbgOnly) return fail(-1, EINVAL);
    auto all = numericEntries("/proc");
    if (!all) return -1;
    std::vector<std::int32_t> chosen;
    for (auto pid : *all) {
        bool keep = false;
        switch (type) {
        case kProcAllPids: keep = true; break;
        case kProcPgrpOnly:
        case kProcTtyOnly:
        case kProcPpidOnly:
            if (auto st = readStat(pid)) {
                const auto value = type == kProcPgrpOnly ? st->pgrp : type == kProcTtyOnly ? st->tty : st->ppid;
                keep = static_cast<std::uint32_t>(value) == typeinfo;
            }
            break;
        case kProcUidOnly:
        case kProcRuidOnly:
            if (auto ids = readIds(pid)) keep = ids->uid[type == kProcUidOnly ? 1 : 0] == typeinfo;
            break;
        default: break; // no process is marked for kernel tracing here
        }
        if (keep) chosen.push_back(pid);
    }
    return listOf(chosen, buffer, size);
}

int processTablePidInfo(std::int32_t pid, std::int32_t flavor, std::uint64_t, void* buffer, int size) {
    switch (flavor) {
    case kProcPidTShortBSDInfo:
        return oneRecord<proc_bsdshortinfo>(buffer, size, [&](auto& r) { return fillShort(pid, r); });
    case kProcPidTBSDInfo:
        return oneRecord<proc_bsdinfo>(buffer, size, [&](auto& r) { return fillBsd(pid, r); });
    case kProcPidTaskInfo:
        return oneRecord<proc_taskinfo>(buffer, size, [&](auto& r) { return fillTask(pid, r); });
    case kProcPidTaskAllInfo:
        return oneRecord<proc_taskallinfo>(buffer, size,
                                           [&](auto& r) { return fillBsd(pid, r.pbsd) && fillTask(pid, r.ptinfo); });
    case kProcPidVnodePathInfo:
        return oneRecord<proc_vnodepathinfo>(buffer, size, [&](auto& r) { return fillVnodePath(pid, r); });
    case kProcPidListThreads: {
        if (pid < 0) return fail(-1, ESRCH);
        auto tids = numericEntries(procDir(pid) + "/task");
        if (!tids) return -1;
        std::vector<std::uint64_t> ids(tids->begin(), tids->end());
        return listOf(ids, buffer, size);
    }
    case kProcPidListFds: {
        if (pid < 0) return fail(-1, ESRCH);
        const auto dir = procDir(pid) + "/fd";
        auto fds = numericEntries(dir);
        if (!fds) return -1;
        std::vector<proc_fdinfo> infos;
        for (auto fd : *fds) {
            auto target = readLink(dir + "/" + std::to_string(fd));
            infos.push_back({fd, target ? fdTypeOf(*target) : kProcFdTypeOther});
        }
        return listOf(infos, buffer, size);
    }
    default:
        return fail(0, EINVAL);
    }
}

int processTablePidFdInfo(std::int32_t pid, std::int32_t fd, std::int32_t flavor, void* buffer, int size) {
    if (flavor != kProcPidFdVnodePathInfo) return fail(0, EINVAL);
    return oneRecord<vnode_fdinfowithpath>(buffer, size, [&](auto& r) {
        if (pid < 0 || fd < 0) return fail(0, EBADF) != 0;
        auto target = readLink(procDir(pid) + "/fd/" + std::to_string(fd));
        if (!target) return false;
        if (fdTypeOf(*target) != kProcFdTypeVnode) return fail(0, EBADF) != 0;
        copyFixed(*target, r.pvip.vip_path, sizeof r.pvip.vip_path);
        return true;
    });
}

} // namespace velmora::platform
