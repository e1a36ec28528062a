// Exit status 0 when a mutex with the name given as the argument exists.
#include <windows.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, argv[1]);
    if (mutex == nullptr) return 1;
    CloseHandle(mutex);
    return 0;
}
