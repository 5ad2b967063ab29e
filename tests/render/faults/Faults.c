// Stands in for system and library calls in the renderer under test, through
// LD_PRELOAD, as the environment asks:
//   QUILLMAR_FAULT_FSYNC=stall        fsync never returns (a hung disk or share)
//   QUILLMAR_FAULT_FSYNC=MILLISECONDS fsync takes that long first
//   QUILLMAR_FAULT_FSYNC_OF=folders   ... only for folders
//   QUILLMAR_FAULT_FSYNC_OF=TEXT      ... only for files whose path holds TEXT
//   QUILLMAR_FAULT_LOG=PATH           each fsync ("fsync file", "fsync folder")
//                                     and each move ("move") is a line in PATH
//   QUILLMAR_FAULT_NO_NOREPLACE=1     neither renameat2's RENAME_NOREPLACE nor
//                                     hard links exist (as on some FUSE mounts)
//   QUILLMAR_FAULT_TIME=SECONDS       the clock says that time
//   QUILLMAR_FAULT_LOUDNESS_RATE=HZ   libebur128 cannot start a measurement at that rate
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

struct ebur128_state;

static void logLine (const char* line)
{
    const char* path = getenv ("QUILLMAR_FAULT_LOG");
    if (path == NULL)
        return;
    const int fd = open (path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    const ssize_t written = write (fd, line, strlen (line));
    close (fd);
    (void) written;
}

static int isFolder (int fd)
{
    struct stat status;
    return fstat (fd, &status) == 0 && S_ISDIR (status.st_mode);
}

// Whether QUILLMAR_FAULT_FSYNC_OF picks this descriptor (it picks all when unset).
static int picked (int fd)
{
    const char* of = getenv ("QUILLMAR_FAULT_FSYNC_OF");
    if (of == NULL)
        return 1;
    if (strcmp (of, "folders") == 0)
        return isFolder (fd);
    char link[64], path[4096];
    snprintf (link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink (link, path, sizeof path - 1);
    if (n < 0)
        return 0;
    path[n] = '\0';
    return strstr (path, of) != NULL;
}

int fsync (int fd)
{
    logLine (isFolder (fd) ? "fsync folder\n" : "fsync file\n");
    const char* fault = getenv ("QUILLMAR_FAULT_FSYNC");
    if (fault != NULL && picked (fd))
    {
        if (strcmp (fault, "stall") == 0)
            for (;;)
                pause();
        const long ms = atol (fault);
        const struct timespec wait = { ms / 1000, (ms % 1000) * 1000000L };
        nanosleep (&wait, NULL);
    }
    int (*real) (int) = (int (*) (int)) dlsym (RTLD_NEXT, "fsync");
    return real (fd);
}

static int noNoReplace (void) { return getenv ("QUILLMAR_FAULT_NO_NOREPLACE") != NULL; }

int renameat (int fromFolder, const char* from, int toFolder, const char* to)
{
    logLine ("move\n");
    int (*real) (int, const char*, int, const char*) = (int (*) (int, const char*, int, const char*)) dlsym (RTLD_NEXT, "renameat");
    return real (fromFolder, from, toFolder, to);
}

int renameat2 (int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    if (noNoReplace() && (flags & RENAME_NOREPLACE) != 0)
    {
        errno = EINVAL;
        return -1;
    }
    logLine ("move\n");
    int (*real) (int, const char*, int, const char*, unsigned int) =
        (int (*) (int, const char*, int, const char*, unsigned int)) dlsym (RTLD_NEXT, "renameat2");
    return real (fromFolder, from, toFolder, to, flags);
}

int linkat (int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    if (noNoReplace())
    {
        errno = EPERM;
        return -1;
    }
    logLine ("move\n");
    int (*real) (int, const char*, int, const char*, int) = (int (*) (int, const char*, int, const char*, int)) dlsym (RTLD_NEXT, "linkat");
    return real (fromFolder, from, toFolder, to, flags);
}

time_t time (time_t* out)
{
    const char* fault = getenv ("QUILLMAR_FAULT_TIME");
    time_t now;
    if (fault != NULL)
        now = (time_t) atoll (fault);
    else
    {
        struct timespec ts;
        clock_gettime (CLOCK_REALTIME, &ts);
        now = ts.tv_sec;
    }
    if (out != NULL)
        *out = now;
    return now;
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
