#pragma once
// The fixed vocabulary of usage events. Only the raw texts leave the process
// (analytics event names and the backend's "command" field), so they must not
// change; the declaration order is part of the contract too.
//
// `Telemetry` re-exports these types as Telemetry::Command and so on.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velmora::telemetry {

// What happened; the raw value is the event name.
enum class Command : std::uint16_t {
    settings_view_opened, // 0
    settings_view_closed, // 1
    settings_shortcuts_opened, // 2
    settings_shortcuts_closed, // 3
    shortcut_changed_qap, // 4
    shortcut_changed_ve, // 5
    shortcut_changed_summarize, // 6
    settings_blocked_opened, // 7
    settings_blocked_closed, // 8
    blocked_count, // 9
    settings_blocked_manual_add, // 10
    settings_blocked_manual_remove, // 11
    settings_show_dock_icon, // 12
    settings_preferences_opened, // 13
    settings_preferences_closed, // 14
    settings_synced_opened, // 15
    settings_synced_closed, // 16
    settings_synced_add, // 17
    settings_synced_removed, // 18
    past_meetings_opened, // 19
    past_meetings_sort_option_changed, // 20
    past_meetings_closed, // 21
    past_meetings_refreshed, // 22
    velmora_dot_appeared, // 23
    summarizer_response_copied, // 24
    summarizer_response_shared, // 25
    velmora_dot_hovered, // 26
    meeting_velmora_auto_transcribe, // 27
    meeting_velmora_left_meeting, // 28
    meeting_detail_audio_downloaded, // 29
    stats, // 30
    resumed, // 31
    paused, // 32
    calendar_velmora_dot_card_shown, // 33
    meeting_details_opened, // 34
    meeting_details_loaded, // 35
    meeting_details_closed, // 36
    meeting_detail_summary_copied, // 37
    meeting_detail_transcript_copied, // 38
    meeting_details_copied_notes, // 39
    meeting_details_shared_summary, // 40
    meeting_details_shared_transcript, // 41
    meeting_details_shared_notes, // 42
    meeting_details_expanded_summary, // 43
    meeting_details_collapsed_summary, // 44
    recall_view_recalled_term, // 45
    recall_view_clicked_item, // 46
    help_view_opened, // 47
    help_view_closed, // 48
    help_view_questions_clicked, // 49
    help_view_join_community_clicked, // 50
    ssob_create_my_account_clicked, // 51
    ssob_back_button_clicked, // 52
    ssob_thank_you_page_opened, // 53
    ssob_login_clicked, // 54
    ssob_password_login_reset_password, // 55
    login, // 56
    create_account, // 57
    ssob_account_creation_verification_email_send_again, // 58
    add_to_chrome_clicked, // 59
    add_to_safari_clicked, // 60
    terms_preferences_clicked, // 61
    privacy_policy_clicked, // 62
    velmora_status_bar_icon_clicked, // 63
    ask_velmora_question_entered, // 64
    item_referenced, // 65
    ask_velmora_answer_copied, // 66
    ask_velmora_answer_regenerated, // 67
    ask_velmora_source_opened, // 68
    ask_velmora_about_this_clicked, // 69
    meeting_detail_audio_speed_changed, // 70
    meeting_detail_transcript_searched, // 71
    meeting_detail_audio_download_clicked, // 72
    meeting_detail_audio_first_played, // 73
    meeting_detail_deleted, // 74
    meeting_detail_trash_can_clicked, // 75
    meeting_detail_copied, // 76
    meeting_detail_shared, // 77
    meeting_detail_share_button_clicked, // 78
    memory_all_memory_opened, // 79
    memory_meetings_opened, // 80
    memory_recalled, // 81
    all_memory_filtered, // 82
    meetings_filtered, // 83
    all_memory_item_opened, // 84
    meetings_item_opened, // 85
    velmora_dot_memory_item_opened, // 86
    memory_view_changed, // 87
    ask_velmora_page_opened, // 88
    memory_page_opened, // 89
    settings_page_opened, // 90
    privacy_blocklist_opened, // 91
    privacy_FAQ_opened, // 92
    settings_account_opened, // 93
    settings_calendars_opened, // 94
    settings_help_and_support_opened, // 95
    settings_privacy_opened, // 96
    settings_calendar_added, // 97
    settings_calendar_checkmark_modified, // 98
    settings_preference_changed, // 99
    privacy_blocklist_item_deleted, // 100
    settings_shortcut_changed, // 101
    support_book_coaching_clicked, // 102
    support_updates_checked, // 103
    settings_calendar_deleted, // 104
    account_log_out, // 105
    support_join_community_clicked, // 106
    support_email_care_clicked, // 107
    support_help_page_visited, // 108
    privacy_FAQ_question_expanded, // 109
    privacy_FAQ_link_clicked, // 110
    legal_notes_clicked, // 111
    settings_calendar_trash_can_clicked, // 112
    ask_velmora_chat_cleared, // 113
    blocklist_blocked_by_me_opened, // 114
    blocklist_blocked_categories_opened, // 115
    support_release_notes_checked, // 116
    auth_with_magic_link_clicked, // 117
    auth_with_password_clicked, // 118
    auth_email_resent, // 119
    auth_password_reset_clicked, // 120
    auth_next_button_clicked, // 121
    auth_back_button_clicked, // 122
    auth_cross_button_clicked, // 123
    auth_password_visibility_changed, // 124
    auth_verification_button_clicked, // 125
    velmora_closed, // 126
    velmora_quit, // 127
    velmora_opened, // 128
    velmora_dot_summarized, // 129
    velmora_dot_summarize_copied, // 130
    velmora_dot_audio_transcription_started, // 131
    velmora_dot_hid, // 132
    velmora_dot_card_opened, // 133
    velmora_dot_highlighter_operation_ran, // 134
    velmora_dot_highlighter_response_copied, // 135
    velmora_dot_ws_operation_ran, // 136
    velmora_dot_ws_response_copied, // 137
    velmora_dot_ws_response_regenerated, // 138
    meeting_detail_speaker_assigned, // 139
    onboarding_completed, // 140
    permissions_started, // 141
    permission_velmora_enable_clicked, // 142
    permission_gave, // 143
    permission_extension_installed, // 144
    permission_find_out_more_clicked, // 145
    permission_book_a_call_clicked, // 146
    permission_extension_plugin_selected, // 147
    auth_log_in_clicked, // 148
    auth_create_account_clicked, // 149
    auth_verification_link_clicked, // 150
    learn_velmora_page_opened, // 151
    learn_velmora_completion_marked, // 152
    learn_velmora_partial_tasks_completed, // 153
    learn_velmora_all_tasks_completed, // 154
    learn_velmora_video_clicked, // 155
    preference_hidden_application_deleted, // 156
    velmora_dot_repositioned, // 157
    velmora_dot_hide_duration_selected, // 158
    velmora_dot_ws_response_inserted, // 159
    velmora_dot_memory_clicked, // 160
    velmora_dot_hide_clicked, // 161
    velmora_dot_card_expanded, // 162
    velmora_dot_hide_decision_cancelled, // 163
    velmora_dot_transcription_name_entered, // 164
    velmora_dot_transcription_stopped, // 165
    velmora_dot_transcription_stopped_decision_made, // 166
    audio_file_manual_uploaded, // 167
    all_memory_item_blocked, // 168
    delete_everything_clicked, // 169
    factory_reset_clicked, // 170
    meeting_detail_title_edited, // 171
    velmora_dot_card_next_page_clicked, // 172
    velmora_dot_back_button_clicked, // 173
    velmora_dot_card_closed, // 174
    learn_velmora_task_expanded, // 175
    velmora_dot_notification_clicked, // 176
    velmora_dot_notification_appeared, // 177
    start_a_new_thread_clicked, // 178
    existing_thread_clicked, // 179
    threads_select_sources_clicked, // 180
    threads_source_selected, // 181
    threads_selected_sources_confirmed, // 182
    threads_collaborator_invited, // 183
    threads_invite_accepted, // 184
    past_threads_button_clicked, // 185
    rename_thread_clicked, // 186
    delete_thread_clicked, // 187
    threads_source_recalled, // 188
    threads_source_deleted, // 189
    threads_collaborator_deleted, // 190
    thread_renamed, // 191
    thread_deleted, // 192
    threads_paper_clip_clicked, // 193
    threads_add_sources_clicked, // 194
    threads_view_selected_sources, // 195
    threads_source_hovered, // 196
    threads_collaborator_clicked, // 197
    threads_source_selection_back_button_clicked, // 198
    threads_source_selection_cross_button_clicked, // 199
    source_selected_button_clicked, // 200
    thread_cleared, // 201
    thread_left, // 202
    leave_thread_clicked, // 203
    velmora_did_wake, // 204
    velmora_will_power_off, // 205
    velmora_will_sleep, // 206
    velmora_screens_did_sleep, // 207
    velmora_screens_did_wake, // 208
    msft_teams_mic_on, // 209
    msft_teams_mic_off, // 210
};

