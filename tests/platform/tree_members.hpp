#pragma once
// Processes for the trees of the guard tests: members in the states that ending a tree
// must cope with, and the small files through which processes tell their ids.
#ifndef _WIN32
#include <signal.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/posix_support.hpp"

namespace calvex::platform::testing {

// Written whole or not at all, so that a reader never sees half a number.
void write_number_file(const std::filesystem::path& file, long long value);
int read_number(const std::filesystem::path& file);

// A shell command that starts this test executable as a member of a tree, which records a
// process id in `file` (relative to its working folder) once it is in its state:
//   thread-leader    its main thread has ended (as by pthread_exit in main) while another
//                    thread runs on and has started a child; records its own id
//   zombie           has a child that ended and that it never reaps; records the child's id
//   stopped          stops itself (SIGSTOP); records its id just before
//   ignores-sigterm  ignores SIGTERM, SIGINT and SIGHUP; records its id
//   fork-chain       starts its next generation and ends, over and over; records the first id
std::string member_command(std::string_view kind, const std::filesystem::path& file);

// A scratch folder for a tree; whatever a failed test left running there is ended with it.
class TreeFolder {
public:
    TreeFolder() = default;
    TreeFolder(const TreeFolder&) = delete;
    TreeFolder& operator=(const TreeFolder&) = delete;
    ~TreeFolder() {
        for (const int pid : processes_working_in(path())) ::kill(pid, SIGKILL);
    }
    const std::filesystem::path& path() const { return scratch_.path(); }

private:
    ScratchFolder scratch_;
};

}  // namespace calvex::platform::testing
#endif
