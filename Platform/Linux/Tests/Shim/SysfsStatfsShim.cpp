// Preloaded into Debian's `sensors` by the peer tests: makes the statfs of "/sys" report sysfs, so
// the program reads a fixture tree bind-mounted over /sys in a private mount namespace (it refuses
// any /sys that is not sysfs). Nothing else changes: the program's own reading of the files is
// what the tests compare with.
#include <dlfcn.h>
#include <string.h>
#include <sys/vfs.h>

extern "C" int statfs(const char* path, struct statfs* buffer) {
    using Statfs = int (*)(const char*, struct statfs*);
    static const auto real = reinterpret_cast<Statfs>(dlsym(RTLD_NEXT, "statfs"));
    if (real == nullptr) return -1;
    const int result = real(path, buffer);
    constexpr long sysfsMagic = 0x62656572;
    if (result == 0 && strcmp(path, "/sys") == 0) buffer->f_type = sysfsMagic;
    return result;
}
