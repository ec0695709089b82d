#pragma once

#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace varnel {

/// A fixed-capacity ring that keeps the most recent elements: appending to a full ring
/// overwrites the oldest. Logical position 0 is the oldest element, count() − 1 the newest;
/// iteration runs oldest to newest.
///
/// Storage: the slots are allocated once, at construction, and appending never grows or moves
/// them. Copies share their slots until one of them changes (the changing one copies them first),
/// so taking a ring by value costs a reference count, not a copy of every element. Appending
/// therefore allocates only when a copy taken since the last change is still alive; readers that
/// only look should hold a const reference instead. A copy taken on the owner's thread may be read
/// on another thread while the owner keeps changing the original.
///
/// A capacity below 1, a position outside the ring and an overflow of totalAppended are
/// programming errors and abort the program.
template <typename Element>
class RingBuffer {
public:
    class Iterator;
    using value_type = Element;
    using const_iterator = Iterator;
    using iterator = Iterator;

    explicit RingBuffer(std::int64_t capacity) : capacity_(capacity) {
        if (capacity < 1) [[unlikely]]
            std::abort();
        storage_ = makeStorage().release();
    }

    RingBuffer(const RingBuffer& other) noexcept
        : capacity_(other.capacity_),
          storage_(retain(other.storage_)),
          head_(other.head_),
          count_(other.count_),
          totalAppended_(other.totalAppended_) {}
    RingBuffer& operator=(const RingBuffer& other) noexcept {
        if (this != &other) {
            Storage* previous = std::exchange(storage_, retain(other.storage_));
            release(previous);
            capacity_ = other.capacity_;
            head_ = other.head_;
            count_ = other.count_;
            totalAppended_ = other.totalAppended_;
        }
        return *this;
    }
    /// The moved-from ring is empty (it allocates fresh slots if it is appended to again).
    RingBuffer(RingBuffer&& other) noexcept
        : capacity_(other.capacity_),
          storage_(std::exchange(other.storage_, nullptr)),
          head_(std::exchange(other.head_, 0)),
          count_(std::exchange(other.count_, 0)),
          totalAppended_(std::exchange(other.totalAppended_, 0)) {}
    RingBuffer& operator=(RingBuffer&& other) noexcept {
        if (this != &other) {
            release(std::exchange(storage_, std::exchange(other.storage_, nullptr)));
            capacity_ = other.capacity_;
            head_ = std::exchange(other.head_, 0);
            count_ = std::exchange(other.count_, 0);
            totalAppended_ = std::exchange(other.totalAppended_, 0);
        }
        return *this;
    }
    ~RingBuffer() { release(storage_); }

    std::int64_t capacity() const noexcept { return capacity_; }
    /// Elements held, 0 to capacity().
    std::int64_t count() const noexcept { return count_; }
    /// Appends since construction or the last removeAll(), overwritten elements included.
    std::int64_t totalAppended() const noexcept { return totalAppended_; }
    bool isEmpty() const noexcept { return count_ == 0; }

    /// Adds `element` as the newest, overwriting the oldest when the ring is full.
    void append(Element element) {
        makeUnique();
        if (__builtin_add_overflow(totalAppended_, 1, &totalAppended_)) [[unlikely]]
            std::abort();
        std::vector<Element>& slots = storage_->slots;
        if (count_ == capacity_) {
            slots[static_cast<std::size_t>(head_)] = std::move(element);
            head_ = head_ + 1 == capacity_ ? 0 : head_ + 1;
        } else {
            // Until the ring has been full head_ is 0, so the next free slot is the vector's end.
            slots.push_back(std::move(element));
            ++count_;
        }
    }

    /// The element at logical position `position` (0 is the oldest).
    const Element& operator[](std::int64_t position) const noexcept {
        if (position < 0 || position >= count_) [[unlikely]]
            std::abort();
        return slot(position);
    }

    /// The newest element; nullopt when the ring is empty.
    std::optional<Element> newest() const {
        if (count_ == 0) return std::nullopt;
        return slot(count_ - 1);
    }

    /// The last min(n, count()) elements, oldest first; empty when n < 0.
    std::vector<Element> suffix(std::int64_t n) const {
        if (n <= 0) return {};
        const std::int64_t k = n > count_ ? count_ : n;
        return std::vector<Element>(end() - static_cast<std::ptrdiff_t>(k), end());
    }

    /// Empties every slot; capacity() stays and the slots stay allocated.
    void removeAll() noexcept {
        if (isUnique()) {
            storage_->slots.clear();
        } else {
            // Shared with a copy: leave the copy its slots.
            release(std::exchange(storage_, nullptr));
        }
        head_ = 0;
        count_ = 0;
        totalAppended_ = 0;
    }

