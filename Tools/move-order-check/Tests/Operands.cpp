// Operands the move order check must refuse (each marked "refused" on its line) and the ones it
// must let through. Compiled by check-refusals with the plugin, never built into a program.
#include <map>
#include <memory>
#include <string>
#include <tuple>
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
    std::string joined = text;
    // Sequenced: an assignment, braces, a stream, and a value read before the call.
    joined = std::move(text);
    std::vector<std::string> list{joined, std::move(joined)};
    const std::string copy = joined;
    both(copy, std::move(joined));
}

void Pair::moveOwn() {
    both(std::move(own), own);  // refused
}

// The update check's fault in a member function: the description is built beside the move of the
// member it describes.
class Refusal {
public:
    std::string describe() const;
    static std::string heading();
    void send();
    void sendSequenced();

private:
    std::string cause_;
    std::string text_;
    std::unique_ptr<Cause> owned_;
    std::vector<std::string> lines_;
};

void use(const Refusal& refusal, std::string cause);
void take(Refusal refusal, std::string text);
void with(std::string moved, const Refusal* refusal);
void keep(std::unique_ptr<Cause> cause, std::string description);
void keep(Cause* cause, std::string description);

void Refusal::send() {
    both(std::move(cause_), describe());        // refused
    both(this->describe(), std::move(cause_));  // refused
    use(*this, std::move(cause_));              // refused
    take(std::move(*this), text_);              // refused
    both(std::move(text_), cause_);
    both(std::move(cause_), heading());
    with(std::move(cause_), this);
    both(static_cast<std::string&&>(cause_), cause_);  // refused
    keep(std::move(owned_), owned_->description);      // refused
    keep(owned_.release(), owned_->description);       // refused
    both(std::exchange(cause_, {}), describe());       // refused
    both(std::move(lines_[0]), lines_[0]);             // refused
    both(std::move(lines_[0]), lines_[1]);
}

void Refusal::sendSequenced() {
    // Read into a local first, or sequenced by braces, a stream or an assignment's sides.
    const std::string description = describe();
    both(std::move(cause_), description);
    std::vector<std::string> list{describe(), std::move(cause_)};
    text_ = std::move(cause_);
    const bool empty = cause_.empty() && describe().empty();
    (void)empty;
}

struct Report {
    std::string locationID;
    std::string body;
};

void parts(std::vector<std::string> lines, std::map<std::string, std::string> names, std::string key,
           std::unique_ptr<Pair> owned, std::shared_ptr<Pair> shared, Pair* raw, Pair pair,
           std::tuple<int, std::string> tuple) {
    both(std::move(lines[0]), lines[0]);         // refused
    both(lines.front(), std::move(lines[0]));    // refused
    both(std::move(names[key]), names[key]);     // refused
    both(std::move(names.at(key)), names[key]);  // refused
    both(std::move(names[key]), names.at("other"));
    both(std::move(owned->first), owned->first);      // refused
    both(std::move((*shared).first), shared->first);  // refused
    both(std::move(raw->first), raw->first);          // refused
    both(std::move(owned->first), owned->second);
    std::string& alias = pair.first;
    both(std::move(alias), pair.first);  // refused
    both(std::move(alias), pair.second);
    auto& [first, second, own] = pair;
    both(std::move(first), pair.first);  // refused
    both(std::move(first), second);
    auto& [number, text] = tuple;
    both(std::move(text), text);  // refused
    (void)number;
    (void)own;
    // C++17 evaluates an assignment's right side first, whatever the compiler.
    std::map<std::string, Report> reports;
    Report report;
    reports[report.locationID] = Report{std::move(report.locationID), ""};  // refused
    reports[report.locationID] = Report{"", std::move(report.body)};
    const std::string id = report.locationID;
    reports[id] = Report{std::move(report)};
    report = std::move(report);
    report.body = std::move(report.locationID);
}

template <class T>
T built(std::string value) {
    return T(std::move(value), value);  // refused
}

template <class T>
void held(std::string value) {
    T made(std::move(value), value);  // refused
    T listed{value, std::move(value)};
}

}  // namespace move_order_cases
