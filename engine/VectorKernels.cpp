#include "engine/VectorKernels.h"

#include <cstdlib>

bool chooseEngineAvx2()
{
#if defined(_WIN32)
    return false;
#else
    const char* baseline = std::getenv("VALDRITH_ENGINE_BASELINE");
    if (baseline != nullptr && baseline[0] != '\0' && !(baseline[0] == '0' && baseline[1] == '\0'))
        return false;
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#endif
}
