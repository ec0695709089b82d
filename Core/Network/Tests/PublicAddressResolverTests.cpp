/*
 * Exercises the public-address resolver in three layers. receiveAnswer is a single send-and-listen
 * exchange run on a ManualExecutor's virtual time. ResumeOnce lets one finisher resume a waiting
 * coroutine. lookUp and query make connections through a factory and run on a RunLoop, with each
 * exchange on its own queue. FakeConnection stands in for the UDP connection: it plays scripted
 * replies built from the query it was sent, and it logs starts, sends, receives, cancels and queue
 * thread names into a shared Record that the tests inspect afterwards.
 */
#include "Core/Network/PublicAddressResolver.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "Core/Network/Tests/Support/DNSResponses.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/RunLoop.h"
#include "Foundation/TaskHandle.h"

namespace varnel {
namespace public_address_resolver_tests {

using namespace std::chrono_literals;
using namespace PublicAddressResolver;
using Bytes = std::vector<std::uint8_t>;
using State = UDPConnection::State;
using Datagram = UDPConnection::Datagram;

// Wraps bytes as a whole, successful datagram: the length field equals the byte count and the
// failure flag is false, unlike the cut and failed datagrams built in the cases below.
Datagram datagramOf(const Bytes& bytes) { return Datagram{bytes, bytes.size(), false}; }

using testing::responseTo;

// A connection played by the test. It records what the exchange does with it; on `start` it
// posts the scripted state, and each `receiveMessage` takes the next scripted reply (made from the
// query sent) or, when the script is exhausted, is held until the test delivers something.
// Thread-safe, so it also serves exchanges on a real serial queue.
class FakeConnection final : public UDPConnection {
public:
    using Reply = std::function<Datagram(const Bytes& query)>;

    // Shared with the test and, in lookUp runs, written from the exchanges' queue threads, so
    // FakeConnection touches its fields only under mutex.
    struct Record {
        std::mutex mutex;
        std::vector<std::string> hosts;
        std::vector<std::uint16_t> ports;
        std::vector<std::string> queueThreadNames;
        int starts = 0;
        int sends = 0;
        int receives = 0;
        int cancels = 0;
        Bytes sent;
    };

    // Replies are consumed front to back, one per receiveMessage.
    FakeConnection(std::shared_ptr<Record> record, std::deque<Reply> script) : record_(std::move(record)) {
        script_ = std::move(script);
    }

    // Posted from start. With nullopt no state is posted at all, so the exchange never becomes
    // ready on its own.
    std::optional<State> stateOnStart = State::ready;
    bool sendFails = false;
    std::function<void()> onHeldReceive;  // called (on the queue) when a receive is held

    void setStateHandler(StateHandler handler) override { handler_ = std::move(handler); }

    void start(Executor& queue) override {
        {
            const std::lock_guard lock(record_->mutex);
            ++record_->starts;
            queue_ = &queue;
        }
        queue.post([record = record_] {
            // Sixteen bytes holds a Linux thread name with its terminator, which is the size
            // pthread_getname_np needs.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            const std::lock_guard lock(record->mutex);
            record->queueThreadNames.emplace_back(name);
        });
        if (stateOnStart) setState(*stateOnStart);
    }

    void send(std::vector<std::uint8_t> message, SendCompletion completion) override {
        {
            const std::lock_guard lock(record_->mutex);
            ++record_->sends;
            record_->sent = message;
        }
        // The completion is posted instead of called inline, with sendFails captured as it was at
        // the time of the send.
        queue_->post(
            [completion = std::move(completion), failed = sendFails]() mutable { completion(failed); });
    }

    void receiveMessage(ReceiveCompletion completion) override {
        Bytes sent;
        {
            const std::lock_guard lock(record_->mutex);
            ++record_->receives;
            sent = record_->sent;
        }
        // With the script used up, the completion is parked in held_ until deliver. Nothing is
        // posted, so the executor goes idle while the exchange is still listening.
        if (script_.empty()) {
            held_ = std::move(completion);
            if (onHeldReceive) onHeldReceive();
            return;
        }
        // The reply is built from the last query sent, so that answer() can make its response from
        // that query.
        Datagram datagram = script_.front()(sent);
        script_.pop_front();
        queue_->post([completion = std::move(completion), datagram = std::move(datagram)]() mutable {
            completion(std::move(datagram));
        });
    }

    // Only counts the call. A held receive stays held, and the late-delivery checks rely on that.
    void cancel() override {
        const std::lock_guard lock(record_->mutex);
        ++record_->cancels;
    }

