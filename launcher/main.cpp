// Program entry of demo.
#include "platform/x11.hpp"

int main(int, char**) {
  plat::x11_process_init();
  return 0;
}
