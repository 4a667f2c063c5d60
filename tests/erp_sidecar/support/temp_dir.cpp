/*
 * Makes a uniquely named folder with mkdtemp and removes it recursively on destruction. write_file
 * creates any missing parent folders before it writes.
 */
#include "erp_sidecar/support/temp_dir.hpp"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace calvex::erp_sidecar::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "calvex-erp-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the name of the folder it
    // created.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // Canonical, so that paths compare equal to what the starter reports.
    path_ = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Removal errors are swallowed, so the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace calvex::erp_sidecar::testing
