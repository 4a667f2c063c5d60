/*
 * Pins the statuses the ERP sidecar reports at boot: the exact JSON text of each one, the rule
 * tying ready to managedByApp, how to_json_text escapes and repairs error text, the order of the
 * object's keys, and how the local address is built from host and port. Statuses are built only
 * through their functions and compared with literal text, so any change to a message, a field or
 * the field order fails here.
 */
#include "erp_sidecar/boot_status.hpp"

#include <gtest/gtest.h>

#include <string>

namespace calvex::erp_sidecar {
namespace {

// One row of the catalogue: the label printed when its comparison fails, the status under test and
// the whole JSON text expected for it.
struct CatalogueCase {
    const char* name;
    ErpBootStatus status;
    std::string json;  // em dash E2 80 94, ellipsis E2 80 A6 spelt as bytes: they must be UTF-8
};

// Each literal is split around its multi-byte characters, so the raw strings stay ASCII and the
// bytes between them are checked exactly; the key order, null for an absent error and the empty
// instanceUrl of the statuses with no known server are all part of the compared text.
TEST(BootStatusCatalogue, EveryStatusHasItsExactJsonText) {
    const CatalogueCase cases[] = {
        {"thin-client", thin_client_status(),
         R"({"ready":true,"instanceUrl":"","managedByApp":false,"message":"Thin client bereit )"
         "\xE2\x80\x94"
         R"( Instanz verbinden.","error":null})"},
        {"starting", starting_status(),
         R"({"ready":false,"instanceUrl":"http://127.0.0.1:3000","managedByApp":false,"message":"Lokales ERP wird gestartet)"
         "\xE2\x80\xA6"
         R"(","error":null})"},
        {"already-active", already_active_status(),
         R"({"ready":true,"instanceUrl":"http://127.0.0.1:3000","managedByApp":false,"message":"Lokales ERP bereits aktiv.","error":null})"},
        {"no-root", no_root_status(),
         R"({"ready":true,"instanceUrl":"","managedByApp":false,"message":"Kein lokales ERP )"
         "\xE2\x80\x94"
         R"( Instanz manuell verbinden.","error":null})"},
        {"start-skipped", start_skipped_status("kaputt"),
         R"({"ready":true,"instanceUrl":"","managedByApp":false,"message":"Lokaler ERP-Start )"
         "\xC3\xBC"
         R"(bersprungen.","error":"kaputt"})"},
        {"ready", ready_status(),
         R"({"ready":true,"instanceUrl":"http://127.0.0.1:3000","managedByApp":true,"message":"Lokales ERP bereit.","error":null})"},
        {"time-out", timeout_status(),
         R"({"ready":true,"instanceUrl":"","managedByApp":true,"message":"Lokales ERP Timeout )"
         "\xE2\x80\x94"
         R"( Instanz manuell verbinden.","error":"Der ERP-Server antwortet nicht auf http://127.0.0.1:3000."})"},
        {"reachable (not ours)", reachable_status(false),
         R"({"ready":true,"instanceUrl":"http://127.0.0.1:3000","managedByApp":false,"message":"Lokales ERP erreichbar.","error":null})"},
        {"reachable (ours)", reachable_status(true),
         R"({"ready":true,"instanceUrl":"http://127.0.0.1:3000","managedByApp":true,"message":"Lokales ERP erreichbar.","error":null})"},
        {"still-starting", still_starting_status(),
         R"({"ready":true,"instanceUrl":"","managedByApp":true,"message":"Lokales ERP wird gestartet)"
         "\xE2\x80\xA6"
         R"(","error":null})"},
        {"not-started", not_started_status(),
         R"({"ready":true,"instanceUrl":"","managedByApp":false,"message":"Thin client )"
         "\xE2\x80\x94"
         R"( Instanz verbinden.","error":null})"},
    };
    // All rows share one assertion, so the row's name is streamed into the failure message to say
    // which status broke.
    for (const auto& c : cases) {
        EXPECT_EQ(to_json_text(c.status), c.json) << c.name;
    }
}

TEST(BootStatusCatalogue, OnlyTheStartingStatusIsNotReadyAndNoneIsManagedButNotReady) {
    const ErpBootStatus all[] = {thin_client_status(),  starting_status(),        already_active_status(),
                                 no_root_status(),      start_skipped_status("x"), ready_status(),
                                 timeout_status(),      reachable_status(false),  reachable_status(true),
                                 still_starting_status(), not_started_status()};
    for (const auto& status : all) {
        // ready must be false for starting_status and true for every other status in the array;
        // the comparison uses the status type's equality, so equal fields count as the same
        // status.
        EXPECT_EQ(status.ready, status != starting_status()) << status.message;
        // No status in the array may say the app manages the server while reporting it as not
        // ready.
        EXPECT_FALSE(status.managed_by_app && !status.ready) << status.message;
    }
}

TEST(BootStatusJson, ErrorTextIsEscapedAsJsonAndKeptAsUtf8) {
    const auto status = start_skipped_status("Pfad \"C:\\ERP\" fehlt \xE2\x80\x94 neu");
    EXPECT_EQ(to_json_text(status),
              R"({"ready":true,"instanceUrl":"","managedByApp":false,"message":"Lokaler ERP-Start )"
              "\xC3\xBC"
              R"(bersprungen.","error":"Pfad \"C:\\ERP\" fehlt )"
              "\xE2\x80\x94"
              R"( neu"})");
}

TEST(BootStatusJson, BytesThatAreNotUtf8AreReplacedInsteadOfFailing) {
    // Error texts carry paths and system messages; a stray byte must not stop the event.
    const auto text = to_json_text(start_skipped_status("root \xFF here"));
    // The stray byte must come out as the three bytes searched for here, with the text around it
    // kept, rather than make serialisation throw.
    EXPECT_NE(text.find("root \xEF\xBF\xBD here"), std::string::npos) << text;
}

TEST(BootStatusJson, ObjectKeysComeInRecordOrder) {
    // A status converts to ordered_json, which keeps keys in the order they were inserted, so this
    // list is the order in which the conversion writes the fields.
    const nlohmann::ordered_json json = timeout_status();
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"ready", "instanceUrl", "managedByApp", "message", "error"}));
}

TEST(BootStatusAddress, UrlIsHostAndPortWithoutTrailingSlash) {
    // The first check ties the URL to the two constants; the second pins their values, which the
    // literal URLs in the catalogue above also depend on.
    EXPECT_EQ(LOCAL_ERP_URL, "http://" + std::string(ERP_HOST) + ":" + std::to_string(ERP_PORT));
    EXPECT_EQ(LOCAL_ERP_URL, "http://127.0.0.1:3000");
}

}  // namespace
}  // namespace calvex::erp_sidecar
