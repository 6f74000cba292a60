/* Shared scaffolding of the C host: each abi_*.c file registers a group of
 * checks from a constructor; main() loads libzel.so and runs them all. */
#ifndef ZEL_ABI_H
#define ZEL_ABI_H

#include <stdio.h>

#include "zel/zel.h"

extern void* abi_lib;
extern int abi_failures;

void* abi_sym(const char* name); /* counts a failure when missing */
void abi_register(const char* name, void (*run)(void));

#define ABI_CHECK(cond)                                                              \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++abi_failures;                                                          \
        }                                                                            \
    } while (0)

/* Declares p_NAME, the export NAME resolved from the loaded library. */
#define ABI_LOAD(name) __typeof__(&name) p_##name = (__typeof__(&name))abi_sym(#name)

#define ABI_GROUP(name)                                                                                         \
    static void abi_run_##name(void);                                                                           \
    __attribute__((constructor)) static void abi_register_##name(void) { abi_register(#name, abi_run_##name); } \
    static void abi_run_##name(void)

#endif
