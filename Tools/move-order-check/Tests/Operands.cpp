// Operands the move order check must refuse (each marked "refused" on its line) and the ones it
// must let through. Compiled by check-refusals with the plugin, never built into a program.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace move_order_cases {

struct Cause {
    std::string description;
};
struct Pair {
    std::string first;
    std::string second;
    std::string own;
    void moveOwn();
};

std::string refusal(std::string text, std::shared_ptr<Cause> cause);
void both(std::string first, std::string second);

template <class T>
void forwarded(T&& value) {
    both(value, std::forward<T>(value));  // refused
}

void operands(std::shared_ptr<Cause> cause, std::string text, Pair pair) {
    // The update check's fault: the text reads the cause that the other argument moves.
    refusal("cannot be saved (" + cause->description + ")", std::move(cause));  // refused
    both(text, std::move(text));                                                // refused
    both(std::move(text), std::move(text));                                     // refused
    both(std::move(pair.first), pair.first);                                    // refused
    both(std::move(pair.first), pair.second);
    both(std::string([text] { return text; }()), std::move(text));  // refused
    std::string joined = text + std::move(text);                    // refused
    // Sequenced: an assignment, braces, a stream, and a value read before the call.
    joined = std::move(text);
    std::vector<std::string> list{joined, std::move(joined)};
    const std::string copy = joined;
    both(copy, std::move(joined));
}

void Pair::moveOwn() {
    both(std::move(own), own);  // refused
}

}  // namespace move_order_cases
