// Unpacks the streams that the test wrote into streams.c with the BIOS calls each names, each
// to its own place in EWRAM or video memory, then shows BG0 to say that it is done: the test
// reads the memory back. The first 64 KB of both are filled with 0xEE first, so that a byte the
// BIOS wrote where it should not shows.
#include "gba.h"

// One stream and where it goes; `call` is the BIOS call's number.
struct unpack_job {
    const void* source;
    u32 destination;
    u32 call;
};

extern const struct unpack_job unpack_jobs[];
extern const u32 unpack_job_count;

static void fill(volatile u32* to, u32 words) {
    while (words--) *to++ = 0xEEEEEEEE;
}

int main(void) {
    REG_DISPCNT = DISPCNT_FORCED_BLANK;
    fill((volatile u32*)0x02000000, 0x10000 / 4);
    fill((volatile u32*)VRAM, 0x10000 / 4);
    for (u32 i = 0; i < unpack_job_count; ++i) {
        const struct unpack_job* job = &unpack_jobs[i];
        void* to = (void*)job->destination;
        switch (job->call) {
        case 0x11:
            LZ77UnCompWram(job->source, to);
            break;
        case 0x12:
            LZ77UnCompVram(job->source, to);
            break;
        case 0x13:
            HuffUnComp(job->source, to);
            break;
        case 0x14:
            RLUnCompWram(job->source, to);
            break;
        case 0x15:
            RLUnCompVram(job->source, to);
            break;
        }
    }
    REG_DISPCNT = DISPCNT_BG(0);
    for (;;) {
    }
}
