// The loader library's table: handles of open program files and the functions of FILELOADERFUNCS.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "ElfImage.h"
#include "session/FileLoader.h"

namespace {

// The host thread and edition 1's start-up worker may both hold files open.
std::mutex g_lock;
std::map<uint32_t, std::shared_ptr<const ElfImage>> g_images;
uint32_t g_nextHandle = 1;

constexpr uint32_t kSegmentHeaderBytes = 8 * sizeof(uint32_t);

std::shared_ptr<const ElfImage> Find(LOADERHANDLE handle) {
    if (handle > UINT32_MAX) return nullptr;
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_images.find(static_cast<uint32_t>(handle));
    return it == g_images.end() ? nullptr : it->second;
}

LOADERHANDLE LoaderOpen(const char* path) {
    std::shared_ptr<const ElfImage> image = ElfImage::Open(path);
    if (!image) return kLoaderFailure;
    std::lock_guard<std::mutex> lock(g_lock);
    // Handles are never reused, so a stale one is refused rather than taken for another file.
    uint32_t handle = g_nextHandle;
    while (handle == 0 || handle == 0xFFFFFFFFu || g_images.count(handle) != 0) ++handle;
    g_nextHandle = handle + 1;
    g_images.emplace(handle, std::move(image));
    return handle;
}

void LoaderClose(LOADERHANDLE handle) {
    if (handle > UINT32_MAX) return;
    std::shared_ptr<const ElfImage> image;  // released outside the lock
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_images.find(static_cast<uint32_t>(handle));
    if (it == g_images.end()) return;
    image = std::move(it->second);
    g_images.erase(it);
}

void LoaderInfo(LOADERHANDLE handle, FILELOADERHEADER* header) {
    auto image = Find(handle);
    if (!image || header == nullptr) return;
    header->segmentCount = static_cast<uint32_t>(image->segments().size());
    header->entry = image->entry();
    header->littleEndian = image->littleEndian() ? 1 : 0;
}

uint32_t LoaderSymbolCount(LOADERHANDLE handle) {
    auto image = Find(handle);
    return image ? image->SymbolCount() : 0;
}

void LoaderSymbol(LOADERHANDLE handle, uint32_t index, FILELOADERSYMBOL* record) {
    if (record == nullptr) return;
    auto image = Find(handle);
    ElfSymbol symbol;
    if (!image || !image->Symbol(index, symbol)) {
        record->value = 0xFFFFFFFFu;  // matches no address the callers look for
        record->nameLength = 0;
        record->name = "";
        return;
    }
    record->value = symbol.value;
    record->nameLength = symbol.nameLength;
    record->name = symbol.name;
    if (record->buffer != nullptr && record->bufferSize >= 4) {
        auto* b = static_cast<uint8_t*>(record->buffer);
        b[0] = symbol.info;
        b[1] = symbol.other;
        std::memcpy(b + 2, &symbol.sectionIndex, 2);
    }
}

uint32_t LoaderSectionCount(LOADERHANDLE handle) {
    auto image = Find(handle);
    return image ? static_cast<uint32_t>(image->sections().size()) : 0;
}

void LoaderSection(LOADERHANDLE handle, uint32_t index, FILELOADERSECTION* record) {
    if (record == nullptr) return;
    auto image = Find(handle);
    if (!image || index >= image->sections().size()) {
        record->name = nullptr;
        record->offset = 0;
        record->size = 0;
        return;
    }
    const ElfSection& s = image->sections()[index];
    record->name = image->SectionName(index);
    record->offset = s.offset;
    record->size = s.size;
    if (record->work != nullptr && record->workSize >= sizeof(FILELOADERWORKREC)) {
        record->work->word[0] = s.type;
        record->work->word[1] = s.flags;
        record->work->word[2] = s.addr;
        record->work->word[3] = s.link;
        record->work->word[4] = s.info;
    }
}

// The caller's buffer record receives the segment's program header (eight words).  Its buffer is
// only ever grown through the caller's own function, so the caller frees it the way it allocated.
void FillSegmentBuffer(LOADBUFFERREC* rec, const ElfSegment& p) {
    if (rec->grow == nullptr) return;
    if (rec->buffer == nullptr || rec->word3 < kSegmentHeaderBytes) {
        void* before = rec->buffer;
        rec->grow(&rec->buffer, rec->buffer ? rec->word3 : 0, kSegmentHeaderBytes);
        if (rec->buffer == nullptr || rec->buffer == before) {
            rec->word2 = 0;  // the grow was refused: leave the record as it was
            return;
        }
        rec->word3 = kSegmentHeaderBytes;
    }
    const uint32_t words[8] = {p.type, p.offset, p.vaddr, p.paddr,
                               p.fileSize, p.memSize, p.flags, p.align};
    std::memcpy(rec->buffer, words, sizeof words);
    rec->word2 = kSegmentHeaderBytes;
}

void LoaderSegment(LOADERHANDLE handle, uint32_t index, FILELOADERSEGMENT* record) {
    if (record == nullptr) return;
    auto image = Find(handle);
    if (!image || index >= image->segments().size()) {
        record->type = 0;
        record->offset = 0;
        record->fileSize = 0;
        record->address = 0;
        return;
    }
    const ElfSegment& p = image->segments()[index];
    record->type = p.type;  // PT_LOAD is 1, the loadable type the callers test for
    record->offset = p.offset;
    record->fileSize = p.fileSize;
    record->address = p.paddr;  // where a flash image keeps initialised data
    if (record->bufferRec != nullptr && record->bufferRecSize >= 24)
        FillSegmentBuffer(record->bufferRec, p);
}

uint8_t LoaderRead(LOADERHANDLE handle, uint32_t offset, void* buffer, uint32_t size,
                   uint32_t* read) {
    if (read != nullptr) *read = 0;
    auto image = Find(handle);
    if (!image || !image->Read(offset, buffer, size)) return 0;
    if (read != nullptr) *read = size;
    return 1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void GetInterface(FILELOADERFUNCS* table) {
    if (table == nullptr) return;
    std::memset(table, 0, sizeof *table);
    table->open = LoaderOpen;
    table->close = LoaderClose;
    table->info = LoaderInfo;
    table->symbolCount = LoaderSymbolCount;
    table->symbol = LoaderSymbol;
    table->sectionCount = LoaderSectionCount;
    table->section = LoaderSection;
    table->segment = LoaderSegment;
    table->read = LoaderRead;
}
