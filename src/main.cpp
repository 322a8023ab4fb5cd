// Start-up: the application, its main window, the event loop.
#include <cstdio>

int main() {
    std::puts("The window is not built yet.");
    return 1;
}
