#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace calvex::erp_sidecar {

// Address of the local ERP server.
inline constexpr std::string_view ERP_HOST = "127.0.0.1";
inline constexpr std::uint16_t ERP_PORT = 3000;
inline constexpr std::string_view LOCAL_ERP_URL = "http://127.0.0.1:3000";

// Payload of the erp-boot event and answer of get_erp_boot_status.
struct ErpBootStatus {
    bool ready = true;
    std::string instance_url;  // LOCAL_ERP_URL or empty, never absent
    bool managed_by_app = false;
    std::string message;
    std::optional<std::string> error;

    bool operator==(const ErpBootStatus&) const = default;
};

// The complete catalogue: the starter produces no other status.
ErpBootStatus thin_client_status();
ErpBootStatus starting_status();  // the only one with ready false
ErpBootStatus already_active_status();
ErpBootStatus no_root_status();
ErpBootStatus start_skipped_status(std::string error);
ErpBootStatus ready_status();
ErpBootStatus timeout_status();
// The time-out status for a server that ended before its port opened, its exit code added.
ErpBootStatus server_ended_status(std::uint32_t exit_code);
ErpBootStatus reachable_status(bool managed_by_app);
ErpBootStatus still_starting_status();
ErpBootStatus not_started_status();

// Keys ready, instanceUrl, managedByApp, message, error, in this order; error null when absent.
void to_json(nlohmann::ordered_json& json, const ErpBootStatus& status);
void serialize_error_field(nlohmann::ordered_json& json, const std::optional<std::string>& error);

// Compact JSON text, non-ASCII written as UTF-8.
std::string to_json_text(const ErpBootStatus& status);

}  // namespace calvex::erp_sidecar
