/* For daisy-player in the tests: it lists the sound cards from /proc/asound/cards before
 * it plays, and a machine without ALSA (a container, a build server) has no such file,
 * while its sound goes to PulseAudio anyway. Preloaded, this library opens the file that
 * PAGEVOX_ASOUND_CARDS names in its place; every other path is opened as asked. The player
 * keeps its settings and bookmarks in the home folder of the password database, not $HOME:
 * here that folder is $HOME, so the test never touches the user's real home. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <pwd.h>
#include <string.h>

static const char* replaced(const char* path)
{
    const char* cards = getenv("PAGEVOX_ASOUND_CARDS");
    return path && cards && strcmp(path, "/proc/asound/cards") == 0 ? cards : path;
}

FILE* fopen(const char* path, const char* mode)
{
    FILE* (*real)(const char*, const char*) = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen");
    return real(replaced(path), mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    FILE* (*real)(const char*, const char*) = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen64");
    return real(replaced(path), mode);
}

static int modeOf(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = modeOf(flags, args);
    va_end(args);
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...)) dlsym(RTLD_NEXT, "open");
    return real(replaced(path), flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = modeOf(flags, args);
    va_end(args);
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...)) dlsym(RTLD_NEXT, "open64");
    return real(replaced(path), flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = modeOf(flags, args);
    va_end(args);
    int (*real)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...)) dlsym(RTLD_NEXT, "openat");
    return real(dir, replaced(path), flags, mode);
}

struct passwd* getpwuid(uid_t uid)
{
    struct passwd* (*real)(uid_t) = (struct passwd * (*)(uid_t)) dlsym(RTLD_NEXT, "getpwuid");
    static struct passwd entry;
    struct passwd* found = real(uid);
    const char* home = getenv("HOME");
    if (!found || !home)
        return found;
    entry = *found;
    entry.pw_dir = (char*)home;
    return &entry;
}