    // Test side: changes the state, or answers the held receive (on the queue, posted).
    void setState(State state) {
        // Posts a copy of the handler given to setStateHandler, so state changes reach the
        // exchange on its queue. start must have run first, or queue_ is not set.
        queue_->post([handler = handler_, state] { handler(state); });
    }
    // Requires a held receive. The completion is moved out and held_ is reset, so each held
    // receive can be answered once.
    void deliver(Datagram datagram) {
        ASSERT_TRUE(held_) << "no receive is pending";
        queue_->post([completion = std::move(*held_), datagram = std::move(datagram)]() mutable {
            completion(std::move(datagram));
        });
        held_.reset();
    }
    bool isReceiving() const { return held_.has_value(); }

private:
    std::shared_ptr<Record> record_;
    std::deque<Reply> script_;
    StateHandler handler_;
    Executor* queue_ = nullptr;
    std::optional<ReceiveCompletion> held_;
};

const Bytes good = {'g', 'o', 'o', 'd'};

FakeConnection::Reply bytes(Bytes b) {
    return [b](const Bytes&) { return datagramOf(b); };
}
// Makes a reply that carries data as the answer to whatever query was sent, using the responseTo
// test helper.
FakeConnection::Reply answer(Bytes data) {
    return [data](const Bytes& query) { return datagramOf(responseTo(query, data)); };
}

// Counts its calls; "good" is the one datagram that gives an address.
struct CountingParse {
    // Held by shared_ptr so that every copy of the Parse returned by parse() adds to the one count
    // the test reads.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    Parse parse() const {
        return [calls = calls](std::span<const std::uint8_t> b) -> std::optional<std::string> {
            ++*calls;
            if (Bytes(b.begin(), b.end()) == good) return "203.0.113.9";
            return std::nullopt;
        };
    }
};

// Stores receiveAnswer's result in *out when the exchange ends, so a test can tell an unfinished
// exchange (empty optional) from any Outcome.
Task<> exchangeInto(UDPConnection* connection, Duration deadline, Parse parse, Executor* queue,
                    std::optional<Outcome>* out) {
    Bytes query(3);  // GCC 12 miscompiles a braced list in a coroutine's co_await expression
    query = {1, 2, 3};
    *out = co_await receiveAnswer(*connection, std::move(query), deadline, std::move(parse), *queue);
}

// One exchange on virtual time; the test's executor is also the exchange's queue.
struct VirtualExchange {
    // Declared first so it is destroyed last, after the connection and task handle that post to
    // it.
    ManualExecutor executor;
    std::shared_ptr<FakeConnection::Record> record = std::make_shared<FakeConnection::Record>();
    CountingParse parse;
    std::optional<Outcome> outcome;
    FakeConnection connection;
    TaskHandle handle;

    explicit VirtualExchange(std::deque<FakeConnection::Reply> script = {})
        : connection(record, std::move(script)) {}

