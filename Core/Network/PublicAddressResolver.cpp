#include "Core/Network/PublicAddressResolver.h"

#include <stdlib.h>

#include <climits>
#include <memory>
#include <utility>

#include "Foundation/Cancellation.h"
#include "Foundation/SerialQueue.h"

namespace varnel::PublicAddressResolver {

bool ResumeOnce::install(std::coroutine_handle<> waiter, Executor& executor) {
    const std::lock_guard lock(mutex_);
    if (state_.outcome) return false;
    state_.waiter = Waiter{waiter, &executor};
    return true;
}

bool ResumeOnce::finish(Outcome outcome) {
    std::optional<Waiter> waiter;
    {
        const std::lock_guard lock(mutex_);
        if (state_.outcome) return false;
        state_.outcome = std::move(outcome);
        waiter = std::exchange(state_.waiter, std::nullopt);
    }
    // The waiter may resume (and free what it owns) as soon as this is posted.
    if (waiter) waiter->executor->post(detail::resumption(waiter->handle));
    return true;
}

bool ResumeOnce::isFinished() const {
    const std::lock_guard lock(mutex_);
    return state_.outcome.has_value();
}

Outcome ResumeOnce::outcome() const {
    const std::lock_guard lock(mutex_);
    return state_.outcome.value_or(Outcome{});
}

namespace {

// The resolvers: the first answers a TXT question of class chaos for its reserved name with the
// asker's address as text; the second answers an A or AAAA question for its reserved name with
// the asker's address.
constexpr const char* firstResolverIPv4 = "1.1.1.1";
constexpr const char* firstResolverIPv6 = "2606:4700:4700::1111";
constexpr const char* firstResolverName = "whoami.cloudflare";
constexpr const char* secondResolverIPv4 = "208.67.222.222";
constexpr const char* secondResolverIPv6 = "2620:119:35::35";
constexpr const char* secondResolverName = "myip.opendns.com";
constexpr std::uint16_t dnsPort = 53;

}  // namespace

namespace exchange_detail {

// What the callbacks of one exchange share; it lives as long as the last of them.
class ExchangeState : public std::enable_shared_from_this<ExchangeState> {
public:
    ExchangeState(UDPConnection& connection, std::vector<std::uint8_t> sending, Parse parse)
        : connection_(connection), sending_(std::move(sending)), parse_(std::move(parse)) {}

    ResumeOnce resumeOnce;

    void finishWithTally() { resumeOnce.finish(tally()); }

    // On the queue.
    void onState(UDPConnection::State state) {
        if (resumeOnce.isFinished()) return;
        switch (state) {
            case UDPConnection::State::waiting:
            case UDPConnection::State::failed:
            case UDPConnection::State::cancelled:
                finishWithTally();
                break;
            case UDPConnection::State::ready:
                connection_.send(sending_, [self = shared_from_this()](bool failed) {
                    if (failed) self->finishWithTally();
                });
                receiveNext();
                break;
            case UDPConnection::State::setup:
            case UDPConnection::State::preparing:
                break;
        }
    }

private:
    Outcome tally() {
        const std::lock_guard lock(tallyMutex_);
        return tally_;
    }

    // On the queue. Once the exchange has finished the connection is no longer touched: its owner
    // may be cancelling it.
    void receiveNext() {
        if (resumeOnce.isFinished()) return;
        connection_.receiveMessage(
            [self = shared_from_this()](UDPConnection::Datagram datagram) { self->onDatagram(datagram); });
    }

    // On the queue.
    void onDatagram(const UDPConnection::Datagram& datagram) {
        if (resumeOnce.isFinished()) return;
        if (datagram.failed || datagram.length == 0) {
            finishWithTally();
            return;
        }
        std::optional<std::string> address;
        if (datagram.length <= DNSMessage::maximumResponseSize &&
            datagram.content.size() == datagram.length) {
            address = parse_(datagram.content);
        }
        bool done = false;
        Outcome outcome;
        {
            const std::lock_guard lock(tallyMutex_);
            const auto length = static_cast<long long>(datagram.length);
            tally_.bytesReceived =
                static_cast<int>(std::min<long long>(tally_.bytesReceived + length, INT_MAX));
            if (address) {
                tally_.address = std::move(address);
                done = true;
            } else {
                ++tally_.invalid;
                done = tally_.invalid >= maximumInvalidDatagrams;
            }
            outcome = tally_;
        }
        if (done) {
            resumeOnce.finish(std::move(outcome));
        } else {
            receiveNext();
        }
    }

    UDPConnection& connection_;
    const std::vector<std::uint8_t> sending_;
    const Parse parse_;
    std::mutex tallyMutex_;
    Outcome tally_;  // guarded by tallyMutex_
};

// Installs the waiting task in the exchange's ResumeOnce and, unless the exchange has already
// finished (cancelled before it began), starts the connection and the deadline.
class ExchangeStart {
public:
    ExchangeStart(std::shared_ptr<ExchangeState> state, UDPConnection& connection, Executor& queue,
                  Duration deadline, TimerID& timer)
        : state_(std::move(state)),
          connection_(connection),
          queue_(queue),
          deadline_(deadline),
          timer_(timer) {}

    bool await_ready() const noexcept { return false; }