// The product area of a command.
enum class Category : std::uint16_t {
    home_page, // 0
    stats, // 1
    privacy, // 2
    onboarding, // 3
    velmora_everywhere, // 4
    meeting_velmora, // 5
    app, // 6
    calendar_velmora, // 7
    ask_velmora, // 8
    summarizer, // 9
    all_memory, // 10
    memory, // 11
    page_navigation_memory, // 12
    meeting_detail, // 13
    general, // 14
    page_navigation, // 15
    page_navigation_settings, // 16
    settings, // 17
    authentication, // 18
    permission, // 19
    learn, // 20
    velmora_dot, // 21
    status_bar, // 22
    threads, // 23
};

// Keys of an event's metadata.
enum class MDKeys : std::uint16_t {
    source, // 0
    source_exist, // 1
    item_source, // 2
    count, // 3
    value, // 4
    interaction, // 5
    operation, // 6
    response_length, // 7
    refresh, // 8
    velmora, // 9
    view, // 10
    type, // 11
    is_after_recall, // 12
    is_suggested, // 13
    suggested_card, // 14
    visibility, // 15
    onStart, // 16
    shared_to, // 17
    modality, // 18
    duration, // 19
    section, // 20
    moved_to, // 21
    app, // 22
    ws_or_hl, // 23
    file_type, // 24
    initial_selection, // 25
    onboarding_complete, // 26
    login_status, // 27
};

