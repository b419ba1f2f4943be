// libsodium, rlottie, SQLite and GMP, loaded on first use: the whole table or an error
// that names what was missing, and one load however many threads ask.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Platform/Gmp.h"
#include "Platform/Lottie.h"
#include "Platform/Sodium.h"
#include "Platform/Sqlite.h"

namespace velmora::platform {
namespace {

TEST(OnDemandLibraries, TheLibrariesItWasBuiltAgainstGiveEveryFunctionAndWork) {
    const auto sodium = Sodium::load(Sodium::builtAgainst());
    ASSERT_TRUE(sodium) << sodium.error();
#define VELMORA_CHECK_RESOLVED(name) EXPECT_NE((*sodium)->name, nullptr) << #name;
    VELMORA_SODIUM_FUNCTIONS(VELMORA_CHECK_RESOLVED)
#undef VELMORA_CHECK_RESOLVED
    EXPECT_GE((*sodium)->sodium_init(), 0);
    const unsigned char noSignature[crypto_sign_BYTES] = {};
    const unsigned char noKey[crypto_sign_PUBLICKEYBYTES] = {};
    EXPECT_NE((*sodium)->crypto_sign_verify_detached(noSignature, noKey, 0, noKey), 0);

    const auto lottie = Lottie::load(Lottie::builtAgainst());
    ASSERT_TRUE(lottie) << lottie.error();
#define VELMORA_CHECK_RESOLVED(name) EXPECT_NE((*lottie)->name, nullptr) << #name;
    VELMORA_LOTTIE_FUNCTIONS(VELMORA_CHECK_RESOLVED)
#undef VELMORA_CHECK_RESOLVED
    Lottie_Animation* wave = (*lottie)->lottie_animation_from_file(VELMORA_SOURCE_DIR "/resources/animations/wave.json");
    ASSERT_NE(wave, nullptr);
    EXPECT_GT((*lottie)->lottie_animation_get_totalframe(wave), 0u);
    std::size_t width = 0, height = 0;
    (*lottie)->lottie_animation_get_size(wave, &width, &height);
    EXPECT_GT(width * height, 0u);
    (*lottie)->lottie_animation_destroy(wave);
    EXPECT_EQ((*lottie)->lottie_animation_from_file(VELMORA_SOURCE_DIR "/resources/animations/missing.json"), nullptr);

    const auto sqlite = Sqlite::load(Sqlite::builtAgainst());
    ASSERT_TRUE(sqlite) << sqlite.error();
#define VELMORA_CHECK_RESOLVED(name) EXPECT_NE((*sqlite)->name, nullptr) << #name;
    VELMORA_SQLITE_FUNCTIONS(VELMORA_CHECK_RESOLVED)
#undef VELMORA_CHECK_RESOLVED
    const Sqlite& sq = **sqlite;
    sqlite3* db = nullptr;
    ASSERT_EQ(sq.sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sq.sqlite3_prepare_v2(db, "SELECT ? * 2", -1, &stmt, nullptr), SQLITE_OK);
    EXPECT_EQ(sq.sqlite3_bind_int64(stmt, 1, 21), SQLITE_OK);
    EXPECT_EQ(sq.sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sq.sqlite3_column_int64(stmt, 0), 42);
    EXPECT_EQ(sq.sqlite3_finalize(stmt), SQLITE_OK);
    EXPECT_EQ(sq.sqlite3_prepare_v2(db, "SELECT FROM", -1, &stmt, nullptr), SQLITE_ERROR);
    EXPECT_NE(std::string(sq.sqlite3_errmsg(db)).find("syntax error"), std::string::npos) << sq.sqlite3_errmsg(db);
    EXPECT_EQ(sq.sqlite3_close(db), SQLITE_OK);

    const auto gmp = Gmp::load(Gmp::builtAgainst());
    ASSERT_TRUE(gmp) << gmp.error();
#define VELMORA_CHECK_RESOLVED(name) EXPECT_NE((*gmp)->name, nullptr) << #name;
    VELMORA_GMP_FUNCTIONS(VELMORA_CHECK_RESOLVED)
#undef VELMORA_CHECK_RESOLVED
    mpz_t value;
    (*gmp)->__gmpz_init(value);
    const unsigned char bytes[] = {1, 0, 0};
    (*gmp)->__gmpz_import(value, sizeof bytes, 1, 1, 1, 0, bytes);
    char text[16] = {};
    ASSERT_LE((*gmp)->__gmpz_sizeinbase(value, 10), sizeof text - 2);
    (*gmp)->__gmpz_get_str(text, 10, value);
    EXPECT_STREQ(text, "65536");
    (*gmp)->__gmpz_clear(value);
}

TEST(OnDemandLibraries, AMissingLibraryOrFunctionGivesNoTableAndSaysWhich) {
    const struct {
        const char* library;
        std::string sodiumWhy;
        std::string lottieWhy;
        std::string sqliteWhy;
        std::string gmpWhy;
    } cases[] = {
        {"libvelmora-missing.so.1", "could not load libvelmora-missing.so.1: ", "could not load libvelmora-missing.so.1: ",
         "could not load libvelmora-missing.so.1: ", "could not load libvelmora-missing.so.1: "},
        {"libm.so.6", "could not find sodium_init in libm.so.6", "could not find lottie_animation_from_file in libm.so.6",
         "could not find sqlite3_open_v2 in libm.so.6", "could not find __gmpz_init in libm.so.6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        const auto sodium = Sodium::load(c.library);
        ASSERT_FALSE(sodium);
        EXPECT_EQ(sodium.error().rfind(c.sodiumWhy, 0), 0u) << sodium.error();
        const auto lottie = Lottie::load(c.library);
        ASSERT_FALSE(lottie);
        EXPECT_EQ(lottie.error().rfind(c.lottieWhy, 0), 0u) << lottie.error();
        const auto sqlite = Sqlite::load(c.library);
        ASSERT_FALSE(sqlite);
        EXPECT_EQ(sqlite.error().rfind(c.sqliteWhy, 0), 0u) << sqlite.error();
        const auto gmp = Gmp::load(c.library);
        ASSERT_FALSE(gmp);
        EXPECT_EQ(gmp.error().rfind(c.gmpWhy, 0), 0u) << gmp.error();
    }
}

TEST(OnDemandLibraries, ThreadsAskingAtOnceShareOneLoad) {
    std::vector<std::pair<const Sodium*, const Lottie*>> seen(8);
    std::vector<std::jthread> threads;
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = {Sodium::get(), Lottie::get()}; });
    threads.clear();
    ASSERT_NE(seen.front().first, nullptr) << Sodium::unavailableReason();
    ASSERT_NE(seen.front().second, nullptr) << Lottie::unavailableReason();
    for (const auto& tables : seen) EXPECT_EQ(tables, seen.front());
    EXPECT_EQ(Sodium::unavailableReason(), "");
    EXPECT_EQ(Lottie::unavailableReason(), "");
}

} // namespace
} // namespace velmora::platform