    // Every exchange here gets a 2-second deadline and uses the one executor both to run the task
    // and as its queue.
    void start() {
        handle = spawn(executor, exchangeInto(&connection, 2s, parse.parse(), &executor, &outcome));
    }
};

TEST(PublicAddressResolver, ServersAreAskedOverTheGivenFamily) {
    // Both families are checked: IPv4 hosts contain no ':' and IPv6 hosts do. Each question must
    // also encode into a valid query.
    for (const bool hasIPv4 : {true, false}) {
        const auto list = servers(hasIPv4);
        for (const Server& server : list) {
            EXPECT_EQ(server.port, 53);
            ASSERT_TRUE(DNSMessage::validatedAddress(server.host)) << server.host;
            EXPECT_EQ(server.host.find(':') == std::string::npos, hasIPv4) << server.host;
            EXPECT_TRUE(DNSMessage::query(0, server.question)) << server.question.name;
        }
        // The first server is asked a CHAOS-class TXT question and the second an ordinary A or
        // AAAA lookup that matches the family.
        EXPECT_EQ(list[0].question.type, DNSMessage::RecordType::txt);
        EXPECT_EQ(list[0].question.recordClass, DNSMessage::RecordClass::chaos);
        EXPECT_EQ(list[1].question.type, hasIPv4 ? DNSMessage::RecordType::a : DNSMessage::RecordType::aaaa);
        EXPECT_EQ(list[1].question.recordClass, DNSMessage::RecordClass::internet);
        EXPECT_NE(list[0].host, list[1].host);
    }
}

TEST(PublicAddressResolver, ExchangeSendsOnceWhenReadyAndEndsOnTheFirstAddress) {
    VirtualExchange x({bytes(good)});
    const ContinuousInstant start = x.executor.now();
    x.start();
    x.executor.runUntilIdle();
    ASSERT_TRUE(x.outcome);
    // Outcome holds the address found, the total bytes received (4 for "good") and the number of
    // datagrams that gave no address.
    EXPECT_EQ(*x.outcome, (Outcome{"203.0.113.9", 4, 0}));
    EXPECT_EQ(x.record->sends, 1);
    EXPECT_EQ(x.record->sent, (Bytes{1, 2, 3}));
    EXPECT_EQ(x.record->receives, 1);
    EXPECT_EQ(x.record->cancels, 1) << "the exchange cancels its connection";
    EXPECT_EQ(x.executor.timerCount(), 0u) << "the deadline is removed";
    // No virtual time passes, because the reply arrives before the deadline timer could fire.
    EXPECT_EQ(x.executor.now(), start);
}

TEST(PublicAddressResolver, ExchangeReadsUntilTheThirdInvalidDatagram) {
    const Bytes bad = {'b', 'a', 'd'};
    const Bytes empty;
    struct Case {
        const char* what;
        std::deque<FakeConnection::Reply> script;
        Outcome expected;
        int receives;
        int parses;
    };
    // Byte totals add up every datagram's length. For example bad, bad, good gives 3+3+4 = 10 with
    // two invalid. The over-512 case gives 600+4 = 604 with one invalid but a single parse, since
    // the 600-byte datagram is counted without being parsed.
    const Case cases[] = {
        {"two invalid, then an address", {bytes(bad), bytes(bad), bytes(good)}, {"203.0.113.9", 10, 2}, 3, 3},
        {"three invalid end it",
         {bytes(bad), bytes(bad), bytes(bad), bytes(good)},
         {std::nullopt, 9, 3},
         3,
         3},
        {"a datagram over 512 bytes counts without being parsed",
         {bytes(Bytes(600, 0)), bytes(good)},
         {"203.0.113.9", 604, 1},
         2,
         1},
        {"512 bytes are parsed", {bytes(Bytes(512, 0)), bytes(good)}, {"203.0.113.9", 516, 1}, 2, 2},
        {"a cut datagram is not parsed",
         {[](const Bytes&) {
              // Carries four bytes but reports a length of 700. That length is what is counted,
              // and it is what keeps the datagram from being parsed.
              return Datagram{good, 700, false};
          },
          bytes(good)},
         {"203.0.113.9", 704, 1},
         2,
         1},
        {"an empty delivery ends it", {bytes(bad), bytes(empty), bytes(good)}, {std::nullopt, 3, 1}, 2, 1},
        {"a receive failure ends it",
         {bytes(bad),
          [](const Bytes&) {
              // The third field marks a failed receive. It ends the exchange with the tally so
              // far: 3 bytes and 1 invalid.
              return Datagram{{}, 0, true};
          },
          bytes(good)},
         {std::nullopt, 3, 1},
         2,
         1},
    };
    for (const Case& c : cases) {
        VirtualExchange x(c.script);
        x.start();
        x.executor.runUntilIdle();
        ASSERT_TRUE(x.outcome) << c.what;
        EXPECT_EQ(*x.outcome, c.expected) << c.what;
        EXPECT_EQ(x.record->receives, c.receives) << c.what;
        EXPECT_EQ(*x.parse.calls, c.parses) << c.what;
        EXPECT_EQ(x.executor.timerCount(), 0u) << c.what;
    }
}

TEST(PublicAddressResolver, ConnectionStatesAndSendFailuresEndTheExchangeWithTheTally) {
    // Each ending state arrives while a receive is held after one invalid 1-byte datagram, so the
    // outcome is that tally: 1 byte and 1 invalid.
    for (const State state : {State::waiting, State::failed, State::cancelled}) {
        VirtualExchange x({bytes({'x'})});
        x.start();
        x.executor.runUntilIdle();
        ASSERT_TRUE(x.connection.isReceiving());
        x.connection.setState(State::preparing);  // no effect
        x.connection.setState(State::setup);
        x.executor.runUntilIdle();
        EXPECT_FALSE(x.outcome);
        x.connection.setState(state);
        x.executor.runUntilIdle();
        ASSERT_TRUE(x.outcome);
        EXPECT_EQ(*x.outcome, (Outcome{std::nullopt, 1, 1}));
    }

    VirtualExchange neverReady;
    // Waiting before ready ends the exchange without any send, so every part of the outcome is
    // empty.
    neverReady.connection.stateOnStart = State::waiting;
    neverReady.start();
    neverReady.executor.runUntilIdle();
    ASSERT_TRUE(neverReady.outcome);
    EXPECT_EQ(neverReady.record->sends, 0);
    EXPECT_EQ(*neverReady.outcome, Outcome{});

    VirtualExchange sendFails;
    sendFails.connection.sendFails = true;
    sendFails.start();
    sendFails.executor.runUntilIdle();
    ASSERT_TRUE(sendFails.outcome);
    EXPECT_EQ(*sendFails.outcome, Outcome{});
}

TEST(PublicAddressResolver, DeadlineEndsTheExchangeWithTheTallyAndLateEventsChangeNothing) {
    VirtualExchange x({bytes({'x', 'y'})});
    const ContinuousInstant start = x.executor.now();
    x.start();
    x.executor.runUntilIdle();
    // The deadline is due 2 s after start, so advancing 1 ns short leaves the exchange open, and
    // the last nanosecond ends it.
    ASSERT_EQ(x.executor.nextDeadline(), start + 2s) << "counted from the connection's start";
    x.executor.advance(2s - 1ns);
    EXPECT_FALSE(x.outcome);
    x.executor.advance(1ns);
    ASSERT_TRUE(x.outcome);
    EXPECT_EQ(*x.outcome, (Outcome{std::nullopt, 2, 1}));
    EXPECT_TRUE(x.handle.isFinished());

    // A late answer and a late state change find the exchange finished.
    x.connection.deliver(datagramOf(good));
    x.connection.setState(State::failed);
    x.executor.runUntilIdle();
    EXPECT_EQ(*x.parse.calls, 1);
    EXPECT_EQ(*x.outcome, (Outcome{std::nullopt, 2, 1}));
    // Two receives are counted: the scripted 2-byte datagram, and the one left held when the
    // deadline fired. Delivering to that held receive afterwards parses nothing.
    EXPECT_EQ(x.record->receives, 2);
}

TEST(PublicAddressResolver, CancellationEndsTheExchangeWithNothing) {
    // Before it begins: the connection is never started.
    VirtualExchange early({bytes(good)});
    early.start();
    early.handle.cancel();
    early.executor.runUntilIdle();
    ASSERT_TRUE(early.outcome);
    EXPECT_EQ(*early.outcome, Outcome{});
    // Cancelled before the executor ran anything, so the connection was never started and no
    // deadline timer is left.
    EXPECT_EQ(early.record->starts, 0);
    EXPECT_EQ(early.executor.timerCount(), 0u);

    // While it listens: the outcome is empty, not the tally.
    VirtualExchange late({bytes({'x'}), bytes({'y'})});
    late.start();
    late.executor.runUntilIdle();
    ASSERT_TRUE(late.connection.isReceiving());
    late.handle.cancel();
    late.executor.runUntilIdle();
    ASSERT_TRUE(late.outcome);
    // A cancelled exchange reports Outcome{} even though one invalid byte had come in, unlike the
    // deadline and state endings.
    EXPECT_EQ(*late.outcome, Outcome{});
    EXPECT_EQ(late.executor.timerCount(), 0u);
    EXPECT_EQ(late.record->cancels, 1);
    late.connection.deliver(datagramOf(good));
    late.executor.runUntilIdle();
    EXPECT_EQ(*late.outcome, Outcome{});
}

TEST(PublicAddressResolver, ResumeOnceResumesTheWaiterExactlyOnce) {
    ManualExecutor executor;
    ResumeOnce once;
    // Only the first finish stores its outcome; later calls return false and their outcomes are
    // discarded.
    EXPECT_TRUE(once.finish(Outcome{"a", 1, 0}));
    EXPECT_FALSE(once.finish(Outcome{"b", 2, 0}));
    EXPECT_FALSE(once.install(std::noop_coroutine(), executor)) << "an outcome is stored: go on at once";
    EXPECT_EQ(once.outcome(), (Outcome{"a", 1, 0}));
    // With an outcome already stored, nothing is posted to the executor.
    EXPECT_EQ(executor.jobCount(), 0u);

    // Finishers racing on several threads resume the installed waiter once.
    ResumeOnce raced;
    ASSERT_TRUE(raced.install(std::noop_coroutine(), executor));
    std::vector<std::thread> threads;
    std::atomic<int> stored{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&raced, &stored, i] {
            // One of the eight racing finish calls returns true, and that call posts the single
            // resumption to the executor.
            if (raced.finish(Outcome{std::to_string(i), i, 0})) ++stored;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(stored.load(), 1);
    EXPECT_EQ(executor.jobCount(), 1u) << "one resumption, posted";
}

// Runs a lookup on a run loop on this thread; each exchange runs on its own serial queue.
struct LookUpRun {
    RunLoop loop;
    std::shared_ptr<FakeConnection::Record> record = std::make_shared<FakeConnection::Record>();
    std::vector<std::deque<FakeConnection::Reply>> scripts;  // one per connection made, in order
    std::function<void(FakeConnection&)> configure;
    std::optional<std::optional<std::string>> result;
    TaskHandle handle;

    UDPConnectionFactory factory() {
        return [this](const std::string& host, std::uint16_t port) -> std::unique_ptr<UDPConnection> {
            std::deque<FakeConnection::Reply> script;
            {
                const std::lock_guard lock(record->mutex);
                const std::size_t index = record->hosts.size();
                record->hosts.push_back(host);
                record->ports.push_back(port);
                // A connection takes the script at its creation index. Connections beyond the
                // scripts get an empty one, so their receives are held.
                if (index < scripts.size()) script = scripts[index];
            }
            auto connection = std::make_unique<FakeConnection>(record, std::move(script));
            if (configure) configure(*connection);
            return connection;
        };
    }

    // Stores the lookup's result and then stops the loop, which is what lets run() return.
    static Task<> into(Task<std::optional<std::string>> task, LookUpRun* run) {
        run->result = co_await std::move(task);
        run->loop.stop();
    }

    void run(std::vector<Server> list) {
        handle = spawn(loop, into(lookUp(std::move(list), factory()), this));
        // A 60-second watchdog stops the loop if the lookup never finishes. Its callback does
        // nothing when it is cancelled, and run cancels it after the loop returns.
        const TimerID watchdog = loop.scheduleAt(loop.now() + 60s, 0s, [this](bool cancelled) {
            if (!cancelled) loop.post([this] { loop.stop(); });
        });
        loop.run();
        loop.cancelTimer(watchdog);
    }
};

const Server first{
    "192.0.2.1", 5301, {"first.test", DNSMessage::RecordType::txt, DNSMessage::RecordClass::chaos}};
const Server second{
    "192.0.2.2", 5302, {"second.test", DNSMessage::RecordType::a, DNSMessage::RecordClass::internet}};

Bytes txt(std::string_view text) {
    Bytes data(text.size() + 1);
    data[0] = static_cast<std::uint8_t>(text.size());
    std::ranges::copy(text, data.begin() + 1);
    return data;
}

TEST(PublicAddressResolver, LookUpStopsAtTheFirstResolverWithAPublicAddress) {
    LookUpRun run;
    run.scripts = {{answer(txt("203.0.113.9"))}, {answer({198, 51, 100, 7})}};
    run.run({first, second});
    ASSERT_TRUE(run.result);
    EXPECT_EQ(*run.result, "203.0.113.9");
    // The second resolver is never contacted, so only one host, one port and one queue thread name
    // are logged.
    EXPECT_EQ(run.record->hosts, (std::vector<std::string>{"192.0.2.1"}));
    EXPECT_EQ(run.record->ports, (std::vector<std::uint16_t>{5301}));
    EXPECT_EQ(run.record->queueThreadNames, (std::vector<std::string>{std::string(queueThreadName)}));
    EXPECT_GE(run.record->cancels, 1);
}

TEST(PublicAddressResolver, LookUpAsksTheSecondResolverOnlyWhenTheFirstGaveNoPublicAddress) {
    LookUpRun run;
    // None of the first resolver's three replies is a public address, being a private one, a
    // loopback one and 2 invalid bytes, so the second resolver is asked.
    run.scripts = {{answer(txt("10.1.2.3")), answer(txt("127.0.0.1")), bytes({1, 2})},
                   {answer({198, 51, 100, 7})}};
    run.run({first, second});
    ASSERT_TRUE(run.result);
    EXPECT_EQ(*run.result, "198.51.100.7");
    EXPECT_EQ(run.record->hosts, (std::vector<std::string>{"192.0.2.1", "192.0.2.2"}));
    EXPECT_EQ(run.record->queueThreadNames.size(), 2u) << "a queue per exchange";

    LookUpRun none;
    none.scripts = {{answer(txt("10.1.2.3")), bytes({}), answer(txt("1.1.1.1"))},
                    {answer({192, 168, 1, 1}), bytes({1}), bytes({2}), answer({1, 1, 1, 1})}};
    none.run({first, second});
    ASSERT_TRUE(none.result);
    EXPECT_EQ(*none.result, std::nullopt)
        << "an empty delivery ends the first exchange; three invalid datagrams the second";
    EXPECT_EQ(none.record->hosts.size(), 2u);
}

TEST(PublicAddressResolver, LookUpSkipsResolversItCannotAsk) {
    // A zero port and a name that cannot be encoded make a server unaskable. The lookup skips both
    // without making a connection and asks the third.
    Server noPort = second;
    noPort.port = 0;
    Server badName = second;
    badName.question.name = "not a name";
    Server third = second;
    third.host = "192.0.2.3";

    LookUpRun run;
    run.scripts = {{answer({198, 51, 100, 7})}};
    run.run({noPort, badName, third});
    ASSERT_TRUE(run.result);
    EXPECT_EQ(*run.result, "198.51.100.7");
    EXPECT_EQ(run.record->hosts, (std::vector<std::string>{"192.0.2.3"}));

    LookUpRun noConnection;
    // A factory that returns nullptr leaves every server unasked, so the lookup ends with nullopt.
    noConnection.handle = spawn(
        noConnection.loop,
        LookUpRun::into(lookUp({first, second}, [](const std::string&, std::uint16_t) { return nullptr; }),
                        &noConnection));
    noConnection.loop.run();
    ASSERT_TRUE(noConnection.result);
    EXPECT_EQ(*noConnection.result, std::nullopt);
}

TEST(PublicAddressResolver, CancelledLookUpEndsWithNothingAndAsksNoFurtherResolver) {
    LookUpRun run;
    run.scripts = {{}, {answer({198, 51, 100, 7})}};
    // The first resolver never answers; once its exchange listens, the lookup's owner cancels it.
    run.configure = [&run](FakeConnection& c) {
        // Called on the exchange's queue thread when the receive is parked. The cancel is posted
        // to the run loop, so it runs on the lookup's own thread.
        c.onHeldReceive = [&run] { run.loop.post([&run] { run.handle.cancel(); }); };
    };
    run.run({first, second});
    ASSERT_TRUE(run.result);
    EXPECT_EQ(*run.result, std::nullopt);
    // Only the first host appears, because cancellation ends the lookup before any connection to
    // the second server is made.
    EXPECT_EQ(run.record->hosts, (std::vector<std::string>{"192.0.2.1"}));
}

Task<> queryInto(Server server, UDPConnectionFactory factory, std::optional<Exchange>* out, RunLoop* loop) {
    *out = co_await query(std::move(server), 2s, std::move(factory));
    loop->stop();
}

TEST(PublicAddressResolver, QueryRecordsOneExchange) {
    LookUpRun run;
    run.scripts = {{bytes({1, 2, 3}), answer({198, 51, 100, 7})}};
    std::optional<Exchange> exchange;
    TaskHandle handle = spawn(run.loop, queryInto(second, run.factory(), &exchange, &run.loop));
    run.loop.run();
    ASSERT_TRUE(exchange);
    const int queryLength = 12 + 13 + 4;  // header, "second.test" encoded, type and class
    // The response is the query plus 16 bytes for its one answer record carrying the 4-byte
    // address.
    const int answerLength = queryLength + 16;
    // Exchange holds the server, the bytes sent, the bytes received (the 3-byte invalid datagram
    // plus the answer), the address and the invalid count of 1.
    EXPECT_EQ(*exchange, (Exchange{second, queryLength, 3 + answerLength, "198.51.100.7", 1}));

    Server noPort = second;
    noPort.port = 0;
    std::optional<Exchange> skipped;
    TaskHandle other = spawn(run.loop, queryInto(noPort, run.factory(), &skipped, &run.loop));
    run.loop.run();
    ASSERT_TRUE(skipped);
    // A server that cannot be asked yields zero counts and no address, and the factory is never
    // called, so hosts still has one entry.
    EXPECT_EQ(*skipped, (Exchange{noPort, 0, 0, std::nullopt, 0}));
    EXPECT_EQ(run.record->hosts.size(), 1u);
}

}  // namespace public_address_resolver_tests
}  // namespace varnel
