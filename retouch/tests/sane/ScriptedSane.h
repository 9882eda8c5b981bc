/* A SANE library whose devices, frames and statuses a test sets, and which writes down what its
   client asked of it. The tests map the scanner library to it for what SANE's test backend
   cannot send: data that does not hold together, a read that waits until it is cancelled.
   The client is the scanner helper, another process: the script and the record live in a file
   both processes map (named by KAVREL_SCRIPTED_SANE_STATE, else scripted-sane-state in the test
   run's folder KAVREL_TEST_ROOT, as the first call finds them), and a
   helper killed in the middle of a call leaves the record as it was then. */
#ifndef SCRIPTED_SANE_H
#define SCRIPTED_SANE_H

#include <sane/sane.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SCRIPTED_SANE_MAX_FRAMES 4
#define SCRIPTED_SANE_MAX_BYTES 65536

typedef struct {
    SANE_Parameters params;
    const unsigned char* data; /* the frame's bytes (at most SCRIPTED_SANE_MAX_BYTES), copied by ScriptedSaneSet */
    long bytes;
    SANE_Status endStatus;     /* what sane_read answers after the bytes: SANE_STATUS_EOF or an error */
} ScriptedSaneFrame;

typedef struct {
    int deviceCount;           /* devices "scripted:0", "scripted:1", ... (at most 4) */
    SANE_Status initStatus;
    SANE_Status openStatus;
    int frameCount;
    ScriptedSaneFrame frames[SCRIPTED_SANE_MAX_FRAMES];
    int chunk;                 /* the most bytes one read hands over (0: as many as asked) */
    int holdUntilCancel;       /* reads wait until sane_cancel, then answer SANE_STATUS_CANCELLED */
    int overReport;            /* each read reports this many bytes more than it may */
    int holdDevices;           /* sane_get_devices waits until ScriptedSaneRelease (at most 20 s) */
    int holdReads;             /* reads wait until ScriptedSaneRelease (at most 20 s), deaf to sane_cancel */
} ScriptedSaneScript;

typedef struct {
    int inits, exits, opens, closes, cancels, starts, reads;
    int initNow, openNow;      /* sessions and devices open now */
    int holding;               /* a read waits for sane_cancel now */
    int cancelledBeforeClose;  /* the last close came after a cancel */
    char openedName[64];
    long readPid;              /* the process of the last read */
    int listing;               /* a sane_get_devices waits for ScriptedSaneRelease now */
    int listings;
    long initPid, listPid, exitPid; /* the processes of the last such calls */
    int initsWhileOpen;        /* sane_init came while a session was open */
    int exitsWhileListing;     /* sane_exit came while a sane_get_devices was held */
} ScriptedSaneRecord;

/* Sets the script and clears the record. */
void ScriptedSaneSet(const ScriptedSaneScript* script);
void ScriptedSaneGetRecord(ScriptedSaneRecord* out);
/* Lets a held sane_get_devices or read answer. */
void ScriptedSaneRelease(void);

#ifdef __cplusplus
}
#endif

#endif
