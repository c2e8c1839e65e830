/*
 * Sends one file to the session's target and leaves nonzero in the job on success. A raw binary is
 * read whole and sent to its address; an application is tried as Intel HEX first and, if that
 * fails, the target loads the file itself. Edition 2 passes HEX data as a block list, while
 * edition 1 writes each run to a temporary binary file and sends that like a raw binary. The
 * target is the global one and must stay in place until the job ends.
 */
#include "session/DownloadJob.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/Edition.h"
#include "platform/Paths.h"
#include "session/CDbgTarget.h"
#include "session/HexImageFile.h"
#include "session/HostInterface.h"
#include "session/IntelHex.h"
#include "session/Session.h"

namespace {

// Lets unique_ptr close the file on every return path; it does not call the deleter for a null
// pointer, so a failed open needs no extra test.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// The whole file in a zeroed new[] buffer; false on any file error (open, length, read).
bool ReadWholeFile(const char* path, std::unique_ptr<uint8_t[]>* data, uint32_t* length) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(NativePath(path).c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    long size = std::ftell(file.get());
    // ftell returns a negative value on failure, and the upper limit makes the size fit the 32-bit
    // length.
    if (size < 0 || static_cast<unsigned long>(size) > 0xFFFFFFFFul || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return false;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(size)]());
    // The reported length is what was actually read, so a short read without an error succeeds
    // with the smaller count. An empty file succeeds with length 0.
    size_t read = std::fread(buffer.get(), 1, static_cast<size_t>(size), file.get());
    if (std::ferror(file.get())) return false;
    *data = std::move(buffer);
    *length = static_cast<uint32_t>(read);
    return true;
}

void ReportFileError() { PrintToOutputWindow("There is something wrong to down code from file.\r\n"); }

// A file that began like Intel HEX but broke off is worth a word before it goes to the target.
void ReportHexError(const char* path, const HexReadResult& hex) {
    // Other files stay silent, because falling back to the target's own loader is the normal way
    // for them.
    if (hex.startsLikeHex)
        PrintToOutputWindow("Intel HEX file %s: %s at line %u.\r\n", path, HexErrorText(hex.error), hex.line);
}

#if TAVRIK_EDITION == 2
uint32_t DownloadBinary(CDbgTarget* target, const char* path, uint32_t address) {
    std::unique_ptr<uint8_t[]> data;
    uint32_t length = 0;
    if (!ReadWholeFile(path, &data, &length)) {
        ReportFileError();
        return 0;
    }
    DOWNLOADBLOCK* list = nullptr;
    PushDownloadBlock(&list, data.get(), length, address, 1);
    // Released only after the push: if allocating the node throws, the unique_ptr still frees the
    // buffer. From here FreeDownloadBlocks deletes it, since owns is 1.
    data.release();
    uint32_t result = static_cast<uint32_t>(target->DownloadBlocks(list));
    FreeDownloadBlocks(list);
    return result;
}

uint32_t DownloadApplication(CDbgTarget* target, const char* path) {
    std::vector<HEXBLOCK> blocks;
    HexReadResult hex;
    if (!ReadIntelHex(path, &blocks, &hex)) {
        ReportHexError(path, hex);
        return static_cast<uint32_t>(target->DownloadFile(path));
    }
    // A file of only an end-of-file record hands the target an empty list.
    DOWNLOADBLOCK* list = MakeDownloadList(blocks);
    // Drops the parsed blocks before the transfer; the list is used afterwards, so it must not
    // point into them.
    blocks.clear();
    uint32_t result = static_cast<uint32_t>(target->DownloadBlocks(list));
    FreeDownloadBlocks(list);
    return result;
}
#else
uint32_t WriteFileAt(CDbgTarget* target, const char* path, uint32_t address) {
    std::unique_ptr<uint8_t[]> data;
    uint32_t length = 0;
    if (!ReadWholeFile(path, &data, &length)) {
        ReportFileError();
        return 0;
    }
    return target->WriteMemoryBlock(data.get(), address, length) ? 1 : 0;
}

uint32_t DownloadBinary(CDbgTarget* target, const char* path, uint32_t address) {
    return WriteFileAt(target, path, address);
}

uint32_t DownloadApplication(CDbgTarget* target, const char* path) {
    std::vector<HEXBLOCK> blocks;
    HexReadResult hex;
    if (!ReadIntelHex(path, &blocks, &hex)) {
        ReportHexError(path, hex);
        return target->DownloadFile(path) ? 1 : 0;
    }
    std::vector<HexImageRun> runs = SplitHexImageRuns(blocks);
    if (runs.empty()) {
        // Only an end-of-file record: nothing to write, as the target judges an empty write.
        uint8_t none = 0;
        return target->WriteMemoryBlock(&none, 0, 0) ? 1 : 0;
    }
    // For "app.hex" this is "app.hex@@@QUORBEL__.bin"; every run reuses the name, one after
    // another.
    std::string image = std::string(path) + kHexImageSuffix;
    for (const HexImageRun& run : runs) {
        bool written = WriteHexImageRun(blocks, run, image.c_str());
        uint32_t result = written ? WriteFileAt(target, image.c_str(), run.address) : 0;
        // Removed before the result is judged, so a failed run does not skip the removal.
        std::remove(NativePath(image.c_str()).c_str());
        if (!written) ReportFileError();
        // The first failure ends the job, but runs already sent stay on the target.
        if (!result) return 0;
    }
    return 1;
}
#endif

}  // namespace

void RunDownloadJob(DOWNLOADJOB* job) {
    if (job == nullptr) return;
    // Cleared first, so a job turned away by the next test reads as failed.
    job->result = 0;
    if (g_pDbgTarget == nullptr || job->path == nullptr) return;
    // A file too large for memory fails the job; nothing may escape into the host.
    try {
        job->result = job->isBinary ? DownloadBinary(g_pDbgTarget, job->path, job->address)
                                    : DownloadApplication(g_pDbgTarget, job->path);
    } catch (const std::bad_alloc&) {
        job->result = 0;
        ReportFileError();
    }
}
