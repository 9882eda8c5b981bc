/* The scripted SANE library of ScriptedSane.h. */
#define _GNU_SOURCE
#include "ScriptedSane.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

/* Marks a state file whose mutex is already set up. A new file reads as zeros once ftruncate has
   grown it, so the first process to map it finds no magic and initialises the lock. */
#define SHARED_MAGIC 0x53435253

/* Everything the test and the helper share. A robust lock: a helper killed while it holds the
   lock leaves it to the next taker. No condition variable: a waiter killed in its wait would
   keep a process-shared one's signallers waiting, so holds look again every millisecond. */
typedef struct {
    int magic;
    pthread_mutex_t lock;
    ScriptedSaneScript script;
    /* The frames' bytes lie in the mapping itself: a pointer from the test's process would mean
       nothing in the helper. */
    unsigned char data[SCRIPTED_SANE_MAX_FRAMES][SCRIPTED_SANE_MAX_BYTES];
    ScriptedSaneRecord record;
    int frame;    /* the frame being sent */
    long offset;  /* bytes of it sent */
    int cancel;   /* sane_cancel came since the last start */
    int released; /* a held call may answer */
} Shared;

static Shared* g;
static pthread_once_t g_once = PTHREAD_ONCE_INIT;

/* Runs once per process, through g_once. Any failure aborts, so code past Lock can use g without
   testing it. */
static void MapShared(void)
{
    /* Else in the test run's own folder, which the helpers the test starts inherit. */
    char path[4096];
    const char* named = getenv("KAVREL_SCRIPTED_SANE_STATE");
    const char* root = getenv("KAVREL_TEST_ROOT");
    if (named) snprintf(path, sizeof path, "%s", named);
    else if (root) snprintf(path, sizeof path, "%s/scripted-sane-state", root);
    else abort();
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    /* A file that already has this size keeps its content, so the helper finds the script the test
       has set. */
    if (fd < 0 || ftruncate(fd, sizeof(Shared)) != 0) abort();
    void* p = mmap(NULL, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    /* The mapping stays valid without the descriptor. */
    close(fd);
    if (p == MAP_FAILED) abort();
    g = (Shared*)p;
    /* The test's process maps it first (ScriptedSaneSet), before any helper runs. */
    if (g->magic != SHARED_MAGIC) {
        pthread_mutexattr_t a;
        pthread_mutexattr_init(&a);
        pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(&g->lock, &a);
        pthread_mutexattr_destroy(&a);
        /* Stays in the file, so a later process skips the block: initialising the mutex again
           could reset one that is in use. */
        g->magic = SHARED_MAGIC;
    }
}

static void Lock(void)
{
    pthread_once(&g_once, MapShared);
    /* With EOWNERDEAD the caller does hold the lock, but it must be marked consistent before it is
       unlocked; otherwise every later lock attempt would fail. */
    if (pthread_mutex_lock(&g->lock) == EOWNERDEAD) pthread_mutex_consistent(&g->lock);
}

static void Unlock(void) { pthread_mutex_unlock(&g->lock); }

/* Under the lock: lets it go for a millisecond while a hold lasts. */
static void Pause(void)
{
    /* The release or cancel that ends a hold needs this lock, so it could never arrive if the
       waiter kept it. Shared fields may have changed when Pause returns; callers test them again. */
    Unlock();
    const struct timespec ms = {0, 1000000};
    nanosleep(&ms, NULL);
    Lock();
}

static int Before(const struct timespec* until)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    /* Nanoseconds decide only within the same second: 5 s 900 ns is before 6 s 100 ns. */
    return now.tv_sec < until->tv_sec || (now.tv_sec == until->tv_sec && now.tv_nsec < until->tv_nsec);
}

/* Under the lock: waits until released, at most 20 s, so that a client that waits for the
   answer on the thread that would release it fails its test instead of hanging. */
static void HoldUntilReleased(void)
{
    struct timespec until;
    /* The monotonic clock keeps the limit at 20 s even when the system time is set meanwhile. */
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += 20;
    while (!g->released && Before(&until)) Pause();
}

