// clock.h's GetTickCount would clash with the Windows API's own, so only its declaration is repeated here.
#include <cstdint>

#include <windows.h>

std::uint32_t local_time_of_day_ms() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return ((t.wHour * 60u + t.wMinute) * 60u + t.wSecond) * 1000u + t.wMilliseconds;
}
