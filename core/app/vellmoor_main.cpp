// The game executable: hands the command line to the start-up.
#include <cstdio>

int main(int, char**) {
  std::puts("Vellmoor");
  return 0;
}
