/* A process whose main thread ends while another runs on (pthread_exit in main), as
 * some servers' helpers do: /proc then shows it as a zombie, yet it runs, and its
 * running thread has started a child of its own.
 *   calvex-thread-leader <file>
 * writes "<its pid> <its child's pid>" to <file> once its main thread has ended. */
#define _GNU_SOURCE
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static const char* record;

/* The state letter of this process's main thread, as /proc shows the process. */
static char main_thread_state(void) {
  char text[512] = {0};
  FILE* stat = fopen("/proc/self/stat", "r");
  if (!stat) return 0;
  size_t size = fread(text, 1, sizeof text - 1, stat);
  fclose(stat);
  text[size] = '\0';
  const char* name_end = strrchr(text, ')');
  return name_end && name_end[1] == ' ' ? name_end[2] : 0;
}

static void* run_on(void* unused) {
  (void)unused;
  pid_t child = fork();
  if (child == 0) {
    for (;;) pause();
  }
  const struct timespec pause_a_moment = {0, 5 * 1000 * 1000};
  while (main_thread_state() != 'Z') nanosleep(&pause_a_moment, NULL);
  char part[4096];
  snprintf(part, sizeof part, "%s.tmp", record);
  FILE* out = fopen(part, "w");
  if (out) {
    fprintf(out, "%d %d\n", (int)getpid(), (int)child);
    fclose(out);
    rename(part, record);
  }
  for (;;) pause();
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: calvex-thread-leader <file>\n", stderr);
    return 2;
  }
  record = argv[1];
  pthread_t thread;
  if (pthread_create(&thread, NULL, run_on, NULL) != 0) return 1;
  pthread_exit(NULL);
}
