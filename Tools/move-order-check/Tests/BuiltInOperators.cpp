// The operands of a built-in operator are evaluated in an unspecified order too, but for those C++17
// sequences: the left operand of &&, ||, the comma, <<, >>, [], .* and ->* comes first, an
// assignment's right side comes before its left, and a conditional's condition before the branch it
// picks. Compiled by check-refusals with the plugin: the lines it refuses are those marked "refused".
#include <compare>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace move_order_operator_cases {

std::size_t consume(std::vector<int> values);
// Takes a reference and moves from it when it runs, which may be before the other operand.
std::size_t drain(std::vector<int>&& values);
bool consumed(std::string text);
struct Counter {
    std::size_t count = 0;
};
std::size_t take(Counter counter);
std::size_t* slots(std::size_t count);
Counter* counterAt(std::size_t index);
std::size_t Counter::*field(std::size_t index);

void unsequenced(std::vector<int> values, Counter counter) {
    std::size_t total = consume(std::move(values)) + values.size();      // refused
    total = values.size() - consume(std::move(values));                  // refused
    total = consume(std::move(values)) * values.size();                  // refused
    total = consume(std::move(values)) / values.size();                  // refused
    total = consume(std::move(values)) % values.size();                  // refused
    total = consume(std::move(values)) & values.size();                  // refused
    total = consume(std::move(values)) | values.size();                  // refused
    total = consume(std::move(values)) ^ values.size();                  // refused
    bool order = consume(std::move(values)) < values.size();             // refused
    order = consume(std::move(values)) > values.size();                  // refused
    order = consume(std::move(values)) <= values.size();                 // refused
    order = consume(std::move(values)) >= values.size();                 // refused
    order = consume(std::move(values)) == values.size();                 // refused
    order = consume(std::move(values)) != values.size();                 // refused
    const auto compared = consume(std::move(values)) <=> values.size();  // refused
    total = drain(std::move(values)) + values.size();                    // refused
    total = take(std::move(counter)) + counter.count;                    // refused
    // Deep inside one operand of a larger expression.
    total = 1 + (consume(std::move(values)) + 2) * values[0];  // refused
    (void)total;
    (void)order;
    (void)compared;
}

template <class Values>
std::size_t measured(Values values) {
    return consume(std::move(values)) + values.size();  // refused
}

void sequenced(std::vector<int> values, std::string text, std::size_t total) {
    bool order = text.empty() && consumed(std::move(text));
    order = text.empty() || consumed(std::move(text));
    total = (order = values.empty(), consume(std::move(values)));
    total = values.size() << consume(std::move(values));
    total = values.size() >> consume(std::move(values));
    total = slots(values.size())[consume(std::move(values))];
    total = counterAt(values.size())->*field(consume(std::move(values)));
    total = (*counterAt(values.size())).*field(consume(std::move(values)));
    slots(consume(std::move(values)))[0] = values.size();
    slots(consume(std::move(values)))[0] += values.size();
    total = values.empty() ? 0 : consume(std::move(values));
    total = order ? consume(std::move(values)) : values.size();
    // Unevaluated: nothing is read.
    total = consume(std::move(values)) + sizeof(values);
    // Different values.
    total = consume(std::move(values)) + text.size();
    (void)order;
    (void)total;
}

}  // namespace move_order_operator_cases
