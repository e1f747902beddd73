/* Checks for the C test programs: each failure prints its line and what it saw; the program's exit
 * code is the number of failures. */
#ifndef ZK_C_CHECK_H
#define ZK_C_CHECK_H
#include <stdio.h>
#include <string.h>

/* Static in a header, so each C source that includes it counts for itself; checks and Finish must
   sit in the same one. */
static int g_failures;

/* The first argument after cond must be a printf format. It and its values are evaluated only on
   failure, and the flush keeps the line if the program crashes later. */
#define CHECK(cond, ...)                                                                 \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            printf("%s:%d: failed: %s: ", __FILE__, __LINE__, #cond);                    \
            printf(__VA_ARGS__);                                                         \
            printf("\n");                                                                \
            fflush(stdout);                                                              \
            ++g_failures;                                                                \
        }                                                                                \
    } while (0)

/* Runs expr once and keeps its result, so a call with side effects is fine here. The cast lets an
   unsigned constant such as 0xBFFA0058 compare equal to the signed status. */
#define CHECK_STATUS(expr, expected)                                                     \
    do {                                                                                 \
        const ViStatus zk_got_ = (expr);                                                 \
        CHECK(zk_got_ == (ViStatus)(expected), "%s gave 0x%08lX, expected 0x%08lX", #expr, \
              (unsigned long)zk_got_, (unsigned long)(ViStatus)(expected));              \
    } while (0)

/* Evaluates both arguments again on failure, so pass plain non-null strings, not calls. */
#define CHECK_TEXT(got, expected) \
    CHECK(strcmp((got), (expected)) == 0, "got \"%s\", expected \"%s\"", (got), (expected))

static int Finish(const char* name)
{
    printf("%s: %d failure(s)\n", name, g_failures);
    return g_failures;
}

#endif
