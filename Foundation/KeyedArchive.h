#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Foundation/DefaultsValue.h"

namespace varnel {

/// A keyed archive, the object graph an archiver writes as a property list, read as far as a
/// reader of plain records needs: the archive's frame, references between objects, the class name
/// of an object and the elements of an archived array. Decoding a record's own fields is the
/// caller's.
///
/// The property list is a dictionary of:
/// - "$archiver": the text `archiverName`;
/// - "$objects": the array of every object; object 0 is the text "$null", and a reference to it
///   stands for no object;
/// - "$top": a dictionary of references, the root object under `rootKey`.
/// An object that is an instance is a dictionary: its "$class" refers to a class object (a
/// dictionary whose "$classname" is the class name), its other members are its fields. A
/// reference is the one-member dictionary {"CF$UID": n} the property-list readers give for it.
///
/// The archive only looks at the value it was read from, which must outlive it. Every lookup
/// checks what it finds; none follows references further than it says, so cycles in the graph
/// cannot make it loop.
class KeyedArchive {
public:
    /// The value of "$archiver" in the archives read here.
    static constexpr std::string_view archiverName = "NSKeyedArchiver";
    /// The key of "$top" under which the root object is referred to.
    static constexpr std::string_view rootKey = "root";
    /// The reference that stands for no object.
    static constexpr std::uint64_t nullReference = 0;

    /// The archive `propertyList` holds, or nullopt when it is not one: not a dictionary, or
    /// "$archiver" not `archiverName`, "$objects" not an array starting with "$null", "$top" not
    /// a dictionary.
    static std::optional<KeyedArchive> read(const DefaultsValue& propertyList);

    /// The object number `value` refers to, when it is a reference: {"CF$UID": n} with n ≥ 0.
    static std::optional<std::uint64_t> reference(const DefaultsValue& value);

    /// The reference under `key` in "$top"; nullopt when it is missing or not a reference.
    std::optional<std::uint64_t> topReference(std::string_view key) const;

    /// Object `number` of the archive; nullptr for `nullReference` and for a number past the
    /// objects.
    const DefaultsValue* object(std::uint64_t number) const;

    /// The class name of `instance`: the "$classname" text of the class object its "$class"
    /// refers to. nullopt when `instance` is not an instance or its class object is not sound.
    std::optional<std::string_view> className(const DefaultsValue& instance) const;

    /// The references to the elements of `instance`, an archived array (class "NSArray" or
    /// "NSMutableArray", its elements in "NS.objects"). nullopt when `instance` is not an array
    /// or an element is not a reference.
    std::optional<std::vector<std::uint64_t>> arrayElements(const DefaultsValue& instance) const;

private:
    KeyedArchive(const DefaultsArray& objects, const DefaultsDictionary& top)
        : objects_(&objects), top_(&top) {}

    const DefaultsArray* objects_;
    const DefaultsDictionary* top_;
};

}  // namespace varnel
