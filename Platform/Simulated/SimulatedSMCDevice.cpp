/*
 * Simulates the SMC device at the transport level: service lookup and release, then open and close
 * of handles, then the structure call, decoded into keyInfo, read, write and key-at-index commands
 * and answered from the key table. Calls must come in that order: findService, then open with the
 * service it returned, then callStructure with the handle. Key values, the write log and the
 * exchange count live in the device itself, or, after shareThrough or resumeFrom, in a
 * memory-mapped file of atomic words that another process mapping the same path also sees. Per-key
 * faults change writes: a refusal result, a read-back offset on floats, a number of stale reads
 * after each write, and a change of key info after a set number of writes.
 */
#include "Platform/Simulated/SimulatedSMCDevice.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "Platform/Simulated/SimulatedSMCEncoding.h"
#include "Sensors/Access/SMCDecoder.h"

namespace varnel {

namespace {

// Return codes of the structure call in the kernel's style (any non-zero value is a failure).
constexpr std::int32_t notOpenReturnCode = static_cast<std::int32_t>(0xE00002CD);
constexpr std::int32_t badArgumentReturnCode = static_cast<std::int32_t>(0xE00002C2);
// The result byte of a command the controller does not know.
constexpr std::uint8_t unknownCommandResult = 0x01;

// The return code of every exchange once the device vanished.
constexpr std::int32_t vanishedReturnCode = static_cast<std::int32_t>(0xE00002C0);

}  // namespace

SimulatedSMCDevice::SimulatedSMCDevice(SimulatedSMCKeyTable table) : table_(std::move(table)) {}

SimulatedSMCDevice::~SimulatedSMCDevice() = default;

// Replaces any earlier fault for the key and restarts its write count and stale-read budget at
// zero.
void SimulatedSMCDevice::setFault(SMCKey key, const KeyFault& fault) {
    faults_[key] = FaultState{fault, 0, 0, {}};
}

// Refuses a table larger than the file's capacity before it touches the file. It then creates or
// truncates the file and copies each key in table order, so file positions equal table positions.
// Only on success do later reads and writes use the file.
bool SimulatedSMCDevice::shareThrough(const std::string& path) {
    if (table_.keys().size() > SimulatedSMCSharedFile::keyCapacity) return false;
    std::unique_ptr<SimulatedSMCSharedFile> file = SimulatedSMCSharedFile::map(path, true);
    if (!file) return false;
    for (const SimulatedSMCKey& entry : table_.keys())
        file->add(entry.key, entry.bytes);
    shared_ = std::move(file);
    return true;
}

// Accepts an existing file only if it holds the same keys in the same order as the table, because
// value and store address keys by table position. Values then come from the file, not the table.
bool SimulatedSMCDevice::resumeFrom(const std::string& path) {
    std::unique_ptr<SimulatedSMCSharedFile> file = SimulatedSMCSharedFile::map(path, false);
    if (!file) return false;
    const auto& keys = table_.keys();
    if (file->keyCount() != keys.size()) return false;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (file->position(keys[i].key) != i) return false;
    shared_ = std::move(file);
    return true;
}

// With a shared file this is the file's log, which also holds writes made through other mappings
// of it.
std::vector<SimulatedSMCDevice::WriteRecord> SimulatedSMCDevice::writes() const {
    return shared_ ? shared_->writes() : writes_;
}

std::uint64_t SimulatedSMCDevice::exchangeCount() const noexcept { return exchanges_; }

SMCBytes SimulatedSMCDevice::value(std::size_t position) const noexcept {
    return shared_ ? shared_->value(position) : table_.keys()[position].bytes;
}

// Without a file, the table entry itself changes, so later reads and key-info answers see the new
// bytes.
void SimulatedSMCDevice::store(std::size_t position, const SMCBytes& bytes) noexcept {
    if (shared_) {
        shared_->setValue(position, bytes);
    } else {
        table_.find(table_.keys()[position].key)->bytes = bytes;
    }
}

// Each service handed out raises servicesHeld_, and releaseService lowers it again.
std::optional<std::uint32_t> SimulatedSMCDevice::findService() {
    if (!hasService_) return std::nullopt;
    ++servicesHeld_;
    return serviceObject;
}

void SimulatedSMCDevice::releaseService(std::uint32_t service) {
    // Releasing what was never handed out is a fault of the caller, not a state to simulate.
    if (service != serviceObject || servicesHeld_ == 0) std::abort();
    --servicesHeld_;
}

SMCTransport::OpenResult SimulatedSMCDevice::open(std::uint32_t service) {
    // Opening needs the service object while at least one handed-out service is still held.
    if (service != serviceObject || servicesHeld_ == 0) return {badArgumentReturnCode, 0};
    if (openReturnCode_ != 0) return {openReturnCode_, 0};
    ++opens_;
    // The zeroHandle_ knob reports success with handle 0 and does not add it to openHandles_.
    if (zeroHandle_) return {0, 0};
    const std::uint32_t handle = nextHandle_++;
    openHandles_.insert(handle);
    return {0, handle};
}

void SimulatedSMCDevice::close(std::uint32_t handle) {
    // Counts every close; erasing a handle that is not open does nothing.
    ++closes_;
    openHandles_.erase(handle);
}

SMCTransport::CallResult SimulatedSMCDevice::callStructure(
    std::uint32_t handle, std::uint32_t selector, std::span<const std::uint8_t, SMCCallStructure::size> input,
    std::span<std::uint8_t, SMCCallStructure::size> output) {
    SMCCallStructure::Bytes raw{};
    std::copy(input.begin(), input.end(), raw.begin());
    const SMCCallStructure structure(raw);
    // A daemon's device may be called from a fatal-signal handler: nothing below allocates then.
    if (!shared_) calls_.push_back({selector, structure});
    // The exchange is numbered before any check, so rejected calls also count toward vanishAfter_.
    // With vanishAfter_ = 3, exchanges 4 and later get vanishedReturnCode.
    const std::uint64_t call = ++exchanges_;
    if (shared_) shared_->countExchange();

    if (!openHandles_.contains(handle)) return {notOpenReturnCode, 0};
    if (selector != smcStructureSelector) return {badArgumentReturnCode, 0};
    if (callReturnCode_ != 0) return {callReturnCode_, 0};
    if (vanishAfter_ && call > *vanishAfter_) return {vanishedReturnCode, 0};
    const SMCCallStructure reply = answer(structure, call);
    std::copy(reply.raw().begin(), reply.raw().end(), output.begin());
    // The reported output size is the configured outputSize_.
    return {0, outputSize_};
}

SMCCallStructure SimulatedSMCDevice::answer(const SMCCallStructure& input, std::uint64_t call) {
    SMCCallStructure reply;
    switch (input.command()) {
        case static_cast<std::uint8_t>(SMCCommand::keyInfo): {
            const SimulatedSMCKey* entry = table_.find(input.key());
            if (!entry) {
                reply.setResult(SMCCallStructure::keyNotFoundResult);
            } else if (entry->result) {
                reply.setResult(*entry->result);
            } else {
                reply.setKeyInfoSize(entry->info.size);
                reply.setKeyInfoType(entry->info.type.code);
            }
            return reply;
        }
        // The result override wins over readResult. Next come stale reads: with staleReads 2, the
        // two reads after a write see the value from before the write, and the third sees the new
        // one.
        case static_cast<std::uint8_t>(SMCCommand::read): {
            const SimulatedSMCKey* entry = table_.find(input.key());
            if (!entry) {
                reply.setResult(SMCCallStructure::keyNotFoundResult);
            } else if (entry->result || entry->readResult) {
                reply.setResult(entry->result ? *entry->result : *entry->readResult);
            } else if (const auto fault = faults_.find(input.key());
                       fault != faults_.end() && fault->second.staleLeft > 0) {
                --fault->second.staleLeft;
                reply.setValueBytes(fault->second.before);
            } else {
                // The entry's index in keys(), found by pointer difference, is the position
                // value() expects.
                reply.setValueBytes(value(static_cast<std::size_t>(entry - table_.keys().data())));
            }
            return reply;
        }
        case static_cast<std::uint8_t>(SMCCommand::writeBytes):
            return write(input, call);
        case static_cast<std::uint8_t>(SMCCommand::keyAtIndex): {
            const std::vector<SimulatedSMCKey>& keys = table_.keys();
            // Indexes follow table order; past the end the answer is keyNotFoundResult.
            if (input.index() >= keys.size()) {
                reply.setResult(SMCCallStructure::keyNotFoundResult);
            } else {
                reply.setKey(keys[input.index()].key);
            }
            return reply;
        }
        default:
            reply.setResult(unknownCommandResult);
            return reply;
    }
}

// Checks run in order: missing key, result override, refusal fault, size and type mismatch. A
// readResult override does not block writes.
SMCCallStructure SimulatedSMCDevice::write(const SMCCallStructure& input, std::uint64_t call) {
    SMCCallStructure reply;
    SimulatedSMCKey* const entry = table_.find(input.key());
    const auto fault = faults_.find(input.key());
    FaultState* const faulty = fault == faults_.end() ? nullptr : &fault->second;
    if (!entry) {
        reply.setResult(SMCCallStructure::keyNotFoundResult);
        return reply;
    }
    if (entry->result) {
        reply.setResult(*entry->result);
        return reply;
    }
    if (faulty && faulty->fault.refuseWrites) {
        reply.setResult(*faulty->fault.refuseWrites);
        return reply;
    }
    // The size must match exactly, and a type of 0 is accepted for any key type.
    const std::uint32_t size = input.keyInfoSize();
    if (size != entry->info.size ||
        (input.keyInfoType() != 0 && input.keyInfoType() != entry->info.type.code)) {
        reply.setResult(mismatchResult);
        return reply;
    }

    const std::size_t position = static_cast<std::size_t>(entry - table_.keys().data());
    const SMCBytes sent = input.valueBytes();
    SMCBytes stored;
    // Only the first size bytes of the sent value are kept; the rest stays as in a default
    // SMCBytes.
    std::copy_n(sent.storage.begin(), size, stored.storage.begin());
    // Applies only to float keys. The value is decoded, offset and re-encoded, so writing 20.0
    // with offset 0.5 stores 20.5. If decoding or encoding fails, the sent bytes are stored
    // unchanged.
    if (faulty && faulty->fault.readBackOffset != 0 && entry->info.type == SMCDataType::float_) {
        if (const std::optional<double> number = SMCDecoder::decode(stored, entry->info)) {
            if (const std::optional<SMCBytes> drifted =
                    encodeSMCValue(SMCDataType::float_, *number + faulty->fault.readBackOffset))
                stored = *drifted;
        }
    }
    if (faulty) {
        // Taken before store, so stale reads return the value from before this write. With
        // changeInfoAfterWrites 2, the second write swaps in changedInfo; its own size check
        // already used the old info.
        faulty->before = value(position);
        faulty->staleLeft = faulty->fault.staleReads;
        ++faulty->writes;
        if (faulty->fault.changeInfoAfterWrites && faulty->writes >= *faulty->fault.changeInfoAfterWrites)
            entry->info = faulty->fault.changedInfo;
    }
    store(position, stored);
    // The log keeps the bytes as sent, without the read-back offset, together with the exchange
    // number.
    const WriteRecord record{entry->key, size, sent, call};
    if (shared_) {
        shared_->logWrite(record);
    } else {
        writes_.push_back(record);
    }
    return reply;
}

// The shared file: a header, the key table and the write log, every field a lock-free atomic word.
struct SimulatedSMCSharedFile::Layout {
    static constexpr std::uint32_t magicValue = 0x564E534D;  // "VNSM"

