/*
 * Validates the frame of a keyed archive and follows one reference at a time, holding only
 * pointers into the DefaultsValue it was read from. read() checks the three top-level members and
 * the "$null" placeholder. reference() recognises {"CF$UID": n}, and object() maps a number to an
 * element of "$objects". className() and arrayElements() chain these lookups and give nullopt at
 * the first one that fails. Nothing is copied, so every returned pointer or string_view lives only
 * as long as the property list.
 */
#include "Foundation/KeyedArchive.h"

#include <string>

#include "Foundation/PropertyListReader.h"

namespace varnel {

namespace {

/// The member `key` of `dictionary`, or nullptr.
const DefaultsValue* member(const DefaultsDictionary& dictionary, std::string_view key) {
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : &found->second;
}

template <class T>
const T* memberAs(const DefaultsDictionary& dictionary, std::string_view key) {
    // Yields nullptr both when the key is missing and when its value has another type; callers
    // cannot tell the two apart.
    const DefaultsValue* value = member(dictionary, key);
    return value ? value->as<T>() : nullptr;
}

}  // namespace

std::optional<KeyedArchive> KeyedArchive::read(const DefaultsValue& propertyList) {
    const auto* archive = propertyList.as<DefaultsDictionary>();
    if (!archive) return std::nullopt;
    const auto* archiver = memberAs<std::string>(*archive, "$archiver");
    const auto* objects = memberAs<DefaultsArray>(*archive, "$objects");
    const auto* top = memberAs<DefaultsDictionary>(*archive, "$top");
    if (!archiver || *archiver != archiverName || !objects || !top) return std::nullopt;
    // An empty "$objects" fails here, because front() is only taken when the array has an element.
    const auto* null = objects->empty() ? nullptr : objects->front().as<std::string>();
    if (!null || *null != "$null") return std::nullopt;
    return KeyedArchive(*objects, *top);
}

std::optional<std::uint64_t> KeyedArchive::reference(const DefaultsValue& value) {
    const auto* dictionary = value.as<DefaultsDictionary>();
    // Requiring exactly one member keeps an instance dictionary that happens to hold "CF$UID" from
    // reading as a reference.
    if (!dictionary || dictionary->size() != 1) return std::nullopt;
    const auto* number = memberAs<std::int64_t>(*dictionary, propertyListUIDKey);
    // Negative numbers are refused, so the cast to unsigned below cannot wrap.
    if (!number || *number < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*number);
}

std::optional<std::uint64_t> KeyedArchive::topReference(std::string_view key) const {
    const DefaultsValue* value = member(*top_, key);
    return value ? reference(*value) : std::nullopt;
}

const DefaultsValue* KeyedArchive::object(std::uint64_t number) const {
    // Number 0 is the "$null" placeholder, so it yields nullptr like an out-of-range number; with
    // five objects, only 1 to 4 resolve.
    if (number == nullReference || number >= objects_->size()) return nullptr;
    return &(*objects_)[static_cast<std::size_t>(number)];
}

std::optional<std::string_view> KeyedArchive::className(const DefaultsValue& instance) const {
    const auto* fields = instance.as<DefaultsDictionary>();
    // Each step is null whenever the one before it was, so any failure along the way ends in
    // nullopt without a separate check.
    const DefaultsValue* classReference = fields ? member(*fields, "$class") : nullptr;
    const std::optional<std::uint64_t> number = classReference ? reference(*classReference) : std::nullopt;
    const DefaultsValue* classObject = number ? object(*number) : nullptr;
    const auto* description = classObject ? classObject->as<DefaultsDictionary>() : nullptr;
    const auto* name = description ? memberAs<std::string>(*description, "$classname") : nullptr;
    if (!name) return std::nullopt;
    return std::string_view(*name);
}

std::optional<std::vector<std::uint64_t>> KeyedArchive::arrayElements(const DefaultsValue& instance) const {
    const std::optional<std::string_view> name = className(instance);
    // An absent name compares unequal to both texts and is rejected. A name is only found for a
    // dictionary instance, so the as<DefaultsDictionary>() below is not null.
    if (name != "NSArray" && name != "NSMutableArray") return std::nullopt;
    const auto* elements = memberAs<DefaultsArray>(*instance.as<DefaultsDictionary>(), "NS.objects");
    if (!elements) return std::nullopt;
    std::vector<std::uint64_t> references;
    references.reserve(elements->size());
    for (const DefaultsValue& element : *elements) {
        const std::optional<std::uint64_t> number = reference(element);
        // A single element that is not a reference rejects the whole array; references to 0 are
        // kept for the caller, and object() turns them into nullptr.
        if (!number) return std::nullopt;
        references.push_back(*number);
    }
    return references;
}

}  // namespace varnel
