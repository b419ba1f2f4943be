#include "VelmoraKit/core/TelemetryVocabulary.h"

#include <string>
#include <unordered_map>

namespace velmora::telemetry {
namespace {

constexpr std::array<std::string_view, 211> kCommandRaw = {
    "settings_view_opened",
    "settings_view_closed",
    "settings_shortcuts_opened",
    "settings_shortcuts_closed",
    "shortcut_changed_qap",
    "shortcut_changed_ve",
    "shortcut_changed_summarize",
    "settings_blocked_opened",
    "settings_blocked_closed",
    "blocked_count",
    "settings_blocked_manual_add",
    "settings_blocked_manual_remove",
    "settings_show_dock_icon",
    "settings_preferences_opened",
    "settings_preferences_closed",
    "settings_synced_opened",
    "settings_synced_closed",
    "settings_synced_add",
    "settings_synced_removed",
    "past_meetings_opened",
    "past_meetings_sort_option_changed",
    "past_meetings_closed",
    "past_meetings_refreshed",
    "velmora_dot_appeared",
    "summarizer_response_copied",
    "summarizer_response_shared",
    "velmora_dot_hovered",
    "meeting_velmora_auto_transcribe",
    "meeting_velmora_left_meeting",
    "meeting_detail_audio_downloaded",
    "stats",
    "resumed",
    "paused",
    "calendar_velmora_dot_card_shown",
    "meeting_details_opened",
    "meeting_details_loaded",
    "meeting_details_closed",
    "meeting_detail_summary_copied",
    "meeting_detail_transcript_copied",
    "meeting_details_copied_notes",
    "meeting_details_shared_summary",
    "meeting_details_shared_transcript",
    "meeting_details_shared_notes",
    "meeting_details_expanded_summary",
    "meeting_details_collapsed_summary",
    "recall_view_recalled_term",
    "recall_view_clicked_item",
    "help_view_opened",
    "help_view_closed",
    "help_view_questions_clicked",
    "help_view_join_community_clicked",
    "ssob_create_my_account_clicked",
    "ssob_back_button_clicked",
    "ssob_thank_you_page_opened",
    "ssob_login_clicked",
    "ssob_password_login_reset_password",
    "login",
    "create_account",
    "ssob_account_creation_verification_email_send_again",
    "add_to_chrome_clicked",
    "add_to_safari_clicked",
    "terms_preferences_clicked",
    "privacy_policy_clicked",
    "velmora_status_bar_icon_clicked",
    "ask_velmora_question_entered",
    "item_referenced",
    "ask_velmora_answer_copied",
    "ask_velmora_answer_regenerated",
    "ask_velmora_source_opened",
    "ask_velmora_about_this_clicked",
    "meeting_detail_audio_speed_changed",
    "meeting_detail_transcript_searched",
    "meeting_detail_audio_download_clicked",
    "meeting_detail_audio_first_played",
    "meeting_detail_deleted",
    "meeting_detail_trash_can_clicked",
    "meeting_detail_copied",
    "meeting_detail_shared",
    "meeting_detail_share_button_clicked",
    "memory_all_memory_opened",
    "memory_meetings_opened",
    "memory_recalled",
    "all_memory_filtered",
    "meetings_filtered",
    "all_memory_item_opened",
    "meetings_item_opened",
    "velmora_dot_memory_item_opened",
    "memory_view_changed",
    "ask_velmora_page_opened",
    "memory_page_opened",
    "settings_page_opened",
    "privacy_blocklist_opened",
    "privacy_FAQ_opened",
    "settings_account_opened",
    "settings_calendars_opened",
    "settings_help_and_support_opened",
    "settings_privacy_opened",
    "settings_calendar_added",
    "settings_calendar_checkmark_modified",
    "settings_preference_changed",
    "privacy_blocklist_item_deleted",
    "settings_shortcut_changed",
    "support_book_coaching_clicked",
    "support_updates_checked",
    "settings_calendar_deleted",
    "account_log_out",
    "support_join_community_clicked",
    "support_email_care_clicked",
    "support_help_page_visited",
    "privacy_FAQ_question_expanded",
    "privacy_FAQ_link_clicked",
    "legal_notes_clicked",
    "settings_calendar_trash_can_clicked",
    "ask_velmora_chat_cleared",
    "blocklist_blocked_by_me_opened",
    "blocklist_blocked_categories_opened",
    "support_release_notes_checked",
    "auth_with_magic_link_clicked",
    "auth_with_password_clicked",
    "auth_email_resent",
    "auth_password_reset_clicked",
    "auth_next_button_clicked",
    "auth_back_button_clicked",
    "auth_cross_button_clicked",
    "auth_password_visibility_changed",
    "auth_verification_button_clicked",
    "velmora_closed",
    "velmora_quit",
    "velmora_opened",
    "velmora_dot_summarized",
    "velmora_dot_summarize_copied",
    "velmora_dot_audio_transcription_started",
    "velmora_dot_hid",
    "velmora_dot_card_opened",
    "velmora_dot_highlighter_operation_ran",
    "velmora_dot_highlighter_response_copied",
    "velmora_dot_ws_operation_ran",
    "velmora_dot_ws_response_copied",
    "velmora_dot_ws_response_regenerated",
    "meeting_detail_speaker_assigned",
    "onboarding_completed",
    "permissions_started",
    "permission_velmora_enable_clicked",
    "permission_gave",
    "permission_extension_installed",
    "permission_find_out_more_clicked",
    "permission_book_a_call_clicked",
    "permission_extension_plugin_selected",
    "auth_log_in_clicked",
    "auth_create_account_clicked",
    "auth_verification_link_clicked",
    "learn_velmora_page_opened",
    "learn_velmora_completion_marked",
    "learn_velmora_partial_tasks_completed",
    "learn_velmora_all_tasks_completed",
    "learn_velmora_video_clicked",
    "preference_hidden_application_deleted",
    "velmora_dot_repositioned",
    "velmora_dot_hide_duration_selected",
    "velmora_dot_ws_response_inserted",
    "velmora_dot_memory_clicked",
    "velmora_dot_hide_clicked",
    "velmora_dot_card_expanded",
    "velmora_dot_hide_decision_cancelled",
    "velmora_dot_transcription_name_entered",
    "velmora_dot_transcription_stopped",
    "velmora_dot_transcription_stopped_decision_made",
    "audio_file_manual_uploaded",
    "all_memory_item_blocked",
    "delete_everything_clicked",
    "factory_reset_clicked",
    "meeting_detail_title_edited",
    "velmora_dot_card_next_page_clicked",
    "velmora_dot_back_button_clicked",
    "velmora_dot_card_closed",
    "learn_velmora_task_expanded",
    "velmora_dot_notification_clicked",
    "velmora_dot_notification_appeared",
    "start_a_new_thread_clicked",
    "existing_thread_clicked",
    "threads_select_sources_clicked",
    "threads_source_selected",
    "threads_selected_sources_confirmed",
    "threads_collaborator_invited",
    "threads_invite_accepted",
    "past_threads_button_clicked",
    "rename_thread_clicked",
    "delete_thread_clicked",
    "threads_source_recalled",
    "threads_source_deleted",
    "threads_collaborator_deleted",
    "thread_renamed",
    "thread_deleted",
    "threads_paper_clip_clicked",
    "threads_add_sources_clicked",
    "threads_view_selected_sources",
    "threads_source_hovered",
    "threads_collaborator_clicked",
    "threads_source_selection_back_button_clicked",
    "threads_source_selection_cross_button_clicked",
    "source_selected_button_clicked",
    "thread_cleared",
    "thread_left",
    "leave_thread_clicked",
    "velmora_did_wake",
    "velmora_will_power_off",
    "velmora_will_sleep",
    "velmora_screens_did_sleep",
    "velmora_screens_did_wake",
    "msft_teams_mic_on",
    "msft_teams_mic_off",
};

constexpr std::array<std::string_view, 24> kCategoryRaw = {
    "home_page",
    "stats",
    "privacy",
    "onboarding",
    "velmora_everywhere",
    "meeting_velmora",
    "app",
    "calendar_velmora",
    "ask_velmora",
    "summarizer",
    "all_memory",
    "memory",
    "page_navigation_memory",
    "meeting_detail",
    "general",
    "page_navigation",
    "page_navigation_settings",
    "settings",
    "authentication",
    "permission",
    "learn",
    "velmora_dot",
    "status_bar",
    "threads",
};

constexpr std::array<std::string_view, 28> kMDKeysRaw = {
    "source",
    "source_exist",
    "item_source",
    "count",
    "value",
    "interaction",
    "operation",
    "response_length",
    "refresh",
    "velmora",
    "view",
    "type",
    "is_after_recall",
    "is_suggested",
    "suggested_card",
    "visibility",
    "onStart",
    "shared_to",
    "modality",
    "duration",
    "section",
    "moved_to",
    "app",
    "ws_or_hl",
    "file_type",
    "initial_selection",
    "onboarding_complete",
    "login_status",
};

constexpr std::array<std::string_view, 128> kMDValuesRaw = {
    "click",
    "shortcut",
    "invoked_dot",
    "left",
    "right",
    "false",
    "true",
    "unknown",
    "ws",
    "highlighter",
    "na",
    "summarize",
    "zidozeriv",
    "transcription",
    "save",
    "delete",
    "transcribe",
    "memory",
    "hide",
    "velmora_dot_card",
    "all_memory",
    "meetings",
    "meeting_details",
    "ask_velmora",
    "ai_generate",
    "click_on_icon",
    "velmora_dot",
    "status_bar",
    "client",
    "grid",
    "list",
    "check",
    "uncheck",
    "auto_transcribe",
    "show_in_dock",
    "store_locally",
    "manual",
    "imported",
    "auto_update",
    "on",
    "off",
    "open_velmora_everywhere",
    "open_velmora_TLDR",
    "open_DOR_inspector",
    "start_transcription",
    "data_private",
    "velmora_secure",
    "velmora_capture",
    "download_data",
    "privacy_policy",
    "terms_and_conditions",
    "trust_center",
    "settings",
    "onboarding",
    "landing",
    "reset_password",
    "magic_link",
    "ml_enter_email",
    "pw_enter_email",
    "pw_enter_pw",
    "permission_accessibility",
    "permission_screen_recording",
    "permission_full_disk_access",
    "permission_extension_plugin",
    "permission_microphone",
    "ml_check_inbox",
    "pw_reset_password",
    "during_account_creation",
    "during_login",
    "password",
    "login",
    "create_account",
    "login_reset_pw",
    "login_ml_check_inbox",
    "ac_ml_verification",
    "ac_pw_verification",
    "pw_reset_password_check_inbox",
    "ac_ml_check_inbox",
    "ac_pw_check_inbox",
    "login_ml_enter_email",
    "login_pw_enter_email",
    "login_pw_enter_pw",
    "ac_ml_enter_first_name",
    "ac_ml_enter_last_name",
    "ac_ml_enter_email",
    "ac_pw_enter_first_name",
    "ac_pw_enter_last_name",
    "ac_pw_enter_email",
    "ac_pw_enter_pw",
    "accessibility",
    "screen_recording",
    "full_disk_access",
    "extension",
    "microphone",
    "safari",
    "chrome",
    "create",
    "assign",
    "play_button",
    "text",
    "app",
    "item",
    "calendar_sync",
    "join_community",
    "visit_FAQ",
    "move_dot",
    "hide_dot",
    "open_dot",
    "transcribe_meeting",
    "open_meeting",
    "label_speaker",
    "transcribe_any_audio",
    "ask_velmora_a_question",
    "use_@",
    "use_##",
    "use_highlighter",
    "customize_shortcuts",
    "last_hour",
    "last_day",
    "last_week",
    "expand",
    "collapse",
    "before_confirmation",
    "after_confirmation",
    "platforms",
    "people",
    "organizations",
    "applications",
};

constexpr std::array<Category, 211> kCommandCategory = {
    Category::home_page, // settings_view_opened
    Category::home_page, // settings_view_closed
    Category::home_page, // settings_shortcuts_opened
    Category::home_page, // settings_shortcuts_closed
    Category::home_page, // shortcut_changed_qap
    Category::home_page, // shortcut_changed_ve
    Category::home_page, // shortcut_changed_summarize
    Category::home_page, // settings_blocked_opened
    Category::home_page, // settings_blocked_closed
    Category::home_page, // blocked_count
    Category::home_page, // settings_blocked_manual_add
    Category::home_page, // settings_blocked_manual_remove
    Category::home_page, // settings_show_dock_icon
    Category::home_page, // settings_preferences_opened
    Category::home_page, // settings_preferences_closed
    Category::home_page, // settings_synced_opened
    Category::home_page, // settings_synced_closed
    Category::home_page, // settings_synced_add
    Category::home_page, // settings_synced_removed
    Category::home_page, // past_meetings_opened
    Category::home_page, // past_meetings_sort_option_changed
    Category::home_page, // past_meetings_closed
    Category::home_page, // past_meetings_refreshed
    Category::velmora_everywhere, // velmora_dot_appeared
    Category::summarizer, // summarizer_response_copied
    Category::summarizer, // summarizer_response_shared
    Category::velmora_everywhere, // velmora_dot_hovered
    Category::meeting_velmora, // meeting_velmora_auto_transcribe
    Category::meeting_velmora, // meeting_velmora_left_meeting
    Category::meeting_velmora, // meeting_detail_audio_downloaded
    Category::stats, // stats
    Category::privacy, // resumed
    Category::status_bar, // paused
    Category::calendar_velmora, // calendar_velmora_dot_card_shown
    Category::home_page, // meeting_details_opened
    Category::home_page, // meeting_details_loaded
    Category::home_page, // meeting_details_closed
    Category::home_page, // meeting_detail_summary_copied
    Category::home_page, // meeting_detail_transcript_copied
    Category::home_page, // meeting_details_copied_notes
    Category::home_page, // meeting_details_shared_summary
    Category::home_page, // meeting_details_shared_transcript
    Category::home_page, // meeting_details_shared_notes
    Category::home_page, // meeting_details_expanded_summary
    Category::home_page, // meeting_details_collapsed_summary
    Category::home_page, // recall_view_recalled_term
    Category::home_page, // recall_view_clicked_item
    Category::home_page, // help_view_opened
    Category::home_page, // help_view_closed
    Category::home_page, // help_view_questions_clicked
    Category::home_page, // help_view_join_community_clicked
    Category::onboarding, // ssob_create_my_account_clicked
    Category::onboarding, // ssob_back_button_clicked
    Category::onboarding, // ssob_thank_you_page_opened
    Category::onboarding, // ssob_login_clicked
    Category::onboarding, // ssob_password_login_reset_password
    Category::onboarding, // login
    Category::onboarding, // create_account
    Category::onboarding, // ssob_account_creation_verification_email_send_again
    Category::onboarding, // add_to_chrome_clicked
    Category::onboarding, // add_to_safari_clicked
    Category::onboarding, // terms_preferences_clicked
    Category::onboarding, // privacy_policy_clicked
    Category::app, // velmora_status_bar_icon_clicked
    Category::ask_velmora, // ask_velmora_question_entered
    Category::home_page, // item_referenced
    Category::ask_velmora, // ask_velmora_answer_copied
    Category::ask_velmora, // ask_velmora_answer_regenerated
    Category::ask_velmora, // ask_velmora_source_opened
    Category::ask_velmora, // ask_velmora_about_this_clicked
    Category::meeting_detail, // meeting_detail_audio_speed_changed
    Category::meeting_detail, // meeting_detail_transcript_searched
    Category::meeting_detail, // meeting_detail_audio_download_clicked
    Category::meeting_detail, // meeting_detail_audio_first_played
    Category::meeting_detail, // meeting_detail_deleted
    Category::meeting_detail, // meeting_detail_trash_can_clicked
    Category::meeting_detail, // meeting_detail_copied
    Category::meeting_detail, // meeting_detail_shared
    Category::meeting_detail, // meeting_detail_share_button_clicked
    Category::page_navigation_memory, // memory_all_memory_opened
    Category::page_navigation_memory, // memory_meetings_opened
    Category::all_memory, // memory_recalled
    Category::all_memory, // all_memory_filtered
    Category::all_memory, // meetings_filtered
    Category::memory, // all_memory_item_opened
    Category::memory, // meetings_item_opened
    Category::memory, // velmora_dot_memory_item_opened
    Category::memory, // memory_view_changed
    Category::page_navigation, // ask_velmora_page_opened
    Category::page_navigation, // memory_page_opened
    Category::page_navigation, // settings_page_opened
    Category::page_navigation_settings, // privacy_blocklist_opened
    Category::page_navigation_settings, // privacy_FAQ_opened
    Category::page_navigation_settings, // settings_account_opened
    Category::page_navigation_settings, // settings_calendars_opened
    Category::page_navigation_settings, // settings_help_and_support_opened
    Category::page_navigation_settings, // settings_privacy_opened
    Category::settings, // settings_calendar_added
    Category::settings, // settings_calendar_checkmark_modified
    Category::settings, // settings_preference_changed
    Category::settings, // privacy_blocklist_item_deleted
    Category::settings, // settings_shortcut_changed
    Category::settings, // support_book_coaching_clicked
    Category::settings, // support_updates_checked
    Category::settings, // settings_calendar_deleted
    Category::settings, // account_log_out
    Category::settings, // support_join_community_clicked
    Category::settings, // support_email_care_clicked
    Category::settings, // support_help_page_visited
    Category::settings, // privacy_FAQ_question_expanded
    Category::settings, // privacy_FAQ_link_clicked
    Category::settings, // legal_notes_clicked
    Category::settings, // settings_calendar_trash_can_clicked
    Category::ask_velmora, // ask_velmora_chat_cleared
    Category::page_navigation_settings, // blocklist_blocked_by_me_opened
    Category::page_navigation_settings, // blocklist_blocked_categories_opened
    Category::settings, // support_release_notes_checked
    Category::authentication, // auth_with_magic_link_clicked
    Category::authentication, // auth_with_password_clicked
    Category::authentication, // auth_email_resent
    Category::authentication, // auth_password_reset_clicked
    Category::authentication, // auth_next_button_clicked
    Category::authentication, // auth_back_button_clicked
    Category::authentication, // auth_cross_button_clicked
    Category::authentication, // auth_password_visibility_changed
    Category::authentication, // auth_verification_button_clicked
    Category::general, // velmora_closed
    Category::general, // velmora_quit
    Category::general, // velmora_opened
    Category::velmora_everywhere, // velmora_dot_summarized
    Category::velmora_everywhere, // velmora_dot_summarize_copied
    Category::velmora_everywhere, // velmora_dot_audio_transcription_started
    Category::velmora_everywhere, // velmora_dot_hid
    Category::velmora_everywhere, // velmora_dot_card_opened
    Category::velmora_everywhere, // velmora_dot_highlighter_operation_ran
    Category::velmora_everywhere, // velmora_dot_highlighter_response_copied
    Category::velmora_everywhere, // velmora_dot_ws_operation_ran
    Category::velmora_everywhere, // velmora_dot_ws_response_copied
    Category::velmora_everywhere, // velmora_dot_ws_response_regenerated
    Category::meeting_velmora, // meeting_detail_speaker_assigned
    Category::onboarding, // onboarding_completed
    Category::permission, // permissions_started
    Category::permission, // permission_velmora_enable_clicked
    Category::permission, // permission_gave
    Category::permission, // permission_extension_installed
    Category::permission, // permission_find_out_more_clicked
    Category::permission, // permission_book_a_call_clicked
    Category::permission, // permission_extension_plugin_selected
    Category::onboarding, // auth_log_in_clicked
    Category::onboarding, // auth_create_account_clicked
    Category::onboarding, // auth_verification_link_clicked
    Category::learn, // learn_velmora_page_opened
    Category::learn, // learn_velmora_completion_marked
    Category::learn, // learn_velmora_partial_tasks_completed
    Category::learn, // learn_velmora_all_tasks_completed
    Category::learn, // learn_velmora_video_clicked
    Category::settings, // preference_hidden_application_deleted
    Category::velmora_dot, // velmora_dot_repositioned
    Category::velmora_dot, // velmora_dot_hide_duration_selected
    Category::velmora_dot, // velmora_dot_ws_response_inserted
    Category::velmora_dot, // velmora_dot_memory_clicked
    Category::velmora_dot, // velmora_dot_hide_clicked
    Category::velmora_dot, // velmora_dot_card_expanded
    Category::velmora_dot, // velmora_dot_hide_decision_cancelled
    Category::velmora_dot, // velmora_dot_transcription_name_entered
    Category::velmora_dot, // velmora_dot_transcription_stopped
    Category::velmora_dot, // velmora_dot_transcription_stopped_decision_made
    Category::status_bar, // audio_file_manual_uploaded
    Category::all_memory, // all_memory_item_blocked
    Category::status_bar, // delete_everything_clicked
    Category::status_bar, // factory_reset_clicked
    Category::meeting_detail, // meeting_detail_title_edited
    Category::velmora_dot, // velmora_dot_card_next_page_clicked
    Category::velmora_dot, // velmora_dot_back_button_clicked
    Category::velmora_dot, // velmora_dot_card_closed
    Category::learn, // learn_velmora_task_expanded
    Category::velmora_dot, // velmora_dot_notification_clicked
    Category::velmora_dot, // velmora_dot_notification_appeared
    Category::threads, // start_a_new_thread_clicked
    Category::threads, // existing_thread_clicked
    Category::threads, // threads_select_sources_clicked
    Category::threads, // threads_source_selected
    Category::threads, // threads_selected_sources_confirmed
    Category::threads, // threads_collaborator_invited
    Category::threads, // threads_invite_accepted
    Category::threads, // past_threads_button_clicked
    Category::threads, // rename_thread_clicked
    Category::threads, // delete_thread_clicked
    Category::threads, // threads_source_recalled
    Category::threads, // threads_source_deleted
    Category::threads, // threads_collaborator_deleted
    Category::threads, // thread_renamed
    Category::threads, // thread_deleted
    Category::threads, // threads_paper_clip_clicked
    Category::threads, // threads_add_sources_clicked
    Category::threads, // threads_view_selected_sources
    Category::threads, // threads_source_hovered
    Category::threads, // threads_collaborator_clicked
    Category::threads, // threads_source_selection_back_button_clicked
    Category::threads, // threads_source_selection_cross_button_clicked
    Category::threads, // source_selected_button_clicked
    Category::threads, // thread_cleared
    Category::threads, // thread_left
    Category::threads, // leave_thread_clicked
    Category::general, // velmora_did_wake
    Category::general, // velmora_will_power_off
    Category::general, // velmora_will_sleep
    Category::general, // velmora_screens_did_sleep
    Category::general, // velmora_screens_did_wake
    Category::app, // msft_teams_mic_on
    Category::app, // msft_teams_mic_off
};

static_assert(static_cast<std::size_t>(Command::msft_teams_mic_off) + 1 == commandCount);
static_assert(static_cast<std::size_t>(Category::threads) + 1 == categoryCount);
static_assert(static_cast<std::size_t>(MDKeys::login_status) + 1 == mdKeysCount);
static_assert(static_cast<std::size_t>(MDValues::applications) + 1 == mdValuesCount);

template <class E, std::size_t N> struct Table {
    const std::array<std::string_view, N>& raw;

    std::string_view text(E value) const { return raw[static_cast<std::size_t>(value)]; }

    std::optional<E> find(std::string_view text) const {
        // Built once; raw values are unique within each enumeration.
        static const auto index = [this] {
            std::unordered_map<std::string_view, E> m;
            m.reserve(N);
            for (std::size_t i = 0; i < N; ++i) m.emplace(raw[i], static_cast<E>(i));
            return m;
        }();
        auto it = index.find(text);
        if (it == index.end()) return std::nullopt;
        return it->second;
    }

    std::span<const E> cases() const {
        static const auto all = [] {
            std::array<E, N> a{};
            for (std::size_t i = 0; i < N; ++i) a[i] = static_cast<E>(i);
            return a;
        }();
        return all;
    }
};

constexpr Table<Command, commandCount> kCommands{kCommandRaw};
constexpr Table<Category, categoryCount> kCategories{kCategoryRaw};
constexpr Table<MDKeys, mdKeysCount> kMDKeys{kMDKeysRaw};
constexpr Table<MDValues, mdValuesCount> kMDValues{kMDValuesRaw};

} // namespace

std::string_view rawValue(Command value) { return kCommands.text(value); }
std::string_view rawValue(Category value) { return kCategories.text(value); }
std::string_view rawValue(MDKeys value) { return kMDKeys.text(value); }
std::string_view rawValue(MDValues value) { return kMDValues.text(value); }

template <> std::optional<Command> fromRaw<Command>(std::string_view raw) { return kCommands.find(raw); }
template <> std::optional<Category> fromRaw<Category>(std::string_view raw) { return kCategories.find(raw); }
template <> std::optional<MDKeys> fromRaw<MDKeys>(std::string_view raw) { return kMDKeys.find(raw); }
template <> std::optional<MDValues> fromRaw<MDValues>(std::string_view raw) { return kMDValues.find(raw); }

template <> std::span<const Command> allCases<Command>() { return kCommands.cases(); }
template <> std::span<const Category> allCases<Category>() { return kCategories.cases(); }
template <> std::span<const MDKeys> allCases<MDKeys>() { return kMDKeys.cases(); }
template <> std::span<const MDValues> allCases<MDValues>() { return kMDValues.cases(); }

Category category(Command command) { return kCommandCategory[static_cast<std::size_t>(command)]; }

} // namespace velmora::telemetry
