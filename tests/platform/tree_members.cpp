#ifndef _WIN32
#include "platform/tree_members.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace calvex::platform::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* member_flag = "--calvex-test-member";

[[noreturn]] void park() {
    for (;;) ::pause();
}

void wait_for_state(int pid, char state) {
    while (state_letter(pid) != state) std::this_thread::sleep_for(1ms);
}

[[noreturn]] void become_member(std::string_view kind, const fs::path& file) {
    if (kind == "thread-leader") {
        std::thread([file] {
            if (::fork() == 0) park();
            wait_for_state(::getpid(), 'Z');  // the main thread below has ended
            write_number_file(file, ::getpid());
            park();
        }).detach();
        // Ends this thread alone, as pthread_exit does; pthread_exit itself would unwind
        // through the loader, which runs this before main.
        ::syscall(SYS_exit, 0);
    }
    if (kind == "zombie") {
        ::signal(SIGCHLD, SIG_DFL);  // an ignored SIGCHLD would have the kernel reap it
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        wait_for_state(child, 'Z');
        write_number_file(file, child);
        park();
    }
    if (kind == "stopped") {
        write_number_file(file, ::getpid());
        ::raise(SIGSTOP);
        park();
    }
    if (kind == "ignores-sigterm") {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_IGN);
        write_number_file(file, ::getpid());
        park();
    }
    if (kind == "fork-chain") {
        write_number_file(file, ::getpid());
        for (;;) {
            if (::fork() != 0) ::_exit(0);  // the next generation goes on (or none could be made)
            std::this_thread::sleep_for(2ms);
        }
    }
    ::_exit(2);
}

// Runs before main: a member never reaches the tests.
void member_hook(int argc, char** argv, char** /*envp*/) {
    if (argc >= 4 && std::strcmp(argv[1], member_flag) == 0) become_member(argv[2], argv[3]);
}

[[gnu::section(".init_array"), gnu::used]] void (*const member_hook_entry)(int, char**, char**) = member_hook;

}  // namespace

void write_number_file(const fs::path& file, long long value) {
    const fs::path part = file.string() + ".tmp";
    std::ofstream(part) << value;
    fs::rename(part, file);
}

int read_number(const fs::path& file) {
    std::ifstream in(file);
    int value = 0;
    in >> value;
    return value;
}

std::string member_command(std::string_view kind, const fs::path& file) {
    return "'" + fs::read_symlink("/proc/self/exe").string() + "' " + member_flag + " " + std::string(kind) + " '" +
           file.string() + "'";
}

}  // namespace calvex::platform::testing
#endif
