/* Makes a process crash as a fault in its own code does: stops its main thread as a
 * debugger does, points it at address 0 and lets it go, so the kernel raises SIGSEGV in
 * it for that instruction. A SIGSEGV sent from outside is not a crash: a handler (a
 * script engine's, say) may take it and carry on, where a real fault strikes again.
 *   calvex-crash <pid>
 * exits 0 once the thread runs on at address 0; 77 when it may not trace here. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: calvex-crash <pid>\n", stderr);
    return 2;
  }
#if defined(__x86_64__)
  const pid_t pid = (pid_t)strtol(argv[1], NULL, 10);
  if (ptrace(PTRACE_SEIZE, pid, NULL, NULL) != 0) {
    perror("calvex-crash: PTRACE_SEIZE");
    return 77;
  }
  if (ptrace(PTRACE_INTERRUPT, pid, NULL, NULL) != 0 || waitpid(pid, NULL, __WALL) != pid) {
    perror("calvex-crash: stopping the thread");
    return 1;
  }
  struct user_regs_struct regs;
  if (ptrace(PTRACE_GETREGS, pid, NULL, &regs) != 0) {
    perror("calvex-crash: PTRACE_GETREGS");
    return 1;
  }
  regs.rip = 0;
  if (ptrace(PTRACE_SETREGS, pid, NULL, &regs) != 0 || ptrace(PTRACE_DETACH, pid, NULL, NULL) != 0) {
    perror("calvex-crash: pointing the thread at 0");
    return 1;
  }
  return 0;
#else
  (void)argv;
  fputs("calvex-crash: only on x86-64\n", stderr);
  return 77;
#endif
}
