#pragma once
// The host framework is a shared library: the host and the module link the same copy, so
// the session globals and the application object exist once in the process.
#if defined(_WIN32)
#if defined(ZELVAR_FRAMEWORK_BUILD)
#define ZELVAR_FRAMEWORK_EXPORT __declspec(dllexport)
#else
#define ZELVAR_FRAMEWORK_EXPORT __declspec(dllimport)
#endif
#else
#define ZELVAR_FRAMEWORK_EXPORT __attribute__((visibility("default")))
#endif
