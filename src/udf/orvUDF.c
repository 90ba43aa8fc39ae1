/*
 * orvUDF: external functions for Firebird (legacy UDF interface).
 *
 * Every argument arrives by reference. String results are fresh buffers from
 * ib_util_malloc, declared FREE_IT, so the engine that tracks them frees them.
 * A null pointer argument is read as an empty string or as the integer 0: the
 * server passes one when a parameter is declared with NULL, and it must never
 * bring the server down.
 */
#define _GNU_SOURCE
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

#include <ib_util.h>

#define ORV_EXPORT __attribute__((visibility("default")))

ORV_EXPORT char* WIN2ISO(const char* text);
ORV_EXPORT char* ISO2WIN(const char* text);
ORV_EXPORT char* CHANGESTRING(const char* text, const char* find, const char* replacement);
ORV_EXPORT char* COPYSTRING(const char* text, const int32_t* start, const int32_t* count);
ORV_EXPORT int32_t LENGTHSTRING(const char* text);
ORV_EXPORT int32_t POSSTRING(const char* sought, const char* text);
ORV_EXPORT int32_t RANDOM(const int32_t* range);

/* The eighteen Polish letters: Windows-1250 byte, ISO-8859-2 byte. */
static const unsigned char letters[18][2] = {
    {0xB9, 0xB1}, {0xE6, 0xE6}, {0xEA, 0xEA}, {0xB3, 0xB3}, {0xF1, 0xF1}, {0xF3, 0xF3},
    {0x9C, 0xB6}, {0x9F, 0xBC}, {0xBF, 0xBF}, {0xA5, 0xA1}, {0xC6, 0xC6}, {0xCA, 0xCA},
    {0xA3, 0xA3}, {0xD1, 0xD1}, {0xD3, 0xD3}, {0x8C, 0xA6}, {0x8F, 0xAC}, {0xAF, 0xAF},
};

/* Byte maps filled from the table once at load, so the table stays the only source. */
static unsigned char win_to_iso[256];
static unsigned char iso_to_win[256];

/* The only state that changes after load. Reads and writes are relaxed atomics: no lock, and two
 * concurrent calls may see the same seed, which is acceptable for this generator. */
static uint32_t seed;

/*
 * Linux has no debugger output channel. This empty function is the trace point
 * instead: it costs one call, never blocks, and a debugger attached to the server
 * sees each converted text with
 *   break orvUDF_DebugOutput
 *   commands
 *     silent
 *     printf "%s\n", text
 *     continue
 *   end
 */
__attribute__((noinline, used)) static void orvUDF_DebugOutput(const char* text)
{
    __asm__ volatile("" : : "r"(text) : "memory");
}

static const char* OrEmpty(const char* s)
{
    return s ? s : "";
}

static int32_t OrZero(const int32_t* value)
{
    return value ? *value : 0;
}

static char* NewString(size_t length)
{
    if (length >= (size_t)LONG_MAX)
        return NULL;
    char* result = ib_util_malloc((long)(length + 1));
    if (result)
        result[length] = '\0';
    return result;
}

static char* Translate(const char* text, const unsigned char* map)
{
    text = OrEmpty(text);
    orvUDF_DebugOutput(text);
    size_t length = strlen(text);
    char* result = NewString(length);
    if (!result)
        return NULL;
    for (size_t i = 0; i < length; ++i)
        result[i] = (char)map[(unsigned char)text[i]];
    return result;
}

char* WIN2ISO(const char* text)
{
    return Translate(text, win_to_iso);
}

char* ISO2WIN(const char* text)
{
    return Translate(text, iso_to_win);
}

char* CHANGESTRING(const char* text, const char* find, const char* replacement)
{
    text = OrEmpty(text);
    find = OrEmpty(find);
    replacement = OrEmpty(replacement);
    size_t textLength = strlen(text);
    size_t findLength = strlen(find);
    size_t replacementLength = strlen(replacement);

    /* Two linear passes: count the occurrences to size the result exactly, then build it. */
    size_t occurrences = 0;
    if (textLength > 0 && findLength > 0) {
        const char* end = text + textLength;
        for (const char* p = text; (p = memmem(p, (size_t)(end - p), find, findLength)); p += findLength)
            ++occurrences;
    }
    if (occurrences == 0) {
        char* result = NewString(textLength);
        if (result)
            memcpy(result, text, textLength);
        return result;
    }

    size_t kept = textLength - occurrences * findLength;
    if (replacementLength != 0 && occurrences > (SIZE_MAX - kept) / replacementLength)
        return NULL;
    char* result = NewString(kept + occurrences * replacementLength);
    if (!result)
        return NULL;
    const char* end = text + textLength;
    const char* from = text;
    char* out = result;
    const char* hit;
    while ((hit = memmem(from, (size_t)(end - from), find, findLength))) {
        memcpy(out, from, (size_t)(hit - from));
        out += hit - from;
        memcpy(out, replacement, replacementLength);
        out += replacementLength;
        from = hit + findLength;
    }
    memcpy(out, from, (size_t)(end - from));
    return result;
}

char* COPYSTRING(const char* text, const int32_t* start, const int32_t* count)
{
    text = OrEmpty(text);
    int32_t first = OrZero(start);
    int32_t most = OrZero(count);
    if (first < 1 || most < 1)
        return NULL;
    size_t length = strlen(text);
    if ((size_t)first > length)
        return NULL;
    size_t available = length - ((size_t)first - 1);
    size_t taken = (size_t)most < available ? (size_t)most : available;
    char* result = NewString(taken);
    if (result)
        memcpy(result, text + first - 1, taken);
    return result;
}

int32_t LENGTHSTRING(const char* text)
{
    return (int32_t)strlen(OrEmpty(text));
}

int32_t POSSTRING(const char* sought, const char* text)
{
    sought = OrEmpty(sought);
    text = OrEmpty(text);
    if (*sought == '\0')
        return 0;
    const char* hit = strstr(text, sought);
    return hit ? (int32_t)(hit - text + 1) : 0;
}

int32_t RANDOM(const int32_t* range)
{
    uint32_t next = __atomic_load_n(&seed, __ATOMIC_RELAXED) * 134775813u + 1u;
    __atomic_store_n(&seed, next, __ATOMIC_RELAXED);
    return (int32_t)(uint32_t)(((uint64_t)(uint32_t)OrZero(range) * next) >> 32);
}

__attribute__((constructor)) static void orvUDF_Load(void)
{
    for (int b = 0; b < 256; ++b)
        win_to_iso[b] = iso_to_win[b] = (unsigned char)b;
    for (size_t i = 0; i < sizeof letters / sizeof letters[0]; ++i) {
        win_to_iso[letters[i][0]] = letters[i][1];
        iso_to_win[letters[i][1]] = letters[i][0];
    }

    struct timespec now;
    struct tm utc;
    clock_gettime(CLOCK_REALTIME, &now);
    gmtime_r(&now.tv_sec, &utc);
    seed = (uint32_t)(((utc.tm_hour * 60 + utc.tm_min) * 60 + utc.tm_sec) * 1000 + (int)(now.tv_nsec / 1000000));
}
