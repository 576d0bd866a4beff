#include <cstdio>

int main() {
    std::printf("vestrel %s\n", VESTREL_VERSION);
    return 0;
}
