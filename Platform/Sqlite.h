#pragma once
// SQLite, loaded the first time a database is opened rather than with the
// program: nothing before the first window reads one, and binding its
// functions at start is a large share of the loader's work.
//
//   const Sqlite* sq = Sqlite::get();
//   if (!sq) ... Sqlite::unavailableReason() ...;
//   sq->sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr);
//
// Each member points at SQLite's function of that name; the header's types
// and constants are used as they are.
#include <sqlite3.h>

#include "Platform/OnDemandLibrary.h"

#define VELMORA_SQLITE_FUNCTIONS(X)                                                                                      \
    X(sqlite3_open_v2)                                                                                                   \
    X(sqlite3_close)                                                                                                     \
    X(sqlite3_close_v2)                                                                                                  \
    X(sqlite3_errmsg)                                                                                                    \
    X(sqlite3_errstr)                                                                                                    \
    X(sqlite3_db_config)                                                                                                 \
    X(sqlite3_limit)                                                                                                     \
    X(sqlite3_db_mutex)                                                                                                  \
    X(sqlite3_mutex_enter)                                                                                               \
    X(sqlite3_mutex_leave)                                                                                               \
    X(sqlite3_progress_handler)                                                                                          \
    X(sqlite3_exec)                                                                                                      \
    X(sqlite3_prepare_v2)                                                                                                \
    X(sqlite3_step)                                                                                                      \
    X(sqlite3_finalize)                                                                                                  \
    X(sqlite3_bind_null)                                                                                                 \
    X(sqlite3_bind_int64)                                                                                                \
    X(sqlite3_bind_double)                                                                                               \
    X(sqlite3_bind_text64)                                                                                               \
    X(sqlite3_bind_blob64)                                                                                               \
    X(sqlite3_column_count)                                                                                              \
    X(sqlite3_column_type)                                                                                               \
    X(sqlite3_column_int64)                                                                                              \
    X(sqlite3_column_double)                                                                                             \
    X(sqlite3_column_text)                                                                                               \
    X(sqlite3_column_blob)                                                                                               \
    X(sqlite3_column_bytes)                                                                                              \
    X(sqlite3_column_name)                                                                                               \
    X(sqlite3_column_table_name)                                                                                         \
    X(sqlite3_column_origin_name)                                                                                        \
    X(sqlite3_backup_init)                                                                                               \
    X(sqlite3_backup_step)                                                                                               \
    X(sqlite3_backup_finish)

namespace velmora::platform {

struct Sqlite {
    VELMORA_ON_DEMAND_TABLE(Sqlite, VELMORA_SQLITE_FUNCTIONS)
};

} // namespace velmora::platform
