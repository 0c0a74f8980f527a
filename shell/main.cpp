#include <cstdio>
#include <cstring>

#include "shell/batch.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strncmp(argv[1], "--", 2) == 0) return varno::RunBatchMain(argc, argv);
  std::fputs("varno: the full-screen program is not built yet\n", stderr);
  return 1;
}
