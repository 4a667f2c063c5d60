/* Holds a process as a debugger does: traces it without stopping it, so that once it
 * has ended it stays a zombie for this tracer, and its parent cannot reap it, until this
 * program ends and lets go.
 *   calvex-zombie-holder <pid>
 * prints "holding" once it traces; exits with 77 when it may not trace here. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: calvex-zombie-holder <pid>\n", stderr);
    return 2;
  }
  const pid_t pid = (pid_t)strtol(argv[1], NULL, 10);
  if (ptrace(PTRACE_SEIZE, pid, NULL, NULL) != 0) {
    perror("calvex-zombie-holder: PTRACE_SEIZE");
    return 77;
  }
  puts("holding");
  fflush(stdout);
  for (;;) pause();
}
