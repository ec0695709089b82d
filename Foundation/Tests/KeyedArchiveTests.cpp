/*
 * Tests KeyedArchive, a reader for NSKeyedArchiver property lists held as DefaultsValue trees. The
 * helpers build a minimal archive: "$objects" is an array whose slot 0 is "$null", references are
 * one-member dictionaries {"CF$UID": n} that index that array, and "$top" maps names to
 * references. The tests walk from the top reference to the root, its class name and its array
 * elements. They also list the inputs read refuses and check how strictly references, classes and
 * arrays are validated on malformed objects.
 */
#include "Foundation/KeyedArchive.h"

#include <gtest/gtest.h>

#include <string>

namespace varnel {
namespace keyed_archive_tests {

// A reference: a dictionary whose only member is "CF$UID", holding the object number.
DefaultsValue ref(std::int64_t number) {
    return DefaultsValue(DefaultsDictionary{{"CF$UID", DefaultsValue(number)}});
}

DefaultsValue dictionary(DefaultsDictionary members) { return DefaultsValue(std::move(members)); }

// A class object: "$classname" plus the "$classes" chain of that name and NSObject.
DefaultsValue classObject(const char* name) {
    return dictionary(
        {{"$classname", DefaultsValue(name)},
         {"$classes", DefaultsValue(DefaultsArray{DefaultsValue(name), DefaultsValue("NSObject")})}});
}

/// The objects of an archive whose root (object 1) is an array of the one instance at 3 of class
/// "Thing" (2); the array's class is object 4.
DefaultsArray thingObjects() {
    // The position in this array is the object number: 0 is "$null", 1 the root array, 2 class
    // Thing, 3 the Thing instance and 4 class NSArray.
    return {
        DefaultsValue("$null"),
        dictionary({{"NS.objects", DefaultsValue(DefaultsArray{ref(3)})}, {"$class", ref(4)}}),
        classObject("Thing"),
        dictionary({{"$class", ref(2)}, {"size", DefaultsValue(3)}}),
        classObject("NSArray"),
    };
}

// The objects can be replaced, so the same header wraps broken object lists in the refusal tests.
DefaultsDictionary archive(DefaultsArray objects = thingObjects()) {
    return {
        {"$archiver", DefaultsValue("NSKeyedArchiver")},
        {"$version", DefaultsValue(100000)},
        {"$objects", DefaultsValue(std::move(objects))},
        {"$top", dictionary({{"root", ref(1)}})},
    };
}

DefaultsDictionary withMember(DefaultsDictionary members, const char* key, DefaultsValue value) {
    // insert_or_assign overwrites an existing member, which swaps a valid member for a broken one.
    members.insert_or_assign(key, std::move(value));
    return members;
}

TEST(KeyedArchiveTests, WalksFromTheTopToTheRootArraysElements) {
    const DefaultsValue plist(archive());
    const std::optional<KeyedArchive> a = KeyedArchive::read(plist);
    ASSERT_TRUE(a);
    const std::optional<std::uint64_t> root = a->topReference(KeyedArchive::rootKey);
    ASSERT_EQ(root, 1u);
    // object turns a number into the dictionary in "$objects".
    const DefaultsValue* array = a->object(*root);
    ASSERT_TRUE(array);
    // className follows the object's "$class" reference to that class object's "$classname".
    EXPECT_EQ(a->className(*array), "NSArray");
    const auto elements = a->arrayElements(*array);
    ASSERT_EQ(elements, std::vector<std::uint64_t>{3});
    const DefaultsValue* thing = a->object(3);
    ASSERT_TRUE(thing);
    EXPECT_EQ(a->className(*thing), "Thing");
    // The Thing instance has no "NS.objects", so it gives no element list at all rather than an
    // empty one.
    EXPECT_FALSE(a->arrayElements(*thing));

    // The null reference and numbers past the objects name nothing.
    EXPECT_FALSE(a->object(KeyedArchive::nullReference));
    EXPECT_FALSE(a->object(5));
    EXPECT_FALSE(a->object(~std::uint64_t{0}));
    EXPECT_FALSE(a->topReference("other"));
}

TEST(KeyedArchiveTests, RefusesWhatIsNotAnArchive) {
    DefaultsArray withoutNull = thingObjects();
    // Slot 0 must be exactly the string "$null".
    withoutNull.front() = DefaultsValue("null");
    const struct {
        const char* what;
        DefaultsValue plist;
    } cases[] = {
        {"an array", DefaultsValue(DefaultsArray{})},
        {"no archiver",
         [] {
             DefaultsDictionary d = archive();
             d.erase("$archiver");
             return DefaultsValue(d);
         }()},
        {"another archiver", dictionary(withMember(archive(), "$archiver", DefaultsValue("Other")))},
        {"objects not an array", dictionary(withMember(archive(), "$objects", dictionary({})))},
        {"no objects at all", dictionary(archive({}))},
        {"object 0 not $null", dictionary(archive(withoutNull))},
        {"top not a dictionary",
         dictionary(withMember(archive(), "$top", DefaultsValue(DefaultsArray{ref(1)})))},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(KeyedArchive::read(c.plist)) << c.what;
}

TEST(KeyedArchiveTests, AReferenceIsExactlyOneWholeNumberAtLeastZero) {
    // Reference 0 is valid and points to the "$null" slot. A negative number, a bare number, a
    // floating 1.0 and an extra member are each refused.
    EXPECT_EQ(KeyedArchive::reference(ref(0)), 0u);
    EXPECT_EQ(KeyedArchive::reference(ref(12)), 12u);
    EXPECT_FALSE(KeyedArchive::reference(ref(-1)));
    EXPECT_FALSE(KeyedArchive::reference(DefaultsValue(3)));
    EXPECT_FALSE(KeyedArchive::reference(dictionary({{"CF$UID", DefaultsValue(1.0)}})));
    EXPECT_FALSE(
        KeyedArchive::reference(dictionary({{"CF$UID", DefaultsValue(1)}, {"x", DefaultsValue(1)}})));
}

TEST(KeyedArchiveTests, ClassNamesAndArraysAreChecked) {
    DefaultsArray objects = thingObjects();
    // Objects 5 to 12 are added after the five standard ones. Each comment gives the object's
    // number.
    objects.push_back(dictionary({{"$class", ref(0)}}));            // 5: class is null
    objects.push_back(dictionary({{"$class", ref(3)}}));            // 6: class has no name
    objects.push_back(dictionary({{"$class", ref(99)}}));           // 7: class past the end
    objects.push_back(dictionary({{"$class", DefaultsValue(2)}}));  // 8: class not a reference
    objects.push_back(dictionary({{"$class", ref(4)}}));            // 9: array without elements
    objects.push_back(dictionary({{"$class", ref(4)},               // 10: element not a reference
                                  {"NS.objects", DefaultsValue(DefaultsArray{DefaultsValue(3)})}}));
    objects.push_back(classObject("NSMutableArray"));   // 11
    objects.push_back(dictionary({{"$class", ref(11)},  // 12: a mutable array
                                  {"NS.objects", DefaultsValue(DefaultsArray{ref(3), ref(0)})}}));
    const DefaultsValue plist(archive(std::move(objects)));
    const std::optional<KeyedArchive> a = KeyedArchive::read(plist);
    ASSERT_TRUE(a);
    // Each of these has a bad "$class", so it gives neither a class name nor elements. Object 5
    // points at the "$null" string, and object 6 points at an instance with no "$classname".
    for (std::uint64_t number : {5, 6, 7, 8}) {
        EXPECT_FALSE(a->className(*a->object(number))) << number;
        EXPECT_FALSE(a->arrayElements(*a->object(number))) << number;
    }
    // A class object has no "$class" member of its own.
    EXPECT_FALSE(a->className(*a->object(2)));  // a class object is no instance
    // Object 9 is of array class but has no "NS.objects". Object 10 holds a plain number among its
    // elements, so its whole list is refused.
    EXPECT_FALSE(a->arrayElements(*a->object(9)));
    EXPECT_FALSE(a->arrayElements(*a->object(10)));
    // NSMutableArray is taken like NSArray. Elements come back in order, and a reference to 0 is
    // kept as one.
    EXPECT_EQ(a->arrayElements(*a->object(12)), (std::vector<std::uint64_t>{3, 0}));
}

}  // namespace keyed_archive_tests
}  // namespace varnel