    struct Key {
        std::atomic<std::uint32_t> code;
        std::atomic<std::uint32_t> value[SMCBytes::capacity / 4];
    };
    struct Write {
        std::atomic<std::uint32_t> code;
        std::atomic<std::uint32_t> size;
        std::atomic<std::uint64_t> call;
        std::atomic<std::uint32_t> value[SMCBytes::capacity / 4];
    };

    std::atomic<std::uint32_t> magic;
    std::atomic<std::uint32_t> keyCount;
    std::atomic<std::uint64_t> exchanges;
    std::atomic<std::uint32_t> writeCount;
    // Fixed arrays give Layout a fixed size, and map makes or demands a file of exactly that size.
    Key keys[keyCapacity];
    Write writes[writeCapacity];
};

// The shared words have to be lock-free atomics to work across processes mapping the same file.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

namespace {

using SharedWords = std::atomic<std::uint32_t>[SMCBytes::capacity / 4];

// Packs bytes little-endian into each word: bytes 01 02 03 04 become 0x04030201. loadWords unpacks
// in the same order.
void storeWords(SharedWords& words, const SMCBytes& bytes) noexcept {
    for (std::size_t i = 0; i < SMCBytes::capacity / 4; ++i) {
        const std::size_t at = 4 * i;
        words[i].store(static_cast<std::uint32_t>(bytes.storage[at]) |
                       static_cast<std::uint32_t>(bytes.storage[at + 1]) << 8 |
                       static_cast<std::uint32_t>(bytes.storage[at + 2]) << 16 |
                       static_cast<std::uint32_t>(bytes.storage[at + 3]) << 24);
    }
}

SMCBytes loadWords(const SharedWords& words) noexcept {
    SMCBytes bytes;
    for (std::size_t i = 0; i < SMCBytes::capacity / 4; ++i) {
        const std::uint32_t word = words[i].load();
        for (std::size_t j = 0; j < 4; ++j)
            bytes.storage[4 * i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    return bytes;
}

}  // namespace

// Creating truncates the file, then sizes it to the layout, which leaves it all zero. Opening an
// existing file needs that exact size. The descriptor is closed once the mapping exists. The magic
// word is written only on create and checked in both cases.
std::unique_ptr<SimulatedSMCSharedFile> SimulatedSMCSharedFile::map(const std::string& path, bool create) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : 0), 0600);
    if (fd < 0) return nullptr;
    if (create && ::ftruncate(fd, sizeof(Layout)) != 0) {
        ::close(fd);
        return nullptr;
    }
    if (!create && ::lseek(fd, 0, SEEK_END) != static_cast<off_t>(sizeof(Layout))) {
        ::close(fd);
        return nullptr;
    }
    void* const address = ::mmap(nullptr, sizeof(Layout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (address == MAP_FAILED) return nullptr;
    // A new file is all zero, which is every field's initial value.
    auto* layout = static_cast<Layout*>(address);
    if (create) layout->magic.store(Layout::magicValue);
    if (layout->magic.load() != Layout::magicValue) {
        ::munmap(address, sizeof(Layout));
        return nullptr;
    }
    return std::unique_ptr<SimulatedSMCSharedFile>(new SimulatedSMCSharedFile(layout));
}

SimulatedSMCSharedFile::~SimulatedSMCSharedFile() { ::munmap(layout_, sizeof(Layout)); }

// Scans the first keyCount entries in turn; the index found is the table position.
std::optional<std::size_t> SimulatedSMCSharedFile::position(SMCKey key) const noexcept {
    const std::size_t count = layout_->keyCount.load();
    for (std::size_t i = 0; i < count; ++i)
        if (layout_->keys[i].code.load() == key.code) return i;
    return std::nullopt;
}

std::size_t SimulatedSMCSharedFile::keyCount() const noexcept { return layout_->keyCount.load(); }

// The entry is written before the count goes up, so a reader that goes by the count sees it whole.
bool SimulatedSMCSharedFile::add(SMCKey key, const SMCBytes& bytes) noexcept {
    const std::size_t count = layout_->keyCount.load();
    if (count == keyCapacity) return false;
    layout_->keys[count].code.store(key.code);
    storeWords(layout_->keys[count].value, bytes);
    layout_->keyCount.store(static_cast<std::uint32_t>(count + 1));
    return true;
}

SMCBytes SimulatedSMCSharedFile::value(std::size_t position) const noexcept {
    return loadWords(layout_->keys[position].value);
}

void SimulatedSMCSharedFile::setValue(std::size_t position, const SMCBytes& bytes) noexcept {
    storeWords(layout_->keys[position].value, bytes);
}

bool SimulatedSMCSharedFile::setValue(SMCKey key, const SMCBytes& bytes) noexcept {
    const std::optional<std::size_t> at = position(key);
    if (!at) return false;
    setValue(*at, bytes);
    return true;
}

// fetch_add keeps increments from several processes from being lost.
void SimulatedSMCSharedFile::countExchange() noexcept { layout_->exchanges.fetch_add(1); }

std::uint64_t SimulatedSMCSharedFile::exchanges() const noexcept { return layout_->exchanges.load(); }

void SimulatedSMCSharedFile::logWrite(const SimulatedSMCDevice::WriteRecord& record) noexcept {
    const std::uint32_t index = layout_->writeCount.load();
    // Past writeCapacity the entry is dropped but still counted; writes() reads at most
    // writeCapacity entries.
    if (index < writeCapacity) {
        Layout::Write& entry = layout_->writes[index];
        entry.code.store(record.key.code);
        entry.size.store(record.size);
        entry.call.store(record.call);
        storeWords(entry.value, record.bytes);
    }
    // Published after the entry, so a reader never sees a half-written one counted.
    layout_->writeCount.store(index + 1);
}

std::vector<SimulatedSMCDevice::WriteRecord> SimulatedSMCSharedFile::writes() const {
    const std::size_t count = std::min<std::size_t>(layout_->writeCount.load(), writeCapacity);
    std::vector<SimulatedSMCDevice::WriteRecord> records;
    for (std::size_t i = 0; i < count; ++i) {
        const Layout::Write& entry = layout_->writes[i];
        records.push_back(
            {SMCKey(entry.code.load()), entry.size.load(), loadWords(entry.value), entry.call.load()});
    }
    return records;
}

}  // namespace varnel
