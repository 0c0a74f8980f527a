#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("varno 0.1.0");
    return 0;
  }
  std::fputs("varno: the full-screen program is not built yet\n", stderr);
  return 1;
}