// Enumerated metadata values. Keywords carry a trailing "_".
enum class MDValues : std::uint16_t {
    click, // 0
    shortcut, // 1
    invoked_dot, // 2
    left, // 3
    right, // 4
    false_, // 5
    true_, // 6
    unknown, // 7
    ws, // 8
    highlighter, // 9
    na, // 10
    summarize, // 11
    zidozeriv, // 12
    transcription, // 13
    save, // 14
    delete_, // 15
    transcribe, // 16
    memory, // 17
    hide, // 18
    velmora_dot_card, // 19
    all_memory, // 20
    meetings, // 21
    meeting_details, // 22
    ask_velmora, // 23
    ai_generate, // 24
    click_on_icon, // 25
    velmora_dot, // 26
    status_bar, // 27
    client, // 28
    grid, // 29
    list, // 30
    check, // 31
    uncheck, // 32
    auto_transcribe, // 33
    show_in_dock, // 34
    store_locally, // 35
    manual, // 36
    imported, // 37
    auto_update, // 38
    on, // 39
    off, // 40
    open_velmora_everywhere, // 41
    open_velmora_TLDR, // 42
    open_DOR_inspector, // 43
    start_transcription, // 44
    data_private, // 45
    velmora_secure, // 46
    velmora_capture, // 47
    download_data, // 48
    privacy_policy, // 49
    terms_and_conditions, // 50
    trust_center, // 51
    settings, // 52
    onboarding, // 53
    landing, // 54
    reset_password, // 55
    magic_link, // 56
    ml_enter_email, // 57
    pw_enter_email, // 58
    pw_enter_pw, // 59
    permission_accessibility, // 60
    permission_screen_recording, // 61
    permission_full_disk_access, // 62
    permission_extension_plugin, // 63
    permission_microphone, // 64
    ml_check_inbox, // 65
    pw_reset_password, // 66
    during_account_creation, // 67
    during_login, // 68
    password, // 69
    login, // 70
    create_account, // 71
    login_reset_pw, // 72
    login_ml_check_inbox, // 73
    ac_ml_verification, // 74
    ac_pw_verification, // 75
    pw_reset_password_check_inbox, // 76
    ac_ml_check_inbox, // 77
    ac_pw_check_inbox, // 78
    login_ml_enter_email, // 79
    login_pw_enter_email, // 80
    login_pw_enter_pw, // 81
    ac_ml_enter_first_name, // 82
    ac_ml_enter_last_name, // 83
    ac_ml_enter_email, // 84
    ac_pw_enter_first_name, // 85
    ac_pw_enter_last_name, // 86
    ac_pw_enter_email, // 87
    ac_pw_enter_pw, // 88
    accessibility, // 89
    screen_recording, // 90
    full_disk_access, // 91
    extension, // 92
    microphone, // 93
    safari, // 94
    chrome, // 95
    create, // 96
    assign, // 97
    play_button, // 98
    text, // 99
    app, // 100
    item, // 101
    calendar_sync, // 102
    join_community, // 103
    visit_FAQ, // 104
    move_dot, // 105
    hide_dot, // 106
    open_dot, // 107
    transcribe_meeting, // 108
    open_meeting, // 109
    label_speaker, // 110
    transcribe_any_audio, // 111
    ask_velmora_a_question, // 112
    use_at_sign, // 113
    use_hash_hash, // 114
    use_highlighter, // 115
    customize_shortcuts, // 116
    last_hour, // 117
    last_day, // 118
    last_week, // 119
    expand, // 120
    collapse, // 121
    before_confirmation, // 122
    after_confirmation, // 123
    platforms, // 124
    people, // 125
    organizations, // 126
    applications, // 127
};

inline constexpr std::size_t commandCount = 211;
inline constexpr std::size_t categoryCount = 24;
inline constexpr std::size_t mdKeysCount = 28;
inline constexpr std::size_t mdValuesCount = 128;

// The text sent for a case.
std::string_view rawValue(Command value);
std::string_view rawValue(Category value);
std::string_view rawValue(MDKeys value);
std::string_view rawValue(MDValues value);

// The case whose raw value equals `raw` exactly (case-sensitive), if any.
template <class E> std::optional<E> fromRaw(std::string_view raw);
template <> std::optional<Command> fromRaw<Command>(std::string_view raw);
template <> std::optional<Category> fromRaw<Category>(std::string_view raw);
template <> std::optional<MDKeys> fromRaw<MDKeys>(std::string_view raw);
template <> std::optional<MDValues> fromRaw<MDValues>(std::string_view raw);

// Every case in declaration order.
template <class E> std::span<const E> allCases();
template <> std::span<const Command> allCases<Command>();
template <> std::span<const Category> allCases<Category>();
template <> std::span<const MDKeys> allCases<MDKeys>();
template <> std::span<const MDValues> allCases<MDValues>();

// The product area a command belongs to; every command has exactly one.
Category category(Command command);

} // namespace velmora::telemetry
