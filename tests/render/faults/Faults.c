// Stands in for system and library calls in the renderer under test, through
// LD_PRELOAD, as the environment asks:
//   QUILLMAR_FAULT_FSYNC=stall        fsync never returns (a hung disk or share)
//   QUILLMAR_FAULT_FSYNC=MILLISECONDS fsync takes that long first
//   QUILLMAR_FAULT_LOUDNESS_RATE=HZ   libebur128 cannot start a measurement at that rate
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

struct ebur128_state;

int fsync (int fd)
{
    const char* fault = getenv ("QUILLMAR_FAULT_FSYNC");
    if (fault != NULL && strcmp (fault, "stall") == 0)
        for (;;)
            pause();
    if (fault != NULL)
    {
        const long ms = atol (fault);
        const struct timespec wait = { ms / 1000, (ms % 1000) * 1000000L };
        nanosleep (&wait, NULL);
    }
    int (*real) (int) = (int (*) (int)) dlsym (RTLD_NEXT, "fsync");
    return real (fd);
}

struct ebur128_state* ebur128_init (unsigned int channels, unsigned long samplerate, int mode)
{
    const char* fault = getenv ("QUILLMAR_FAULT_LOUDNESS_RATE");
    if (fault != NULL && strtoul (fault, NULL, 10) == samplerate)
        return NULL;
    struct ebur128_state* (*real) (unsigned int, unsigned long, int) =
        (struct ebur128_state* (*) (unsigned int, unsigned long, int)) dlsym (RTLD_NEXT, "ebur128_init");
    return real (channels, samplerate, mode);
}
