/*
 * Test doubles for sampling extensions. FakeExtension logs each call in a shared log and answers
 * from public fields the tests set and inspect. FakeExtensionFactory returns closures that make
 * numbered FakeExtensions. Its log, pointer to the last instance and count of instances are held
 * in shared pointers, so the factory and every closure copied from it see the same values.
 */
#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Sampling/SamplingExtensionProvider.h"

namespace varnel::testing {

/// A sampling extension that writes every call into a shared log ("<name>.<call>") and answers
/// from plain fields. With `keepsDefaultPause` it leaves pause() to the interface's default.
class FakeExtension : public SamplingExtensionProvider {
public:
    FakeExtension(std::string name, std::shared_ptr<std::vector<std::string>> log)
        : name_(std::move(name)), log_(std::move(log)) {}

    void configure(const ExtensionConfiguration& configuration) override {
        // The pointer form of any_cast yields null when the configuration does not hold an int.
        // That case is recorded as -1.
        const int* value = std::any_cast<int>(&configuration);
        configured.push_back(value ? *value : -1);
        note("configure");
    }
    // It wants a baseline only until it has taken one. After that it never asks again.
    bool needsBaseline(const SampleContext&) override { return wantsBaseline && !hasBaseline; }
    void takeBaseline(const SampleContext& context) override {
        hasBaseline = true;
        baselineContexts.push_back(context);
        note("takeBaseline");
    }
    sampling::ExtensionPayload sample(const SampleContext& context) override {
        sampleContexts.push_back(context);
        note("sample");
        if (!returnsPayload) return nullptr;
        // Each payload holds the number of samples taken so far, so successive payloads differ: 1,
        // 2 and so on.
        return std::make_shared<const std::any>(static_cast<int>(sampleContexts.size()));
    }
    void pause(ContinuousInstant now) override {
        note("pause");
        pausedAt.push_back(now);
        if (keepsDefaultPause) SamplingExtensionProvider::pause(now);
    }
    std::optional<ContinuousInstant> idleReleaseDeadline() const override { return releaseDeadline; }
    void releaseIdle(ContinuousInstant now) override {
        note("releaseIdle");
        // Clears the deadline only once `now` has reached it. Earlier calls leave it in place.
        if (releaseDeadline && now >= *releaseDeadline) releaseDeadline.reset();
    }
    void suspend() override { note("suspend"); }
    void systemDidWake() override { note("systemDidWake"); }

    bool wantsBaseline = false;
    bool hasBaseline = false;
    bool returnsPayload = true;
    bool keepsDefaultPause = false;
    std::optional<ContinuousInstant> releaseDeadline;
    std::vector<int> configured;
    std::vector<SampleContext> baselineContexts;
    std::vector<SampleContext> sampleContexts;
    std::vector<ContinuousInstant> pausedAt;

private:
    void note(const char* call) { log_->push_back(name_ + "." + call); }

    std::string name_;
    std::shared_ptr<std::vector<std::string>> log_;
};

/// A factory that makes FakeExtensions named "<name>#<n>" (n counting from 1) and keeps a pointer to
/// the last one made. `setUp` runs on each new extension before it is handed over.
struct FakeExtensionFactory {
    FakeExtensionFactory(std::string name_, std::shared_ptr<std::vector<std::string>> log_)
        : name(std::move(name_)), log(std::move(log_)) {}

    std::string name;
    std::shared_ptr<std::vector<std::string>> log;
    // A non-owning pointer to the newest extension. It is shared so tests read the instance made
    // inside the worker.
    std::shared_ptr<FakeExtension*> last = std::make_shared<FakeExtension*>(nullptr);
    std::shared_ptr<int> made = std::make_shared<int>(0);
    std::function<void(FakeExtension&)> setUp;

    SamplingExtensionFactory factory() const {
        // Captures copies of the fields, so `setUp` must be assigned before factory() is called. A
        // later assignment does not reach an earlier closure.
        return [name = name, log = log, last = last, made = made, setUp = setUp] {
            ++*made;
            auto extension = std::make_unique<FakeExtension>(name + "#" + std::to_string(*made), log);
            if (setUp) setUp(*extension);
            *last = extension.get();
            return std::unique_ptr<SamplingExtensionProvider>(std::move(extension));
        };
    }
};

}  // namespace varnel::testing
