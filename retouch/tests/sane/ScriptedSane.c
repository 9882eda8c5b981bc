/* The scripted SANE library of ScriptedSane.h. */
#include "ScriptedSane.h"

#include <pthread.h>
#include <string.h>
#include <time.h>

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_cancelled = PTHREAD_COND_INITIALIZER;
static ScriptedSaneScript g_script;
static ScriptedSaneRecord g_record;
static int g_frame;     /* the frame being sent */
static long g_offset;   /* bytes of it sent */
static int g_cancel;    /* sane_cancel came since the last start */
static int g_released;  /* a held listing may answer */
static pthread_cond_t g_release = PTHREAD_COND_INITIALIZER;

static const char* const kNames[] = {"scripted:0", "scripted:1", "scripted:2", "scripted:3"};
static const char* const kModels[] = {"Scanner Zero", "Scanner One", "Scanner Two", "Scanner Three"};
static SANE_Device g_devices[4];
static const SANE_Device* g_list[5];

__attribute__((visibility("default"))) void ScriptedSaneSet(const ScriptedSaneScript* script)
{
    pthread_mutex_lock(&g_lock);
    g_script = *script;
    memset(&g_record, 0, sizeof g_record);
    g_frame = 0;
    g_offset = 0;
    g_cancel = 0;
    g_released = 0;
    pthread_mutex_unlock(&g_lock);
}

__attribute__((visibility("default"))) void ScriptedSaneRelease(void)
{
    pthread_mutex_lock(&g_lock);
    g_released = 1;
    pthread_cond_broadcast(&g_release);
    pthread_mutex_unlock(&g_lock);
}

__attribute__((visibility("default"))) void ScriptedSaneGetRecord(ScriptedSaneRecord* out)
{
    pthread_mutex_lock(&g_lock);
    *out = g_record;
    pthread_mutex_unlock(&g_lock);
}

SANE_Status sane_init(SANE_Int* version_code, SANE_Auth_Callback authorize)
{
    (void)authorize;
    pthread_mutex_lock(&g_lock);
    ++g_record.inits;
    if (g_record.initNow > 0) ++g_record.initsWhileOpen;
    g_record.initThread = (unsigned long)pthread_self();
    const SANE_Status st = g_script.initStatus;
    if (st == SANE_STATUS_GOOD) ++g_record.initNow;
    pthread_mutex_unlock(&g_lock);
    if (version_code) *version_code = SANE_VERSION_CODE(1, 0, 0);
    return st;
}

void sane_exit(void)
{
    pthread_mutex_lock(&g_lock);
    ++g_record.exits;
    if (g_record.listing) ++g_record.exitsWhileListing;
    --g_record.initNow;
    g_record.exitThread = (unsigned long)pthread_self();
    pthread_mutex_unlock(&g_lock);
}

SANE_Status sane_get_devices(const SANE_Device*** device_list, SANE_Bool local_only)
{
    (void)local_only;
    pthread_mutex_lock(&g_lock);
    ++g_record.listings;
    g_record.listThread = (unsigned long)pthread_self();
    if (g_script.holdDevices) {
        /* At most 10 s: a client that waits for the answer on the thread that would release it
           fails its test instead of hanging. */
        struct timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 10;
        g_record.listing = 1;
        while (!g_released && pthread_cond_timedwait(&g_release, &g_lock, &until) == 0) {
        }
        g_record.listing = 0;
    }
    int n = g_script.deviceCount > 4 ? 4 : g_script.deviceCount;
    for (int i = 0; i < n; ++i) {
        g_devices[i].name = kNames[i];
        g_devices[i].vendor = "Scripted";
        g_devices[i].model = kModels[i];
        g_devices[i].type = "virtual device";
        g_list[i] = &g_devices[i];
    }
    g_list[n] = NULL;
    pthread_mutex_unlock(&g_lock);
    *device_list = g_list;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_open(SANE_String_Const name, SANE_Handle* h)
{
    pthread_mutex_lock(&g_lock);
    SANE_Status st = g_script.openStatus;
    if (st == SANE_STATUS_GOOD) {
        int found = 0;
        for (int i = 0; i < g_script.deviceCount && i < 4; ++i) found |= strcmp(name, kNames[i]) == 0;
        if (!found) st = SANE_STATUS_INVAL;
    }
    if (st == SANE_STATUS_GOOD) {
        ++g_record.opens;
        ++g_record.openNow;
        strncpy(g_record.openedName, name, sizeof g_record.openedName - 1);
        *h = (SANE_Handle)&g_script;
    }
    pthread_mutex_unlock(&g_lock);
    return st;
}

void sane_close(SANE_Handle h)
{
    (void)h;
    pthread_mutex_lock(&g_lock);
    ++g_record.closes;
    --g_record.openNow;
    g_record.cancelledBeforeClose = g_cancel;
    pthread_mutex_unlock(&g_lock);
}

SANE_Status sane_start(SANE_Handle h)
{
    (void)h;
    pthread_mutex_lock(&g_lock);
    ++g_record.starts;
    g_cancel = 0;
    g_offset = 0;
    const SANE_Status st = g_frame < g_script.frameCount ? SANE_STATUS_GOOD : SANE_STATUS_NO_DOCS;
    pthread_mutex_unlock(&g_lock);
    return st;
}

SANE_Status sane_get_parameters(SANE_Handle h, SANE_Parameters* p)
{
    (void)h;
    pthread_mutex_lock(&g_lock);
    const int f = g_frame < g_script.frameCount ? g_frame : g_script.frameCount - 1;
    if (f >= 0) *p = g_script.frames[f].params;
    pthread_mutex_unlock(&g_lock);
    return f >= 0 ? SANE_STATUS_GOOD : SANE_STATUS_INVAL;
}

SANE_Status sane_read(SANE_Handle h, SANE_Byte* data, SANE_Int max_length, SANE_Int* length)
{
    (void)h;
    *length = 0;
    pthread_mutex_lock(&g_lock);
    ++g_record.reads;
    g_record.readThread = (unsigned long)pthread_self();
    if (g_script.holdReads) {
        struct timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 10;
        g_record.holding = 1;
        while (!g_released && pthread_cond_timedwait(&g_release, &g_lock, &until) == 0) {
        }
        g_record.holding = 0;
    }
    if (g_script.holdUntilCancel) {
        g_record.holding = 1;
        while (!g_cancel) pthread_cond_wait(&g_cancelled, &g_lock);
        g_record.holding = 0;
    }
    SANE_Status st;
    if (g_cancel) {
        st = SANE_STATUS_CANCELLED;
    } else if (g_frame >= g_script.frameCount) {
        st = SANE_STATUS_EOF;
    } else {
        const ScriptedSaneFrame* f = &g_script.frames[g_frame];
        long n = f->bytes - g_offset;
        if (n > max_length) n = max_length;
        if (g_script.chunk > 0 && n > g_script.chunk) n = g_script.chunk;
        if (n > 0) {
            memcpy(data, f->data + g_offset, (size_t)n);
            g_offset += n;
            *length = (SANE_Int)n + g_script.overReport;
            st = SANE_STATUS_GOOD;
        } else {
            st = f->endStatus;
            if (st == SANE_STATUS_EOF) ++g_frame;
        }
    }
    pthread_mutex_unlock(&g_lock);
    return st;
}

void sane_cancel(SANE_Handle h)
{
    (void)h;
    pthread_mutex_lock(&g_lock);
    ++g_record.cancels;
    g_cancel = 1;
    pthread_cond_broadcast(&g_cancelled);
    pthread_mutex_unlock(&g_lock);
}
