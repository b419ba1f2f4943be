#pragma once
// The kernel's answers about processes, in the shape of the system's process
// information calls: every call fills a caller's buffer and returns a byte
// count (or, for the text calls, a length). A failure returns 0 for the text
// and one-record calls and -1 for the list calls, with errno set.
// A call with no buffer and size 0 answers the byte size it would need.
#include <cstdint>

namespace velmora::platform {

// Selectors of processTableListPids.
enum : std::uint32_t {
    kProcAllPids = 1,
    kProcPgrpOnly = 2,
    kProcTtyOnly = 3,
    kProcUidOnly = 4,
    kProcRuidOnly = 5,
    kProcPpidOnly = 6,
    kProcKdbgOnly = 7,
};

// Flavors of processTablePidInfo.
enum : std::int32_t {
    kProcPidListFds = 1,
    kProcPidTaskAllInfo = 2,
    kProcPidTBSDInfo = 3,
    kProcPidTaskInfo = 4,
    kProcPidListThreads = 6,
    kProcPidVnodePathInfo = 9,
    kProcPidTShortBSDInfo = 13,
};

// Flavors of processTablePidFdInfo.
enum : std::int32_t {
    kProcPidFdVnodePathInfo = 2,
};

// Process states as the records report them.
enum : std::uint32_t { kProcStateIdle = 1, kProcStateRun = 2, kProcStateSleep = 3, kProcStateStop = 4, kProcStateZombie = 5 };

inline constexpr int kProcCommLength = 16;
inline constexpr int kProcNameLength = 32;
inline constexpr int kProcPathLength = 1024;

struct proc_bsdinfo {
    std::uint32_t pbi_flags;
    std::uint32_t pbi_status;
    std::uint32_t pbi_xstatus;
    std::uint32_t pbi_pid;
    std::uint32_t pbi_ppid;
    std::uint32_t pbi_uid;
    std::uint32_t pbi_gid;
    std::uint32_t pbi_ruid;
    std::uint32_t pbi_rgid;
    std::uint32_t pbi_svuid;
    std::uint32_t pbi_svgid;
    std::uint32_t rfu_1;
    char pbi_comm[kProcCommLength];
    char pbi_name[kProcNameLength];
    std::uint32_t pbi_nfiles;
    std::uint32_t pbi_pgid;
    std::uint32_t pbi_pjobc;
    std::uint32_t e_tdev;
    std::uint32_t e_tpgid;
    std::int32_t pbi_nice;
    std::uint64_t pbi_start_tvsec;
    std::uint64_t pbi_start_tvusec;
};

struct proc_bsdshortinfo {
    std::uint32_t pbsi_pid;
    std::uint32_t pbsi_ppid;
    std::uint32_t pbsi_pgid;
    std::uint32_t pbsi_status;
    char pbsi_comm[kProcCommLength];
    std::uint32_t pbsi_flags;
    std::uint32_t pbsi_uid;
    std::uint32_t pbsi_gid;
    std::uint32_t pbsi_ruid;
    std::uint32_t pbsi_rgid;
    std::uint32_t pbsi_svuid;
    std::uint32_t pbsi_svgid;
    std::uint32_t pbsi_rfu;
};

// 96 bytes: callers size their buffers by it.
struct proc_taskinfo {
    std::uint64_t pti_virtual_size;
    std::uint64_t pti_resident_size;
    std::uint64_t pti_total_user;
    std::uint64_t pti_total_system;
    std::uint64_t pti_threads_user;
    std::uint64_t pti_threads_system;
    std::int32_t pti_policy;
    std::int32_t pti_faults;
    std::int32_t pti_pageins;
    std::int32_t pti_cow_faults;
    std::int32_t pti_messages_sent;
    std::int32_t pti_messages_received;
    std::int32_t pti_syscalls_mach;
    std::int32_t pti_syscalls_unix;
    std::int32_t pti_csw;
    std::int32_t pti_threadnum;
    std::int32_t pti_numrunning;
    std::int32_t pti_priority;
};
static_assert(sizeof(proc_taskinfo) == 96);

struct proc_taskallinfo {
    proc_bsdinfo pbsd;
    proc_taskinfo ptinfo;
};

struct vnode_info_path {
    char vip_path[kProcPathLength];
};

struct proc_vnodepathinfo {
    vnode_info_path pvi_cdir;
    vnode_info_path pvi_rdir;
};

// Descriptor kinds of proc_fdinfo.
enum : std::uint32_t { kProcFdTypeVnode = 1, kProcFdTypeSocket = 2, kProcFdTypePipe = 6, kProcFdTypeOther = 0 };

struct proc_fdinfo {
    std::int32_t proc_fd;
    std::uint32_t proc_fdtype;
};

struct vnode_fdinfowithpath {
    vnode_info_path pvip;
};

// Records of the questions this kernel has no answer to; they keep the
// callers' shapes and come back zero-filled with a failure.
struct proc_threadinfo {
    std::uint64_t pth_user_time;
    std::uint64_t pth_system_time;
    std::int32_t pth_cpu_usage;
    std::int32_t pth_policy;
    std::int32_t pth_run_state;
    std::int32_t pth_flags;
    std::int32_t pth_sleep_time;
    std::int32_t pth_curpri;
    std::int32_t pth_priority;
    std::int32_t pth_maxpriority;
    char pth_name[64];
};

struct proc_regioninfo {
    std::uint32_t pri_protection;
    std::uint32_t pri_max_protection;
    std::uint32_t pri_inheritance;
    std::uint32_t pri_flags;
    std::uint64_t pri_offset;
    std::uint32_t pri_share_mode;
    std::uint32_t pri_ref_count;
    std::uint64_t pri_address;
    std::uint64_t pri_size;
};

struct proc_regionwithpathinfo {
    proc_regioninfo prp_prinfo;
    vnode_info_path prp_vip;
};

struct proc_threadwithpathinfo {
    proc_threadinfo pt;
    vnode_info_path pvip;
};

struct proc_workqueueinfo {
    std::uint32_t pwq_nthreads;
    std::uint32_t pwq_runthreads;
    std::uint32_t pwq_blockedthreads;
    std::uint32_t pwq_state;
};

struct proc_fileportinfo {
    std::uint32_t proc_fileport;
    std::uint32_t proc_fdtype;
};

struct vnode_fdinfo {
    std::uint32_t fi_openflags;
    std::uint32_t fi_status;
    std::int64_t fi_offset;
    std::int32_t fi_type;
    std::uint32_t vi_type;
};

struct socket_fdinfo {
    std::uint32_t fi_openflags;
    std::int32_t soi_family;
    std::int32_t soi_type;
    std::int32_t soi_protocol;
    std::uint32_t soi_state;
};

struct psem_fdinfo {
    std::uint32_t fi_openflags;
    char psem_name[kProcPathLength];
};

struct pshm_fdinfo {
    std::uint32_t fi_openflags;
    std::uint64_t pshm_size;
    char pshm_name[kProcPathLength];
};

struct pipe_fdinfo {
    std::uint32_t fi_openflags;
    std::uint64_t pipe_handle;
    std::uint64_t pipe_peerhandle;
};

struct kqueue_fdinfo {
    std::uint32_t fi_openflags;
    std::uint32_t kq_state;
};

struct appletalk_fdinfo {
    std::uint32_t fi_openflags;
};

int processTablePidPath(std::int32_t pid, char* buffer, std::uint32_t size);
int processTableName(std::int32_t pid, char* buffer, std::uint32_t size);
int processTableRegionFileName(std::int32_t pid, std::uint64_t address, char* buffer, std::uint32_t size);
int processTableListPids(std::uint32_t type, std::uint32_t typeinfo, void* buffer, int size);
int processTablePidInfo(std::int32_t pid, std::int32_t flavor, std::uint64_t arg, void* buffer, int size);
int processTablePidFdInfo(std::int32_t pid, std::int32_t fd, std::int32_t flavor, void* buffer, int size);

} // namespace velmora::platform
