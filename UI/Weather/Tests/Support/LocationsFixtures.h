#pragma once

// What the locations section's tests share: settings behind a binding that records each write, a
// small city index, places, and an executor whose jobs the test runs in the order it chooses.

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/Executor.h"
#include "UI/Weather/LocationListEdits.h"
#include "Weather/Places/CityIndex.h"

namespace varnel::testing {

/// Weather settings held by the test; every write is kept.
struct SettingsStore {
    WeatherSettings settings;
    std::vector<WeatherSettings> writes;

    WeatherSettingsBinding binding() {
        return {[this] { return settings; },
                [this](WeatherSettings changed) {
                    settings = changed;
                    writes.push_back(std::move(changed));
                }};
    }
};

inline WeatherLocation place(std::string name, double latitude = 40.42, double longitude = -3.7) {
    return WeatherLocation(UUID::random(), std::move(name), "Comunidad de Madrid, Spain", std::nullopt,
                           latitude, longitude, std::nullopt, "Europe/Madrid", WeatherLocation::Origin::city);
}

/// A city line of the index's table.
inline std::string cityLine(const std::string& names, const std::string& keys, const std::string& country,
                            const std::string& latitude, const std::string& longitude,
                            const std::string& zone) {
    return names + "\t" + keys + "\t" + country + "\t01\t" + latitude + "\t" + longitude + "\t1000\t\t" +
           zone + "\n";
}

/// Madrid, Madridejos, Malaga, Barcelona, Berlin, Bern, Bergen, Roma; Madrid's region "Madrid".
inline std::shared_ptr<const CityIndex> smallIndex() {
    const std::string table =
        cityLine("Madrid", "madrid", "ES", "40.4165", "-3.70256", "Europe/Madrid") +
        cityLine("Madridejos", "madridejos", "ES", "39.468", "-3.532", "Europe/Madrid") +
        cityLine("M\u00e1laga", "malaga", "ES", "36.72", "-4.42", "Europe/Madrid") +
        cityLine("Barcelona", "barcelona", "ES", "41.39", "2.16", "Europe/Madrid") +
        cityLine("Berlin", "berlin", "DE", "52.52", "13.41", "Europe/Berlin") +
        cityLine("Bern", "bern", "CH", "46.95", "7.45", "Europe/Zurich") +
        cityLine("Bergen", "bergen", "NO", "60.39", "5.32", "Europe/Oslo") +
        cityLine("Roma|Rome", "roma|rome", "IT", "41.89", "12.48", "Europe/Rome") +
        "\nCH.01\tBern\nDE.01\tBerlin\nES.01\tMadrid\nIT.01\tLazio\nNO.01\tVestland\n";
    return std::make_shared<const CityIndex>(table, "en");
}

/// An executor that only queues: the test runs the queued jobs one by one, in any order.
class HeldJobs final : public Executor {
public:
    void post(Job job) override {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    TimerID scheduleAt(ContinuousInstant, Duration, TimerCallback) override { return 0; }
    bool cancelTimer(TimerID) override { return false; }
    ContinuousInstant now() const override { return ContinuousInstant{}; }
    bool drain(Duration) override { return true; }
    bool isCurrent() const override { return false; }

    std::size_t pending() const {
        const std::lock_guard lock(mutex_);
        return jobs_.size();
    }
    /// Runs the job queued at `index` (0: the oldest); false when there is none.
    bool run(std::size_t index = 0) {
        Job job;
        {
            const std::lock_guard lock(mutex_);
            if (index >= jobs_.size()) return false;
            job = std::move(jobs_[index]);
            jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(index));
        }
        job();
        return true;
    }
    bool runLast() { return pending() > 0 && run(pending() - 1); }

private:
    mutable std::mutex mutex_;
    std::deque<Job> jobs_;
};

}  // namespace varnel::testing