static const char* const kNames[] = {"scripted:0", "scripted:1", "scripted:2", "scripted:3"};
static const char* const kModels[] = {"Scanner Zero", "Scanner One", "Scanner Two", "Scanner Three"};
static SANE_Device g_devices[4];
/* One slot more than there are devices, for the closing NULL. Both arrays are static because the
   client reads the list after sane_get_devices has returned; the next listing writes over them. */
static const SANE_Device* g_list[5];

/* Replaces script, bytes, record and position under one lock, so the helper never meets half of a
   new script. All four frames are looked at, also those past frameCount, so unused ones must have
   their bytes and data zeroed. */
__attribute__((visibility("default"))) void ScriptedSaneSet(const ScriptedSaneScript* script)
{
    Lock();
    g->script = *script;
    for (int i = 0; i < SCRIPTED_SANE_MAX_FRAMES; ++i) {
        long n = script->frames[i].bytes;
        if (n > SCRIPTED_SANE_MAX_BYTES) abort();
        if (n > 0 && script->frames[i].data) memcpy(g->data[i], script->frames[i].data, (size_t)n);
        /* The caller's pointer has no meaning in the helper; sane_read takes the bytes from
           g->data. */
        g->script.frames[i].data = NULL;
    }
    memset(&g->record, 0, sizeof g->record);
    g->frame = 0;
    g->offset = 0;
    g->cancel = 0;
    /* A release lasts until the next script: after it, further held calls under the same script
       pass without waiting. */
    g->released = 0;
    Unlock();
}

__attribute__((visibility("default"))) void ScriptedSaneRelease(void)
{
    Lock();
    g->released = 1;
    Unlock();
}

__attribute__((visibility("default"))) void ScriptedSaneGetRecord(ScriptedSaneRecord* out)
{
    Lock();
    *out = g->record;
    Unlock();
}

SANE_Status sane_init(SANE_Int* version_code, SANE_Auth_Callback authorize)
{
    (void)authorize;
    Lock();
    ++g->record.inits;
    /* Tested before initNow is raised, so a first sane_init does not count itself. */
    if (g->record.initNow > 0) ++g->record.initsWhileOpen;
    g->record.initPid = (long)getpid();
    const SANE_Status st = g->script.initStatus;
    /* inits counts every call, initNow only those that succeeded. */
    if (st == SANE_STATUS_GOOD) ++g->record.initNow;
    Unlock();
    if (version_code) *version_code = SANE_VERSION_CODE(1, 0, 0);
    return st;
}

void sane_exit(void)
{
    Lock();
    ++g->record.exits;
    /* listing can be seen set here because the held sane_get_devices gives up the lock between its
       looks. */
    if (g->record.listing) ++g->record.exitsWhileListing;
    --g->record.initNow;
    g->record.exitPid = (long)getpid();
    Unlock();
}

