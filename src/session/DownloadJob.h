#pragma once
// One download of a file into the session's target: a raw binary at an address, or an
// application file (Intel HEX, else a program file the target loads itself).
#include <cstdint>

struct DOWNLOADJOB {
    const char* path;   // full path
    uint32_t address;   // binary files only
    uint32_t isBinary;
    uint32_t result;    // nonzero: success
};

// Edition 1 images an Intel HEX file through a temporary binary file: the path with this added.
constexpr const char kHexImageSuffix[] = "@@@QUORBEL__.bin";

// Runs the job against g_pDbgTarget and stores its result.
void RunDownloadJob(DOWNLOADJOB* job);
