/*
 * Makes the kernel choice on first use and publishes it in engineKernels, which engineUsesAvx2
 * reads afterwards without calling here again.
 */
#include "engine/VectorKernels.h"

#include <cstdlib>

std::atomic<signed char> engineKernels{0};

bool decideEngineKernels()
{
#if defined(_WIN32)
    const bool avx2 = false;
#else
    const char* baseline = std::getenv("VALDRITH_ENGINE_BASELINE");
    bool avx2 = false;
    // The processor is probed only when no baseline is asked for.
    if (baseline == nullptr || baseline[0] == '\0' || (baseline[0] == '0' && baseline[1] == '\0'))
    {
        __builtin_cpu_init();
        avx2 = __builtin_cpu_supports("avx2");
    }
#endif
    engineKernels.store(avx2 ? 1 : -1, std::memory_order_relaxed);
    return avx2;
}
