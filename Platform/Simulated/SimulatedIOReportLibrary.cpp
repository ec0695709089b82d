#include "Platform/Simulated/SimulatedIOReportLibrary.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "Sensors/Access/IOReportLibrary.h"

namespace varnel {
namespace {

// The keys of the channel dictionaries this library makes; readers reach them through the entry
// points, except "RawElements" and the list key.
constexpr const char* listKey = "IOReportChannels";
constexpr const char* nameKey = "ChannelName";
constexpr const char* unitKey = "Unit";
constexpr const char* formatKey = "Format";
constexpr const char* indexKey = "ChannelIndex";
constexpr const char* valueKey = "Value";
constexpr const char* stateNamesKey = "StateNames";
constexpr const char* residenciesKey = "Residencies";
constexpr const char* rawKey = "RawElements";

using State = SimulatedIOReportLibrary::State;

struct Subscription final : PlatformObject {
    explicit Subscription(std::shared_ptr<long> count) : live(std::move(count)) { ++*live; }
    ~Subscription() override { --*live; }
    std::shared_ptr<long> live;
};

const PropertyValue* field(const PropertyValue& channel, const char* key) {
    const auto* dictionary = channel.as<PropertyDictionary>();
    if (dictionary == nullptr) return nullptr;
    const auto found = dictionary->find(key);
    return found == dictionary->end() ? nullptr : &found->second;
}

std::int64_t integerField(const PropertyValue& channel, const char* key) {
    const PropertyValue* value = field(channel, key);
    const auto* number = value == nullptr ? nullptr : value->as<std::int64_t>();
    return number == nullptr ? 0 : *number;
}

const PropertyArray* arrayField(const PropertyValue& channel, const char* key) {
    const PropertyValue* value = field(channel, key);
    return value == nullptr ? nullptr : value->as<PropertyArray>();
}

// A state name that is not there stands as the integer 0: the reader sees "not text".
PropertyValue stateNameValue(const std::optional<PropertyValue>& name) {
    return name ? *name : PropertyValue(0);
}

PropertyValue describe(const SimulatedIOReportLibrary::Channel& channel, std::size_t index) {
    if (channel.element) return *channel.element;
    PropertyDictionary dictionary;
    if (channel.name) dictionary.emplace(nameKey, *channel.name);
    if (channel.unit) dictionary.emplace(unitKey, *channel.unit);
    dictionary.emplace(formatKey, PropertyValue(channel.format));
    dictionary.emplace(indexKey, PropertyValue(static_cast<std::int64_t>(index)));
    if (channel.format == 2) {
        PropertyArray names;
        for (const auto& name : channel.stateNames)
            names.push_back(stateNameValue(name));
        dictionary.emplace(stateNamesKey, PropertyValue(std::move(names)));
    }
    return PropertyValue(std::move(dictionary));
}

double secondsOf(std::uint64_t ticks, AbsoluteTimebase timebase) {
    return timebase.denominator == 0 ? 0.0 : absoluteSeconds(ticks, timebase);
}

// One sample of the channel `index` as sample number `sample` of the library.
PropertyValue sampleChannel(State& state, const PropertyValue& subscribed, std::size_t index,
                            std::uint64_t sample) {
    PropertyDictionary dictionary = *subscribed.as<PropertyDictionary>();
    const SimulatedIOReportLibrary::Channel& channel = state.channels.at(index);
    if (channel.format == 1) {
        SimulatedIOReportLibrary::StampedCounter& published = state.published.at(index);
        if (!channel.script.empty()) {
            published = channel.script[std::min<std::size_t>(sample, channel.script.size() - 1)];
        } else if (sample % std::max<std::uint64_t>(channel.publishEvery, 1) == 0 &&
                   (!channel.frozenFromSample || sample < *channel.frozenFromSample)) {
            published = {static_cast<std::int64_t>(
                             std::llround(channel.unitsPerSecond * secondsOf(state.now, state.timebase))),
                         state.now};
        }
        dictionary.insert_or_assign(valueKey, PropertyValue(published.counter));
        PropertyData raw{std::vector<std::uint8_t>(channel.rawElementsSize, 0)};
        if (raw.bytes.size() >= 32)
            std::memcpy(raw.bytes.data() + 24, &published.ticks, sizeof published.ticks);
        dictionary.insert_or_assign(rawKey, PropertyValue(std::move(raw)));
    } else if (channel.format == 2) {
        PropertyArray residencies;
        for (std::size_t i = 0; i < channel.stateNames.size(); ++i) {
            const std::int64_t rate =
                i < channel.residencyPerSample.size() ? channel.residencyPerSample[i] : 0;
            residencies.push_back(PropertyValue(static_cast<std::int64_t>(sample + 1) * rate));
        }
        dictionary.insert_or_assign(residenciesKey, PropertyValue(std::move(residencies)));
    }
    return PropertyValue(std::move(dictionary));
}

}  // namespace

SimulatedIOReportLibrary::SimulatedIOReportLibrary(std::vector<Channel> model, AbsoluteTimebase timebase)
    : state_(std::make_shared<State>()) {
    state_->channels = std::move(model);
    state_->timebase = timebase;
    auto live = std::shared_ptr<long>(state_, &state_->liveSubscriptions);
    using Library = IOReportLibrary;
    const auto name = [](std::size_t i) { return std::string(Library::symbolNames[i]); };

    symbols_[name(0)] = std::function<Library::CopyChannelsInGroup>(
        [state = state_](std::string_view group, std::optional<std::string_view> subgroup, std::uint64_t,
                         std::uint64_t, std::uint64_t) -> std::optional<PropertyDictionary> {
            if (state->failedGroups.contains(group)) return std::nullopt;
            if (state->nonArrayGroups.contains(group))
                return PropertyDictionary{{listKey, PropertyValue("not a list")}};
            PropertyArray list;
            bool known = false;
            for (std::size_t i = 0; i < state->channels.size(); ++i) {
                const Channel& channel = state->channels[i];
                if (channel.group != group) continue;
                known = true;
                if (subgroup && channel.subgroup != *subgroup) continue;
                list.push_back(describe(channel, i));
            }
            if (!known) return std::nullopt;
            return PropertyDictionary{{listKey, PropertyValue(std::move(list))},
                                      {"QueryGroup", PropertyValue(std::string(group))}};
        });
    symbols_[name(1)] = std::function<Library::CreateSubscription>(
        [state = state_, live](const PropertyDictionary& channels,
                               std::optional<PropertyDictionary>& subscribed,
                               std::uint64_t) -> PlatformReference {
            if (state->subscriptionFails) return nullptr;
            const auto list = channels.find(listKey);
            if (list == channels.end() || list->second.as<PropertyArray>() == nullptr) return nullptr;
            PropertyArray kept;
            state->subscribedNames.clear();
            for (const PropertyValue& channel : *list->second.as<PropertyArray>()) {
                if (field(channel, indexKey) == nullptr) continue;
                kept.push_back(channel);
                const PropertyValue* channelName = field(channel, nameKey);
                const auto* text = channelName == nullptr ? nullptr : channelName->as<std::string>();
                state->subscribedNames.push_back(text == nullptr ? std::string() : *text);
            }
            subscribed = PropertyDictionary{{listKey, PropertyValue(std::move(kept))}};
            return std::make_shared<Subscription>(live);
        });
    symbols_[name(2)] = std::function<Library::CreateSamples>(
        [state = state_](const PlatformReference& subscription,
                         const PropertyDictionary& subscribed) -> std::shared_ptr<const PropertyDictionary> {
            const std::uint64_t call = state->sampleCalls++;
            if (dynamic_cast<Subscription*>(subscription.get()) == nullptr) return nullptr;
            if (state->failedSampleCalls.contains(call)) return nullptr;
            const auto list = subscribed.find(listKey);
            if (list == subscribed.end() || list->second.as<PropertyArray>() == nullptr) return nullptr;
            state->published.resize(state->channels.size());
            const std::uint64_t sample = state->samplesTaken++;
            PropertyArray channels;
            for (const PropertyValue& channel : *list->second.as<PropertyArray>()) {
                const auto index = static_cast<std::size_t>(integerField(channel, indexKey));
                channels.push_back(sampleChannel(*state, channel, index, sample));
            }
            return std::make_shared<const PropertyDictionary>(
                PropertyDictionary{{listKey, PropertyValue(std::move(channels))}});
        });
    symbols_[name(3)] = std::function<Library::CreateSamplesDelta>(
        [state = state_](const PropertyDictionary& earlier,
                         const PropertyDictionary& later) -> std::shared_ptr<const PropertyDictionary> {
            if (state->deltaFails) return nullptr;
            if (state->deltaWithoutList) return std::make_shared<const PropertyDictionary>();
            const auto before = earlier.find(listKey);
            const auto after = later.find(listKey);
            if (before == earlier.end() || after == later.end()) return nullptr;
            const PropertyArray& old = *before->second.as<PropertyArray>();
            const PropertyArray& now = *after->second.as<PropertyArray>();
            if (old.size() != now.size()) return nullptr;
            PropertyArray channels;
            for (std::size_t i = 0; i < now.size(); ++i) {
                PropertyDictionary channel = *now[i].as<PropertyDictionary>();
                channel.insert_or_assign(
                    valueKey, PropertyValue(integerField(now[i], valueKey) - integerField(old[i], valueKey)));
                if (const PropertyArray* newer = arrayField(now[i], residenciesKey)) {
                    const PropertyArray* older = arrayField(old[i], residenciesKey);
                    PropertyArray residencies;
                    for (std::size_t s = 0; s < newer->size(); ++s) {
                        const std::int64_t a = *(*newer)[s].as<std::int64_t>();
                        const std::int64_t b =
                            older != nullptr && s < older->size() ? *(*older)[s].as<std::int64_t>() : 0;
                        residencies.push_back(PropertyValue(a - b));
                    }
                    channel.insert_or_assign(residenciesKey, PropertyValue(std::move(residencies)));
                }
                channels.push_back(PropertyValue(std::move(channel)));
            }
            if (state->deltaJunk) channels.push_back(PropertyValue("junk"));
            return std::make_shared<const PropertyDictionary>(
                PropertyDictionary{{listKey, PropertyValue(std::move(channels))}});
        });
    symbols_[name(4)] = std::function<Library::ChannelText>(
        [](const PropertyValue& channel) { return field(channel, nameKey); });
    symbols_[name(5)] = std::function<Library::ChannelText>(
        [](const PropertyValue& channel) { return field(channel, unitKey); });
    symbols_[name(6)] = std::function<Library::ChannelFormat>(
        [](const PropertyValue& channel) { return integerField(channel, formatKey); });
    symbols_[name(7)] = std::function<Library::SimpleIntegerValue>(
        [](const PropertyValue& channel, std::int32_t) { return integerField(channel, valueKey); });
    symbols_[name(8)] = std::function<Library::StateCount>([](const PropertyValue& channel) {
        const PropertyArray* names = arrayField(channel, stateNamesKey);
        return names == nullptr ? 0 : static_cast<std::int32_t>(names->size());
    });
    symbols_[name(9)] = std::function<Library::StateName>(
        [](const PropertyValue& channel, std::int32_t state) -> const PropertyValue* {
            const PropertyArray* names = arrayField(channel, stateNamesKey);
            if (names == nullptr || state < 0 || static_cast<std::size_t>(state) >= names->size())
                return nullptr;
            return &(*names)[static_cast<std::size_t>(state)];
        });
    symbols_[name(10)] =
        std::function<Library::StateResidency>([](const PropertyValue& channel, std::int32_t state) {
            const PropertyArray* residencies = arrayField(channel, residenciesKey);
            if (residencies == nullptr || state < 0 || static_cast<std::size_t>(state) >= residencies->size())
                return std::int64_t{0};
            const auto* value = (*residencies)[static_cast<std::size_t>(state)].as<std::int64_t>();
            return value == nullptr ? std::int64_t{0} : *value;
        });
}

void SimulatedIOReportLibrary::advance(double seconds) noexcept {
    const AbsoluteTimebase base = state_->timebase;
    if (base.numerator == 0) return;
    const double ticks =
        seconds * 1e9 * static_cast<double>(base.denominator) / static_cast<double>(base.numerator);
    state_->now += static_cast<std::uint64_t>(std::llround(ticks));
}

IOReportClock SimulatedIOReportLibrary::clock() const {
    return IOReportClock{[state = state_] { return state->now; },
                         [state = state_] {
                             ++state->timebaseQueries;
                             return state->timebase;
                         }};
}

void SimulatedIOReportLibrary::removeSymbol(std::string_view name) {
    if (const auto found = symbols_.find(name); found != symbols_.end()) symbols_.erase(found);
}

const std::any* SimulatedIOReportLibrary::symbol(std::string_view name) const {
    lookups_.emplace_back(name);
    const auto found = symbols_.find(name);
    return found == symbols_.end() ? nullptr : &found->second;
}

namespace {

std::optional<PropertyValue> scalar(const nlohmann::json& value) {
    if (value.is_string()) return PropertyValue(value.get<std::string>());
    if (value.is_boolean()) return PropertyValue(value.get<bool>());
    if (value.is_number_integer()) return PropertyValue(value.get<std::int64_t>());
    if (value.is_number()) return PropertyValue(value.get<double>());
    return std::nullopt;
}

std::expected<SimulatedIOReportLibrary::Channel, std::string> decodeChannel(const nlohmann::json& entry) {
    using Channel = SimulatedIOReportLibrary::Channel;
    if (!entry.is_object()) return std::unexpected("a channel is not an object");
    Channel channel;
    const auto group = entry.find("group");
    if (group == entry.end() || !group->is_string()) return std::unexpected("a channel has no \"group\"");
    channel.group = group->get<std::string>();
    const std::string label = entry.value("name", nlohmann::json()).dump();
    try {
        if (entry.contains("subgroup")) channel.subgroup = entry.at("subgroup").get<std::string>();
        if (entry.contains("element")) {
            channel.element = scalar(entry.at("element"));
            if (!channel.element) return std::unexpected("unsupported \"element\"");
            return channel;
        }
        if (entry.contains("name")) channel.name = scalar(entry.at("name"));
        channel.format = entry.value("format", std::int64_t{1});
        if (entry.contains("unit")) channel.unit = scalar(entry.at("unit"));
        channel.unitsPerSecond = entry.value("unitsPerSecond", 0.0);
        channel.publishEvery = entry.value("publishEvery", std::uint64_t{1});
        if (entry.contains("frozenFromSample"))
            channel.frozenFromSample = entry.at("frozenFromSample").get<std::uint64_t>();
        channel.rawElementsSize = entry.value("rawElementsSize", std::size_t{64});
        if (entry.contains("script"))
            for (const auto& pair : entry.at("script"))
                channel.script.push_back({pair.at(0).get<std::int64_t>(), pair.at(1).get<std::uint64_t>()});
        if (entry.contains("states"))
            for (const auto& state : entry.at("states"))
                channel.stateNames.push_back(scalar(state));
        if (entry.contains("residencyPerSample"))
            channel.residencyPerSample = entry.at("residencyPerSample").get<std::vector<std::int64_t>>();
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected("channel " + label + ": " + error.what());
    }
    return channel;
}

}  // namespace

std::expected<SimulatedIOReportLibrary, std::string> SimulatedIOReportLibrary::fromJSON(
    std::string_view text) {
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::unexpected("not a JSON object");
    AbsoluteTimebase timebase;
    if (const auto base = document.find("timebase"); base != document.end()) {
        if (!base->is_array() || base->size() != 2 || !(*base)[0].is_number_unsigned() ||
            !(*base)[1].is_number_unsigned())
            return std::unexpected("\"timebase\" is not [numerator, denominator]");
        timebase = {(*base)[0].get<std::uint32_t>(), (*base)[1].get<std::uint32_t>()};
    }
    const auto list = document.find("channels");
    if (list == document.end() || !list->is_array()) return std::unexpected("no \"channels\" array");
    std::vector<Channel> channels;
    for (const nlohmann::json& entry : *list) {
        auto channel = decodeChannel(entry);
        if (!channel) return std::unexpected(channel.error());
        channels.push_back(std::move(*channel));
    }
    return SimulatedIOReportLibrary(std::move(channels), timebase);
}

std::expected<SimulatedIOReportLibrary, std::string> SimulatedIOReportLibrary::fixture(
    std::string_view name) {
    const std::filesystem::path path =
        std::filesystem::path(VARNEL_SIMULATED_FIXTURES) / (std::string(name) + ".json");
    std::ifstream file(path);
    if (!file) return std::unexpected("cannot read " + path.string());
    std::ostringstream text;
    text << file.rdbuf();
    return fromJSON(text.str());
}

}  // namespace varnel
