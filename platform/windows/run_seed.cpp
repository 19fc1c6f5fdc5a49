// The run's seed on Windows: the processor's random numbers (RDRAND) where it
// has them; else the system's (RtlGenRandom of advapi32, loaded only then:
// loading it took 4 to 5 ms of every run under wine); else the performance
// counter and the process number.
#include <windows.h>

#include <cpuid.h>
#include <immintrin.h>

#include "platform/run_seed.h"

namespace platform {
namespace {

constexpr unsigned kRdrandBit = 1u << 30;  // CPUID leaf 1, ECX
constexpr int kRdrandAttempts = 10;       // a draw may fail while the generator refills

// All ones or none is a failed draw too: some processors' firmware gave
// nothing else.
[[gnu::target("rdrnd")]] bool drawFromProcessor(uint32_t& seed) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & kRdrandBit)) return false;
  for (int attempt = 0; attempt < kRdrandAttempts; ++attempt) {
    unsigned value = 0;
    if (_rdrand32_step(&value) && value != 0 && value != ~0u) return seed = value, true;
  }
  return false;
}

using GenerateRandom = BOOLEAN(WINAPI*)(PVOID bytes, ULONG count);

bool drawFromSystem(uint32_t& seed) {
  HMODULE advapi32 = LoadLibraryW(L"advapi32.dll");
  FARPROC found = advapi32 ? GetProcAddress(advapi32, "SystemFunction036") : nullptr;
  auto generate = reinterpret_cast<GenerateRandom>(reinterpret_cast<void*>(found));
  return generate && generate(&seed, sizeof seed);
}

}  // namespace

uint32_t systemSeed() {
  uint32_t seed = 0;
  if (drawFromProcessor(seed) || drawFromSystem(seed)) return seed;
  LARGE_INTEGER now = {};
  QueryPerformanceCounter(&now);
  return static_cast<uint32_t>(now.QuadPart) ^ static_cast<uint32_t>(now.QuadPart >> 32) ^ GetCurrentProcessId() << 16;
}

}  // namespace platform
