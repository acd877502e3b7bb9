/* A stand-in for the program in install tests. Started, it writes where it runs from and its
   arguments, one per line, to the file named by ZZ_UPDATER_PROBE_OUT (through a temporary
   name, so a reader sees all or nothing), and exits. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  const char* out = getenv("ZZ_UPDATER_PROBE_OUT");
  if (!out || !*out) return 2;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n < 0) return 3;
  self[n] = '\0';

  char tmp[4200];
  snprintf(tmp, sizeof tmp, "%s.tmp", out);
  FILE* f = fopen(tmp, "w");
  if (!f) return 4;
  fprintf(f, "%s\n", self);
  for (int i = 1; i < argc; ++i) fprintf(f, "%s\n", argv[i]);
  /* Descriptors beyond the standard three that the starter let through. */
  int inherited = 0;
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != fileno(f) && fcntl(fd, F_GETFD) != -1) ++inherited;
  fprintf(f, "inherited-fds=%d\n", inherited);
  if (fclose(f) != 0) return 5;
  return rename(tmp, out) == 0 ? 0 : 6;
}