    template <typename Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) {
        Executor& executor = *detail::taskPromise(handle).executor;
        if (!state_->resumeOnce.install(handle, executor)) return false;
        // A finish from now on posts the resumption to this task's executor, which runs it only
        // after this returns: this awaiter stays valid until then.
        connection_.setStateHandler([state = state_](UDPConnection::State s) { state->onState(s); });
        connection_.start(queue_);
        timer_ =
            queue_.scheduleAt(queue_.now() + deadline_, Duration::zero(), [state = state_](bool cancelled) {
                if (!cancelled) state->finishWithTally();
            });
        return true;
    }

    Outcome await_resume() const { return state_->resumeOnce.outcome(); }

private:
    std::shared_ptr<ExchangeState> state_;
    UDPConnection& connection_;
    Executor& queue_;
    Duration deadline_;
    TimerID& timer_;
};

// Ends a cancelled exchange with an empty outcome (not the tally).
struct FinishCancelled {
    std::shared_ptr<ExchangeState> state;
    void operator()() const { state->resumeOnce.finish(Outcome{}); }
};

}  // namespace exchange_detail

namespace {

Parse responseParser(std::uint16_t id, DNSMessage::Question question) {
    return [id, question =
                    std::move(question)](std::span<const std::uint8_t> bytes) -> std::optional<std::string> {
        auto address = DNSMessage::address(bytes, id, question);
        if (!address) return std::nullopt;
        return std::move(*address);
    };
}

}  // namespace

std::array<Server, 2> servers(bool hasIPv4) {
    using DNSMessage::Question;
    using DNSMessage::RecordClass;
    using DNSMessage::RecordType;
    return {
        Server{hasIPv4 ? firstResolverIPv4 : firstResolverIPv6, dnsPort,
               Question{firstResolverName, RecordType::txt, RecordClass::chaos}},
        Server{
            hasIPv4 ? secondResolverIPv4 : secondResolverIPv6, dnsPort,
            Question{secondResolverName, hasIPv4 ? RecordType::a : RecordType::aaaa, RecordClass::internet}},
    };
}

std::uint16_t randomQueryID() { return static_cast<std::uint16_t>(arc4random() & 0xFFFF); }

Task<Outcome> receiveAnswer(UDPConnection& connection, std::vector<std::uint8_t> sending, Duration deadline,
                            Parse parse, Executor& queue) {
    auto state =
        std::make_shared<exchange_detail::ExchangeState>(connection, std::move(sending), std::move(parse));
    const CancellationToken token = co_await cancellationToken();
    TimerID timer = 0;
    Outcome outcome;
    {
        // Runs at once when the task is already cancelled: the exchange then never starts.
        const CancellationCallback<exchange_detail::FinishCancelled> onCancel(
            token, exchange_detail::FinishCancelled{state});
        outcome = co_await exchange_detail::ExchangeStart(state, connection, queue, deadline, timer);
    }
    connection.cancel();
    if (timer != 0) queue.cancelTimer(timer);
    co_return outcome;
}

Task<Outcome> receiveAnswer(UDPConnection& connection, std::vector<std::uint8_t> sending, Duration deadline,
                            Parse parse) {
    // Destroyed at the end of this task, on the caller's executor: the connection is cancelled by
    // then, so nothing posts to the queue any more; work still queued is dropped.
    SerialQueue queue(std::string(queueThreadName), queueNiceness);
    co_return co_await receiveAnswer(connection, std::move(sending), deadline, std::move(parse), queue);
}

Task<Exchange> query(Server server, Duration deadline, UDPConnectionFactory makeConnection) {
    Exchange exchange{std::move(server), 0, 0, std::nullopt, 0};
    const CancellationToken token = co_await cancellationToken();
    if (token.stop_requested() || exchange.server.port == 0) co_return exchange;
    const std::uint16_t id = randomQueryID();
    auto bytes = DNSMessage::query(id, exchange.server.question);
    if (!bytes) co_return exchange;
    std::unique_ptr<UDPConnection> connection = makeConnection(exchange.server.host, exchange.server.port);
    if (!connection) co_return exchange;
    const int bytesSent = static_cast<int>(bytes->size());
    const Outcome outcome = co_await receiveAnswer(*connection, std::move(*bytes), deadline,
                                                   responseParser(id, exchange.server.question));
    connection->cancel();
    if (token.stop_requested()) co_return exchange;
    exchange.bytesSent = bytesSent;
    exchange.bytesReceived = outcome.bytesReceived;
    exchange.address = outcome.address;
    exchange.invalidDatagrams = outcome.invalid;
    co_return exchange;
}

Task<std::optional<std::string>> lookUp(std::vector<Server> servers, UDPConnectionFactory makeConnection) {
    const CancellationToken token = co_await cancellationToken();
    for (const Server& server : servers) {
        if (token.stop_requested()) co_return std::nullopt;
        const std::uint16_t id = randomQueryID();
        auto bytes = DNSMessage::query(id, server.question);
        if (!bytes || server.port == 0) continue;
        std::unique_ptr<UDPConnection> connection = makeConnection(server.host, server.port);
        if (!connection) continue;
        const Outcome outcome = co_await receiveAnswer(*connection, std::move(*bytes), timeout,
                                                       responseParser(id, server.question));
        connection->cancel();
        if (outcome.address) co_return outcome.address;
    }
    co_return std::nullopt;
}

Task<std::optional<std::string>> lookUp(bool hasIPv4, UDPConnectionFactory makeConnection) {
    const auto list = servers(hasIPv4);
    co_return co_await lookUp(std::vector<Server>(list.begin(), list.end()), std::move(makeConnection));
}

}  // namespace varnel::PublicAddressResolver
