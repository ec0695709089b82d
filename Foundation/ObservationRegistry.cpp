#include "Foundation/ObservationRegistry.h"

#include <cassert>

namespace varnel {

using observation_detail::ObservationLink;
using observation_detail::ObservationNode;
using observation_detail::ObservedCore;

thread_local ObservationRegistry ObservationRegistry::instance;

ObservationRegistry::~ObservationRegistry() {
    while (freeLinks_ != nullptr) {
        ObservationLink* next = freeLinks_->nodeNext;
        delete freeLinks_;
        freeLinks_ = next;
    }
}

void ObservationRegistry::registerRead(const ObservedCore& property) {
    for (Scope* scope = scope_; scope != nullptr; scope = scope->outer) {
        ObservationNode* node = scope->node;
        // Already registered? The newest registration (the tail) is the likeliest match, since
        // a read function tends to read a property several times in a row.
        bool found = false;
        if (ObservationLink* head = property.links; head != nullptr) {
            ObservationLink* link = head->propertyPrevious;
            do {
                if (link->node == node) {
                    found = true;
                    break;
                }
                link = link->propertyPrevious;
            } while (link != head->propertyPrevious);
        }
        if (found) continue;

        ObservationLink* link = freeLinks_;
        if (link != nullptr)
            freeLinks_ = link->nodeNext;
        else
            link = new ObservationLink;
        *link = ObservationLink{};
        link->node = node;
        link->property = const_cast<ObservedCore*>(&property);
        // Append to the property's circular list, so observers of one field are queued in the
        // order they registered.
        if (ObservationLink* head = property.links; head == nullptr) {
            link->propertyPrevious = link->propertyNext = link;
            property.links = link;
        } else {
            ObservationLink* tail = head->propertyPrevious;
            link->propertyPrevious = tail;
            link->propertyNext = head;
            tail->propertyNext = link;
            head->propertyPrevious = link;
        }
        // Prepend to the observation's list; its order does not matter.
        link->nodeNext = node->links;
        if (node->links != nullptr) node->links->nodePrevious = link;
        node->links = link;
    }
}

void ObservationRegistry::didChange(const ObservedCore& property) {
    if (ObservationLink* head = property.links; head != nullptr) {
        ObservationLink* link = head;
        do {
            ObservationNode* node = link->node;
            if (!node->queued) {
                node->queued = true;
                node->queueIndex = queue_.size();
                queue_.push_back(node);
            }
            link = link->propertyNext;
        } while (link != head);
    }
    if (depth_ == 0 && head_ < queue_.size()) deliver();
}

void ObservationRegistry::unlink(ObservationLink* link) noexcept {
    ObservedCore& property = *link->property;
    if (link->propertyNext == link) {
        property.links = nullptr;
    } else {
        link->propertyPrevious->propertyNext = link->propertyNext;
        link->propertyNext->propertyPrevious = link->propertyPrevious;
        if (property.links == link) property.links = link->propertyNext;
    }
    ObservationNode& node = *link->node;
    if (link->nodePrevious != nullptr)
        link->nodePrevious->nodeNext = link->nodeNext;
    else
        node.links = link->nodeNext;
    if (link->nodeNext != nullptr) link->nodeNext->nodePrevious = link->nodePrevious;

    link->nodeNext = freeLinks_;
    freeLinks_ = link;
}

void ObservationRegistry::unlinkAll(ObservationNode& node) noexcept {
    while (node.links != nullptr)
        unlink(node.links);
}

void ObservationRegistry::unlinkAll(const ObservedCore& property) noexcept {
    while (property.links != nullptr)
        unlink(property.links);
}

void ObservationRegistry::dequeue(ObservationNode& node) noexcept {
    if (!node.queued) return;
    assert(node.queueIndex < queue_.size() && queue_[node.queueIndex] == &node);
    queue_[node.queueIndex] = nullptr;
    node.queued = false;
}

void ObservationRegistry::release(ObservationNode* node) noexcept {
    if (node == nullptr) return;
    unlinkAll(*node);
    dequeue(*node);
    node->active = false;
    if (node->running)
        node->orphaned = true;
    else
        delete node;
}

void ObservationRegistry::deliver() noexcept {
    // A callback may write outside a batch, which delivers again from inside the callback; that
    // inner delivery takes the entries still queued here as well, so the queue is one FIFO shared
    // by every level and is emptied only when it is fully delivered.
    while (head_ < queue_.size()) {
        ObservationNode* node = queue_[head_++];
        if (node == nullptr) continue;
        node->queued = false;
        fire(*node);
    }
    queue_.clear();
    head_ = 0;
}

void ObservationRegistry::fire(ObservationNode& node) noexcept {
    unlinkAll(node);
    if (!node.rearming) {
        // One-shot: done before the callback runs, so the callback may destroy the handle or
        // replace it with a new observation.
        node.active = false;
        std::function<void()> onChange = std::move(node.onChange);
        node.onChange = nullptr;
        if (onChange) onChange();
        return;
    }
    node.running = true;
    if (node.onChange) node.onChange();
    if (node.active && !node.orphaned && node.read) track(node, node.read);
    node.running = false;
    if (node.orphaned) delete &node;
}

}  // namespace varnel
