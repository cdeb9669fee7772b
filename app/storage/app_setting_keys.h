#pragma once

#include <string_view>

// The keys of app_settings that the local store itself defines. Other rooms keep their own keys
// there through the generic access (booth_id, booth_name, last_synced_uid, ...).
namespace mivo::storage::setting_keys {

inline constexpr std::string_view adminPinEnabled = "admin_pin_enabled";
inline constexpr std::string_view adminPinHash = "admin_pin_hash";
inline constexpr std::string_view technicalPauseActive = "technical_pause_active";
inline constexpr std::string_view unattendedModeEnabled = "unattended_mode_enabled";
inline constexpr std::string_view activeUnattendedEventId = "active_unattended_event_id";
inline constexpr std::string_view boothLanguage = "booth_language";
inline constexpr std::string_view appLanguage = "app_language";
inline constexpr std::string_view firstRunTutorialOffered = "first_run_tutorial_offered";
inline constexpr std::string_view qrPaymentJson = "qr_payment_json";
inline constexpr std::string_view promptDefaultReferenceUrl = "prompt_default_reference_url";
inline constexpr std::string_view promptDefaultReferenceObjectPath =
    "prompt_default_reference_object_path";
inline constexpr std::string_view promptDefaultReferenceHash = "prompt_default_reference_hash";
inline constexpr std::string_view promptDefaultReferenceUpdatedAt =
    "prompt_default_reference_updated_at";
inline constexpr std::string_view promptDefaultReferenceDirty = "prompt_default_reference_dirty";
inline constexpr std::string_view promptDefaultReferenceRemoteUpdatedAt =
    "prompt_default_reference_remote_updated_at";
// The revision of the AI style library the cloud sync last saw.
inline constexpr std::string_view promptLibraryRevision = "prompt_library_revision";
// The booth-wide guest-screen design of older versions; read once by the migrations.
inline constexpr std::string_view screenDesignJson = "screen_design_json";

} // namespace mivo::storage::setting_keys