SANE_Status sane_get_devices(const SANE_Device*** device_list, SANE_Bool local_only)
{
    (void)local_only;
    Lock();
    ++g->record.listings;
    g->record.listPid = (long)getpid();
    if (g->script.holdDevices) {
        g->record.listing = 1;
        HoldUntilReleased();
        g->record.listing = 0;
    }
    /* Read after the hold. A deviceCount of 6 lists 4 devices, the size of the tables. */
    int n = g->script.deviceCount > 4 ? 4 : g->script.deviceCount;
    for (int i = 0; i < n; ++i) {
        g_devices[i].name = kNames[i];
        g_devices[i].vendor = "Scripted";
        g_devices[i].model = kModels[i];
        g_devices[i].type = "virtual device";
        g_list[i] = &g_devices[i];
    }
    g_list[n] = NULL;
    Unlock();
    *device_list = g_list;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_open(SANE_String_Const name, SANE_Handle* h)
{
    Lock();
    SANE_Status st = g->script.openStatus;
    /* A scripted failure wins over the name check; an unknown name gives SANE_STATUS_INVAL only
       when the script lets opens succeed. */
    if (st == SANE_STATUS_GOOD) {
        int found = 0;
        for (int i = 0; i < g->script.deviceCount && i < 4; ++i) found |= strcmp(name, kNames[i]) == 0;
        if (!found) st = SANE_STATUS_INVAL;
    }
    if (st == SANE_STATUS_GOOD) {
        ++g->record.opens;
        ++g->record.openNow;
        /* At most 63 bytes are copied. The last byte stays zero from the memset in
           ScriptedSaneSet, so a longer name is cut but still ends. */
        strncpy(g->record.openedName, name, sizeof g->record.openedName - 1);
        *h = (SANE_Handle)g;
    }
    Unlock();
    return st;
}

void sane_close(SANE_Handle h)
{
    (void)h;
    Lock();
    ++g->record.closes;
    --g->record.openNow;
    /* sane_start clears the flag, so this is 1 only when a cancel came after the last start. */
    g->record.cancelledBeforeClose = g->cancel;
    Unlock();
}

SANE_Status sane_start(SANE_Handle h)
{
    (void)h;
    Lock();
    ++g->record.starts;
    g->cancel = 0;
    /* Only the offset goes back, not the frame: a start after a cancelled read sends the same
       frame again from its first byte. The frame moves on in sane_read, at its end. */
    g->offset = 0;
    /* With two frames read to their ends, frame is 2 and the third start answers
       SANE_STATUS_NO_DOCS. */
    const SANE_Status st = g->frame < g->script.frameCount ? SANE_STATUS_GOOD : SANE_STATUS_NO_DOCS;
    Unlock();
    return st;
}

SANE_Status sane_get_parameters(SANE_Handle h, SANE_Parameters* p)
{
    (void)h;
    Lock();
    /* Past the last frame the last one's parameters still answer. Without frames f is -1, *p is
       left untouched and the answer is SANE_STATUS_INVAL. */
    const int f = g->frame < g->script.frameCount ? g->frame : g->script.frameCount - 1;
    if (f >= 0) *p = g->script.frames[f].params;
    Unlock();
    return f >= 0 ? SANE_STATUS_GOOD : SANE_STATUS_INVAL;
}

SANE_Status sane_read(SANE_Handle h, SANE_Byte* data, SANE_Int max_length, SANE_Int* length)
{
    (void)h;
    *length = 0;
    Lock();
    ++g->record.reads;
    g->record.readPid = (long)getpid();
    if (g->script.holdReads) {
        g->record.holding = 1;
        HoldUntilReleased();
        g->record.holding = 0;
    }
    /* Unlike the hold above, this one has no time limit: only sane_cancel ends it. */
    if (g->script.holdUntilCancel) {
        g->record.holding = 1;
        while (!g->cancel) Pause();
        g->record.holding = 0;
    }
    SANE_Status st;
    /* Tested after both holds, so a cancel that came during holdReads takes effect once the read
       is released. */
    if (g->cancel) {
        st = SANE_STATUS_CANCELLED;
    } else if (g->frame >= g->script.frameCount) {
        st = SANE_STATUS_EOF;
    } else {
        const ScriptedSaneFrame* f = &g->script.frames[g->frame];
        long n = f->bytes - g->offset;
        if (n > max_length) n = max_length;
        /* With 100 bytes in the frame, 60 sent, max_length 32 and chunk 10, n goes from 40 to 32
           to 10. */
        if (g->script.chunk > 0 && n > g->script.chunk) n = g->script.chunk;
        if (n > 0) {
            memcpy(data, g->data[g->frame] + g->offset, (size_t)n);
            /* Advances by the bytes really copied; overReport changes only the length told to the
               client. */
            g->offset += n;
            *length = (SANE_Int)n + g->script.overReport;
            st = SANE_STATUS_GOOD;
        } else {
            st = f->endStatus;
            /* SANE_STATUS_EOF moves to the next frame, whose offset the next sane_start sets to 0.
               Any other status keeps the frame, so another read repeats it. */
            if (st == SANE_STATUS_EOF) ++g->frame;
        }
    }
    Unlock();
    return st;
}

void sane_cancel(SANE_Handle h)
{
    (void)h;
    Lock();
    ++g->record.cancels;
    /* A read held by holdUntilCancel sees this at its next look, about a millisecond later. */
    g->cancel = 1;
    Unlock();
}
