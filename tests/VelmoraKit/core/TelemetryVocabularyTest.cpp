#include "VelmoraKit/core/TelemetryVocabulary.h"

#include <type_traits>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "VelmoraKit/core/Telemetry.h"

using namespace velmora::telemetry;

namespace {

template <class E> void expectRoundTripAndUniqueTexts(std::size_t expectedCount) {
    auto cases = allCases<E>();
    ASSERT_EQ(cases.size(), expectedCount);
    std::set<std::string_view> texts;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(cases[i]), i);
        auto text = rawValue(cases[i]);
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(texts.insert(text).second) << "duplicate raw value " << text;
        EXPECT_EQ(fromRaw<E>(text), cases[i]) << text;
    }
}

// Callers name the vocabulary through the service type.
static_assert(std::is_same_v<velmora::Telemetry::Command, Command>);
static_assert(std::is_same_v<velmora::Telemetry::Category, Category>);
static_assert(std::is_same_v<velmora::Telemetry::MDKeys, MDKeys>);
static_assert(std::is_same_v<velmora::Telemetry::MDValues, MDValues>);

} // namespace

TEST(TelemetryVocabulary, EveryCaseRoundTripsThroughAUniqueText) {
    expectRoundTripAndUniqueTexts<Command>(211);
    expectRoundTripAndUniqueTexts<Category>(24);
    expectRoundTripAndUniqueTexts<MDKeys>(28);
    expectRoundTripAndUniqueTexts<MDValues>(128);
}

TEST(TelemetryVocabulary, RawValuesSitAtTheirIndices) {
    struct Row { std::size_t index; const char* raw; };
    const Row commands[] = {
        {0, "settings_view_opened"}, {30, "stats"}, {31, "resumed"}, {32, "paused"},
        {58, "ssob_account_creation_verification_email_send_again"}, {92, "privacy_FAQ_opened"},
        {128, "velmora_opened"}, {166, "velmora_dot_transcription_stopped_decision_made"},
        {204, "velmora_did_wake"}, {210, "msft_teams_mic_off"},
    };
    for (auto [i, raw] : commands) EXPECT_EQ(rawValue(static_cast<Command>(i)), raw) << i;

    const Row categories[] = {{0, "home_page"}, {12, "page_navigation_memory"}, {23, "threads"}};
    for (auto [i, raw] : categories) EXPECT_EQ(rawValue(static_cast<Category>(i)), raw) << i;

    const Row keys[] = {{0, "source"}, {9, "velmora"}, {16, "onStart"}, {27, "login_status"}};
    for (auto [i, raw] : keys) EXPECT_EQ(rawValue(static_cast<MDKeys>(i)), raw) << i;

    const Row values[] = {
        {0, "click"}, {5, "false"}, {6, "true"}, {15, "delete"}, {42, "open_velmora_TLDR"},
        {113, "use_@"}, {114, "use_##"}, {115, "use_highlighter"}, {127, "applications"},
    };
    for (auto [i, raw] : values) EXPECT_EQ(rawValue(static_cast<MDValues>(i)), raw) << i;
}

TEST(TelemetryVocabulary, ConstructionFromTextIsExact) {
    EXPECT_EQ(fromRaw<MDValues>("use_@"), MDValues::use_at_sign);
    EXPECT_EQ(fromRaw<MDValues>("use_##"), MDValues::use_hash_hash);
    EXPECT_EQ(fromRaw<MDValues>("false"), MDValues::false_);
    EXPECT_EQ(fromRaw<MDValues>("use_at_sign"), std::nullopt);
    EXPECT_EQ(fromRaw<MDValues>("use_hash_hash"), std::nullopt);
    EXPECT_EQ(fromRaw<Command>("Stats"), std::nullopt);
    EXPECT_EQ(fromRaw<Command>("stats "), std::nullopt);
    EXPECT_EQ(fromRaw<Command>(""), std::nullopt);
    EXPECT_EQ(fromRaw<MDKeys>("onstart"), std::nullopt);
    EXPECT_EQ(fromRaw<Category>("stats"), Category::stats);
    // A text of another enumeration is not a case of this one.
    EXPECT_EQ(fromRaw<Category>("login"), std::nullopt);
}

TEST(TelemetryVocabulary, CommandsMapToTheirCategories) {
    const std::pair<Command, Category> rows[] = {
        {Command::settings_view_opened, Category::home_page},
        {Command::past_meetings_refreshed, Category::home_page},
        {Command::meeting_details_opened, Category::home_page},
        {Command::help_view_join_community_clicked, Category::home_page},
        {Command::item_referenced, Category::home_page},
        {Command::velmora_dot_appeared, Category::velmora_everywhere},
        {Command::velmora_dot_hovered, Category::velmora_everywhere},
        {Command::velmora_dot_ws_response_regenerated, Category::velmora_everywhere},
        {Command::meeting_velmora_auto_transcribe, Category::meeting_velmora},
        {Command::meeting_detail_speaker_assigned, Category::meeting_velmora},
        {Command::stats, Category::stats},
        {Command::resumed, Category::privacy},
        {Command::paused, Category::status_bar},
        {Command::audio_file_manual_uploaded, Category::status_bar},
        {Command::factory_reset_clicked, Category::status_bar},
        {Command::calendar_velmora_dot_card_shown, Category::calendar_velmora},
        {Command::velmora_status_bar_icon_clicked, Category::app},
        {Command::msft_teams_mic_on, Category::app},
        {Command::msft_teams_mic_off, Category::app},
        {Command::ssob_create_my_account_clicked, Category::onboarding},
        {Command::privacy_policy_clicked, Category::onboarding},
        {Command::onboarding_completed, Category::onboarding},
        {Command::auth_log_in_clicked, Category::onboarding},
        {Command::auth_verification_link_clicked, Category::onboarding},
        {Command::ask_velmora_question_entered, Category::ask_velmora},
        {Command::ask_velmora_chat_cleared, Category::ask_velmora},
        {Command::summarizer_response_copied, Category::summarizer},
        {Command::memory_recalled, Category::all_memory},
        {Command::all_memory_item_blocked, Category::all_memory},
        {Command::memory_view_changed, Category::memory},
        {Command::memory_all_memory_opened, Category::page_navigation_memory},
        {Command::meeting_detail_title_edited, Category::meeting_detail},
        {Command::velmora_closed, Category::general},
        {Command::velmora_screens_did_wake, Category::general},
        {Command::settings_page_opened, Category::page_navigation},
        {Command::blocklist_blocked_categories_opened, Category::page_navigation_settings},
        {Command::support_release_notes_checked, Category::settings},
        {Command::preference_hidden_application_deleted, Category::settings},
        {Command::auth_verification_button_clicked, Category::authentication},
        {Command::permission_extension_plugin_selected, Category::permission},
        {Command::learn_velmora_task_expanded, Category::learn},
        {Command::velmora_dot_repositioned, Category::velmora_dot},
        {Command::velmora_dot_notification_appeared, Category::velmora_dot},
        {Command::start_a_new_thread_clicked, Category::threads},
        {Command::leave_thread_clicked, Category::threads},
    };
    for (auto [command, expected] : rows) EXPECT_EQ(category(command), expected) << rawValue(command);
}

TEST(TelemetryVocabulary, StatsIsTheOnlyCommandOfItsCategoryAndEveryCategoryIsUsed) {
    std::set<Category> used;
    for (auto command : allCases<Command>()) {
        used.insert(category(command));
        if (category(command) == Category::stats) {
            EXPECT_EQ(command, Command::stats);
        }
    }
    EXPECT_EQ(used.size(), categoryCount);
}