    /// The elements as two contiguous runs, oldest first: first, then second. Valid until the
    /// ring changes or is destroyed.
    std::pair<std::span<const Element>, std::span<const Element>> segments() const noexcept {
        if (count_ == 0) return {};
        const Element* data = storage_->slots.data();
        const auto head = static_cast<std::size_t>(head_);
        const auto count = static_cast<std::size_t>(count_);
        const std::size_t firstLength = count - head;  // head_ is 0 until the ring has been full
        return {std::span<const Element>(data + head, firstLength), std::span<const Element>(data, head)};
    }

    Iterator begin() const noexcept { return Iterator(this, 0); }
    Iterator end() const noexcept { return Iterator(this, static_cast<std::ptrdiff_t>(count_)); }

    /// Equal capacities and equal elements in the same logical order; head and totalAppended
    /// take no part.
    friend bool operator==(const RingBuffer& a,
                           const RingBuffer& b) requires std::equality_comparable<Element> {
        if (a.capacity_ != b.capacity_ || a.count_ != b.count_) return false;
        for (std::int64_t i = 0; i < a.count_; ++i) {
            if (!(a.slot(i) == b.slot(i))) return false;
        }
        return true;
    }

    /// A random-access iterator over the logical positions of a ring.
    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = Element;
        using difference_type = std::ptrdiff_t;
        using pointer = const Element*;
        using reference = const Element&;

        Iterator() = default;

        reference operator*() const noexcept { return (*ring_)[position_]; }
        pointer operator->() const noexcept { return &(*ring_)[position_]; }
        reference operator[](difference_type n) const noexcept { return (*ring_)[position_ + n]; }

        Iterator& operator++() noexcept {
            ++position_;
            return *this;
        }
        Iterator operator++(int) noexcept {
            Iterator old = *this;
            ++position_;
            return old;
        }
        Iterator& operator--() noexcept {
            --position_;
            return *this;
        }
        Iterator operator--(int) noexcept {
            Iterator old = *this;
            --position_;
            return old;
        }
        Iterator& operator+=(difference_type n) noexcept {
            position_ += n;
            return *this;
        }
        Iterator& operator-=(difference_type n) noexcept {
            position_ -= n;
            return *this;
        }
        friend Iterator operator+(Iterator it, difference_type n) noexcept { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) noexcept { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) noexcept { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) noexcept {
            return a.position_ - b.position_;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) noexcept {
            return a.position_ == b.position_;
        }
        friend std::strong_ordering operator<=>(const Iterator& a, const Iterator& b) noexcept {
            return a.position_ <=> b.position_;
        }

    private:
        friend class RingBuffer;
        Iterator(const RingBuffer* ring, difference_type position) noexcept
            : ring_(ring), position_(position) {}

        const RingBuffer* ring_ = nullptr;
        difference_type position_ = 0;
    };

private:
    // The slots, shared by copies of a ring. The reference count is the only state that copies on
    // different threads touch; the slots are written only by a ring that holds the one reference.
    struct Storage {
        std::atomic<std::int64_t> references{1};
        std::vector<Element> slots;
    };

    static Storage* retain(Storage* storage) noexcept {
        if (storage) storage->references.fetch_add(1, std::memory_order_relaxed);
        return storage;
    }

    static void release(Storage* storage) noexcept {
        // Release: this holder's reads of the slots happen before the last holder's writes or
        // deletion, which see the count through an acquire.
        if (storage && storage->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete storage;
    }

    bool isUnique() const noexcept {
        return storage_ && storage_->references.load(std::memory_order_acquire) == 1;
    }

    std::unique_ptr<Storage> makeStorage() const {
        auto storage = std::make_unique<Storage>();
        storage->slots.reserve(static_cast<std::size_t>(capacity_));
        return storage;
    }

    // Gives this ring slots of its own before a change.
    void makeUnique() {
        if (isUnique()) return;
        std::unique_ptr<Storage> own = makeStorage();
        if (storage_) own->slots.insert(own->slots.end(), storage_->slots.begin(), storage_->slots.end());
        release(std::exchange(storage_, own.release()));
    }

    const Element& slot(std::int64_t position) const noexcept {
        std::int64_t index = head_ + position;
        if (index >= capacity_) index -= capacity_;
        return storage_->slots[static_cast<std::size_t>(index)];
    }

    std::int64_t capacity_;
    Storage* storage_ = nullptr;
    std::int64_t head_ = 0;
    std::int64_t count_ = 0;
    std::int64_t totalAppended_ = 0;
};

}  // namespace varnel
