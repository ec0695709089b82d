// A move bound to a reference parameter moves nothing before the callee runs, and the callee runs
// after every argument: those lines pass. A parameter taken by value is made, by moving, among the
// other arguments, and a call nested in an argument runs among them too: those lines are refused.
// Compiled by check-refusals with the plugin: the lines it refuses are those marked "refused".
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

namespace move_order_reference_cases {

struct Entry {
    Entry(std::string name, std::size_t length);
    std::string name;
    std::size_t length = 0;
};
struct Keeper {
    Keeper(std::string&& name, std::size_t length);
    void keep(std::string&& name, std::size_t length);
    void operator()(std::string&& name, std::size_t length);
    Keeper& operator<<(std::string&& name);
    std::size_t operator+(std::size_t length) &&;
    bool operator==(const Keeper& other) const;
    std::size_t size() const;
};
struct Named {
    std::string name;
};
Named operator+(Named left, Named right);
bool operator==(const Named& left, const std::string& right);
bool operator==(Named left, std::size_t length);
struct Counter {
    int value = 0;
};

void byReference(std::string&& name, std::size_t length);
void byConstReference(const std::string& name, std::size_t length);
void byValue(std::string name, std::size_t length);
void referenceAndCopy(std::string&& name, std::string copy);
void twoReferences(std::string&& first, std::string&& second);
void named(Named&& value, std::size_t length);
std::size_t drain(std::string&& name);
template <class... Arguments>
void forwardAll(Arguments&&... arguments);
template <class Argument>
void forwardOne(Argument&& argument, std::size_t length);
void cVariadic(const char* format, ...);

void bound(std::string name, std::vector<std::string> names, std::vector<Entry> entries,
           std::map<std::string, std::size_t> lengths, Keeper keeper, Named value) {
    // Bound to a reference (a forwarding one too, or an operator's object): moved by the callee.
    entries.emplace_back(std::move(name), name.size());
    auto entry = std::make_unique<Entry>(std::move(name), name.size());
    auto shared = std::make_shared<Entry>(std::move(name), name.size());
    auto pair = std::make_pair(std::move(name), name.size());
    std::invoke(byValue, std::move(name), name.size());
    lengths.try_emplace(std::move(name), name.size());
    byReference(std::move(name), name.size());
    byConstReference(std::move(name), name.size());
    byReference(static_cast<std::string&&>(name), name.size());
    forwardAll(std::move(name), name.size(), name);
    forwardOne(std::move(name), name.size());
    named(std::move(value), value.name.size());
    auto view = std::move(names) | std::views::take(names.size());
    const std::string joined = name + std::move(name);
    keeper.keep(std::move(name), name.size());
    keeper(std::move(name), name.size());
    Keeper made(std::move(name), name.size());
    [](std::string&&, std::size_t) {}(std::move(name), name.size());
    [](auto&&, std::size_t) {}(std::move(name), name.size());
    const std::size_t sum = std::move(keeper) + keeper.size();
    bool same = std::move(keeper) == keeper;
    same = std::move(keeper) != keeper;
    same = std::move(value) == value.name;
    same = std::move(value) != value.name;
    // The copy is made before the callee moves the other argument.
    referenceAndCopy(std::move(name), name);
    (void)entry;
    (void)shared;
    (void)pair;
    (void)view;
    (void)joined;
    (void)sum;
    (void)same;
}

void moved(std::string name, std::vector<Entry> entries,
           std::function<void(std::string, std::size_t)> function, Named value, Counter counter) {
    // Taken by value: the parameter is made, by moving, among the other arguments.
    byValue(std::move(name), name.size());                            // refused
    function(std::move(name), name.size());                           // refused
    [](std::string, std::size_t) {}(std::move(name), name.size());    // refused
    Entry made(std::move(name), name.size());                         // refused
    entries.emplace_back(std::string(std::move(name)), name.size());  // refused
    cVariadic("%d %d", std::move(counter), counter.value);            // refused
    const Named sum = value + std::move(value);                       // refused
    bool same = std::move(value) == value.name.size();                // refused
    same = std::move(value) != value.name.size();                     // refused
    // Moved by a parameter taken by value beside the reference, or by a nested call.
    referenceAndCopy(std::move(name), std::move(name));                                  // refused
    byReference(std::move(name), drain(std::move(name)));                                // refused
    forwardAll(std::move(name), std::string(std::move(name)));                           // refused
    byReference(std::move(name), [moved = std::move(name)] { return moved.size(); }());  // refused
    byValue(std::to_string(drain(std::move(name))), name.size());                        // refused
    // Bound twice: the callee moves from one value twice.
    twoReferences(std::move(name), std::move(name));  // refused
    forwardAll(std::move(name), std::move(name));     // refused
    (void)sum;
    (void)same;
}

template <class T>
std::unique_ptr<T> makeNamed(std::string name) {
    return std::make_unique<T>(std::move(name), name.size());
}

template <class T>
void forwarded(T&& value) {
    auto pair = std::make_pair(std::forward<T>(value), value.size());
    // Unqualified: the function called is looked up again when the template is instantiated, and
    // may take the value by value then.
    forwardOne(std::forward<T>(value), value.size());  // refused
    (void)pair;
}

}  // namespace move_order_reference_cases
