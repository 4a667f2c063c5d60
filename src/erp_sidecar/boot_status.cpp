/*
 * Builds every erp-boot status the starter sends and turns a status into the event's JSON text.
 * Each named constructor fixes its fields through make; only the skipped, timeout and server-ended
 * statuses carry an error text. to_json writes the keys in a fixed order, and to_json_text dumps
 * that object compactly.
 */
#include "erp_sidecar/boot_status.hpp"

#include <string>
#include <utility>

namespace calvex::erp_sidecar {
namespace {

// German texts shown to the user; the dashes are U+2014, the ellipsis U+2026.
constexpr const char* starting_text = "Lokales ERP wird gestartet…";

// The URL view is copied into the status so the status owns its text; error defaults to absent,
// which serialize_error_field writes as JSON null.
ErpBootStatus make(bool ready, std::string_view url, bool managed_by_app, std::string message,
                   std::optional<std::string> error = std::nullopt) {
    return ErpBootStatus{ready, std::string(url), managed_by_app, std::move(message), std::move(error)};
}

}  // namespace

ErpBootStatus thin_client_status() { return make(true, "", false, "Thin client bereit — Instanz verbinden."); }

ErpBootStatus starting_status() { return make(false, LOCAL_ERP_URL, false, starting_text); }

ErpBootStatus already_active_status() { return make(true, LOCAL_ERP_URL, false, "Lokales ERP bereits aktiv."); }

ErpBootStatus no_root_status() {
    return make(true, "", false, "Kein lokales ERP — Instanz manuell verbinden.");
}

ErpBootStatus start_skipped_status(std::string error) {
    return make(true, "", false, "Lokaler ERP-Start übersprungen.", std::move(error));
}

ErpBootStatus ready_status() { return make(true, LOCAL_ERP_URL, true, "Lokales ERP bereit."); }

ErpBootStatus timeout_status() {
    // A fixed text, deliberately not built from LOCAL_ERP_URL.
    return make(true, "", true, "Lokales ERP Timeout — Instanz manuell verbinden.",
                "Der ERP-Server antwortet nicht auf http://127.0.0.1:3000.");
}

ErpBootStatus server_ended_status(std::uint32_t exit_code) {
    // The timeout status always has an error set, so the dereference below is on a present value.
    // For exit code 1, the text "Der ERP-Server wurde mit Exit-Code 1 beendet." is appended after
    // the timeout error.
    ErpBootStatus status = timeout_status();
    *status.error += " Der ERP-Server wurde mit Exit-Code " + std::to_string(exit_code) + " beendet.";
    return status;
}

ErpBootStatus reachable_status(bool managed_by_app) {
    return make(true, LOCAL_ERP_URL, managed_by_app, "Lokales ERP erreichbar.");
}

// Used when the port is closed but the boot thread has marked the server started: ready stays
// true, there is no URL yet, and the status counts as managed by the app.
ErpBootStatus still_starting_status() { return make(true, "", true, starting_text); }

ErpBootStatus not_started_status() { return make(true, "", false, "Thin client — Instanz verbinden."); }

void serialize_error_field(nlohmann::ordered_json& json, const std::optional<std::string>& error) {
    if (error) {
        json["error"] = *error;
    } else {
        json["error"] = nullptr;
    }
}

void to_json(nlohmann::ordered_json& json, const ErpBootStatus& status) {
    // Resets json to an empty object first, dropping any earlier content, so that ordered_json
    // keeps the insertion order of the five keys below.
    json = nlohmann::ordered_json::object();
    json["ready"] = status.ready;
    json["instanceUrl"] = status.instance_url;
    json["managedByApp"] = status.managed_by_app;
    json["message"] = status.message;
    serialize_error_field(json, status.error);
}

std::string to_json_text(const ErpBootStatus& status) {
    // Conversion goes through the to_json above via argument-dependent lookup. In the dump, false
    // keeps non-ASCII as raw UTF-8, and replace writes invalid UTF-8 as U+FFFD instead of
    // throwing.
    const nlohmann::ordered_json json = status;
    // Texts can carry OS messages and paths; never let a stray byte stop the event.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace calvex::erp_sidecar
