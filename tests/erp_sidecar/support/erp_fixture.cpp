#include "erp_sidecar/support/erp_fixture.hpp"

#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "erp_sidecar/support/temp_dir.hpp"

namespace calvex::erp_sidecar::testing {
namespace {

// The root is four levels above the script's folder: bin, dist, next, node_modules. The record is
// written to a .tmp file and then renamed, so a reader that sees server-record.json sees it whole.
// In "listens" mode the record is written only from the listen callback. Any text other than
// "listens" or "exits" takes the never-listens branch.
constexpr const char* next_script = R"JS(#!/usr/bin/env node
'use strict';
// Stand-in for the Next.js development server of the ERP application.
const fs = require('fs');
const net = require('net');
const path = require('path');
const { spawn } = require('child_process');

const args = process.argv.slice(2);
const valueAfter = (flag) => args[args.indexOf(flag) + 1];
const root = path.resolve(__dirname, '..', '..', '..', '..');
const behaviour = fs.readFileSync(path.join(root, 'fixture-behaviour'), 'utf8').trim();

function startChildAndRecord() {
  // A child of our own, named by the root so that tests can find it.
  const child = spawn(process.execPath, ['-e', 'setInterval(() => {}, 1000)', root], { stdio: 'ignore' });
  const argv = [...process.execArgv, process.argv[1], ...args];
  const record = JSON.stringify({ argv, cwd: process.cwd(), pid: process.pid, childPid: child.pid });
  const target = path.join(root, 'server-record.json');
  fs.writeFileSync(target + '.tmp', record);
  fs.renameSync(target + '.tmp', target);
}

if (behaviour === 'listens') {
  net.createServer((socket) => socket.destroy())
    .listen(Number(valueAfter('-p')), valueAfter('-H'), startChildAndRecord);
} else if (behaviour === 'exits') {
  startChildAndRecord();
  process.exit(3);
} else {
  startChildAndRecord();
  setInterval(() => {}, 1000);
}
)JS";

}  // namespace

void make_erp_root_without_script(const std::filesystem::path& root) {
    write_file(root / "package.json", R"({"name": "tesk-erp-v2", "private": true})");
    // Creates dist but not dist/bin, so the script path does not exist.
    std::filesystem::create_directories(root / "node_modules" / "next" / "dist");
}

void make_erp_root(const std::filesystem::path& root, ServerBehaviour behaviour) {
    make_erp_root_without_script(root);
    write_file(root / "node_modules" / "next" / "dist" / "bin" / "next", next_script);
    // Any value other than listens and never_listens is written as "exits".
    const char* name = behaviour == ServerBehaviour::listens         ? "listens"
                       : behaviour == ServerBehaviour::never_listens ? "never_listens"
                                                                     : "exits";
    write_file(root / "fixture-behaviour", name);
}

// Polls every 20ms until the file exists or the bound has passed, then parses it. Because the
// script renames the file into place, an existing file is complete. json.at throws if any of the
// four keys is missing.
std::optional<ServerRecord> wait_for_server_record(const std::filesystem::path& root, std::chrono::seconds bound) {
    const auto file = root / "server-record.json";
    const auto give_up = std::chrono::steady_clock::now() + bound;
    while (!std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() > give_up) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(file);
    const auto json = nlohmann::json::parse(in);
    return ServerRecord{json.at("argv").get<std::vector<std::string>>(), json.at("cwd").get<std::string>(),
                        json.at("pid").get<int>(), json.at("childPid").get<int>()};
}

}  // namespace calvex::erp_sidecar::testing
