// calvex_asset_gen: turns the front end's build output into a compressed,
// hashed asset table compiled into the program.
//
//   calvex_asset_gen --dist DIR --namespace NS --function NAME --out FILE

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "asset_gen.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  try {
    std::map<std::string, std::string> options;
    for (int i = 1; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
    for (const char* required : {"--dist", "--namespace", "--function", "--out"}) {
      if (!options.contains(required) || argc % 2 == 0) {
        std::cerr << "usage: calvex_asset_gen --dist DIR --namespace NS --function NAME --out FILE\n";
        return 2;
      }
    }
    const fs::path dist = options["--dist"];
    const auto assets = calvex::tools::collect_assets(dist);
    const std::string source = calvex::tools::emit_asset_table(
        assets, options["--namespace"], options["--function"], dist.filename().generic_string());
    const fs::path out = options["--out"];
    fs::create_directories(out.parent_path());
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << source;
    if (!file) throw std::runtime_error("cannot write " + out.string());
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "calvex_asset_gen: error: " << e.what() << "\n";
    return 1;
  }
}
